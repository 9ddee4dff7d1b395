#include "platform/posix/component/PosixComponentLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/VirtualClock.h"
#include "reflash/transport/api/APIReflashDevice.h"
#include "tests/support/TempDir.h"

namespace {

using platform::PosixComponentLoader;
using testsupport::TempDir;

std::string ProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

TEST(ComponentLoadTest, LibraryBesideProgramNeedsItsManifest) {
    struct Case {
        bool library, manifest;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        TempDir dir;
        if (c.library)
            testsupport::WriteFile(dir.File("libKorCom.so"), "");
        if (c.manifest)
            testsupport::WriteFile(dir.File("libKorCom.so.manifest"), "");
        const std::string expected = c.library && c.manifest ? dir.File("libKorCom.so") : "";
        EXPECT_EQ(PosixComponentLoader::LibraryBesideProgram(dir.Path()), expected)
            << c.library << c.manifest;
    }
    EXPECT_EQ(PosixComponentLoader::LibraryBesideProgram(""), "");
}

TEST(ComponentLoadTest, EmulatedLibraryLiesInTheLibFolderBesideBin) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("bin"));
    EXPECT_EQ(PosixComponentLoader::EmulatedLibrary(dir.File("bin")), "");
    std::filesystem::create_directories(dir.File("lib"));
    testsupport::WriteFile(dir.File("lib/libKorCom.so"), "");
    EXPECT_EQ(PosixComponentLoader::EmulatedLibrary(dir.File("bin")), dir.File("lib/libKorCom.so"));
}

TEST(ComponentLoadTest, MissingOrForeignLibrariesCreateNothing) {
    TempDir dir;
    testsupport::WriteFile(dir.File("libKorCom.so"), "not a library");
    for (std::string library :
         {dir.File("absent.so"), dir.File("libKorCom.so"), std::string("libm.so.6")}) {
        PosixComponentLoader loader(library);
        void* object = &loader;
        EXPECT_EQ(loader.CreateInstance(platform::kProgIdKorAPI, platform::IID_IKorAPI, &object),
                  platform::REGDB_E_CLASSNOTREG)
            << library;
        EXPECT_EQ(object, nullptr);
    }
}

// The emulated component library and its manifest are copied beside this program.
class BesideProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("KORVANTEL_EMULATE");
        m_platform.clock = &m_clock;
        m_platform.components = &m_loader;
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_dir.File("trace.log")).c_str(), 0, 0);
    }
    void TearDown() override {
        TraceOutput::Reopen(nullptr, 0, 0);
        ::unsetenv("KORVANTEL_EMULATE");
    }

    TempDir m_dir;
    platform::VirtualClock m_clock;
    PosixComponentLoader m_loader;
    platform::Platform m_platform;
};

TEST_F(BesideProgramTest, FindsTheLibraryBesideTheProgram) {
    EXPECT_EQ(PosixComponentLoader::ManifestLibraryPath(), ProgramDir() + "/libKorCom.so");
    EXPECT_EQ(m_loader.Library(), PosixComponentLoader::ManifestLibraryPath());
}

TEST_F(BesideProgramTest, WithoutAStateFileTheComponentOffersNoDriver) {
    void* object = nullptr;
    EXPECT_EQ(
        m_loader.CreateInstance(platform::kProgIdPointingDevice, platform::IID_IKorDevice, &object),
        platform::CLASS_E_CLASSNOTAVAILABLE);
    CAPIReflashDevice device(FALSE, m_platform);
    EXPECT_EQ(device.Connect(), 2u);
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("trace.log")),
              "Cannot connect to Korvantel Driver\n");
}

}  // namespace
