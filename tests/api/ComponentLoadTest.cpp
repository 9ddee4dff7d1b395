/*
 * Checks how the driver component library is found, loaded and used on a POSIX system, from bare
 * path lookup up to a full reflash. The plain tests use empty or bogus files in a temporary
 * directory, since lookup depends only on which files exist. The fixtures use the emulated library
 * beside the test program and steer it through the KORVANTEL_EMULATE environment variable. That
 * variable belongs to the whole process, so both fixtures clear it in TearDown to keep one test
 * from affecting the next.
 */
#include "platform/posix/component/PosixComponentLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/transport/api/APIReflashDevice.h"
#include "sim/TouchpadState.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"

namespace {

using platform::PosixComponentLoader;
using testsupport::TempDir;

// Resolves the running executable through /proc, so the result does not depend on the working
// directory or on how the test was started. This ties the tests that use it to Linux.
std::string ProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

TEST(ComponentLoadTest, LibraryBesideProgramNeedsItsManifest) {
    struct Case {
        bool library, manifest;
    };
    // Of the four combinations only library and manifest together yield a path; either one alone
    // gives the empty string, just like an empty directory.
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
    // The bin folder exists but its sibling lib does not yet, so the lookup must come back empty
    // before the same call succeeds below.
    EXPECT_EQ(PosixComponentLoader::EmulatedLibrary(dir.File("bin")), "");
    std::filesystem::create_directories(dir.File("lib"));
    testsupport::WriteFile(dir.File("lib/libKorCom.so"), "");
    EXPECT_EQ(PosixComponentLoader::EmulatedLibrary(dir.File("bin")), dir.File("lib/libKorCom.so"));
}

TEST(ComponentLoadTest, MissingOrForeignLibrariesCreateNothing) {
    TempDir dir;
    testsupport::WriteFile(dir.File("libKorCom.so"), "not a library");
    // Three ways to fail: a path with no file, a text file posing as a library, and a genuine
    // shared library (the C math library) that is not a component.
    for (std::string library :
         {dir.File("absent.so"), dir.File("libKorCom.so"), std::string("libm.so.6")}) {
        PosixComponentLoader loader(library);
        // Starts out non-null on purpose, so the null check below proves that a failed
        // CreateInstance clears the output pointer.
        void* object = &loader;
        EXPECT_EQ(loader.CreateInstance(platform::kProgIdKorAPI, platform::IID_IKorAPI, &object),
                  platform::REGDB_E_CLASSNOTREG)
            << library;
        EXPECT_EQ(object, nullptr);
        EXPECT_NE(loader.LoadError(), "") << library;
    }
}

TEST(ComponentLoadTest, WhyTheLibraryDidNotLoadIsTraced) {
    TempDir dir;
    testsupport::WriteFile(dir.File("libKorCom.so"), "not a library");
    for (std::string library : {dir.File("libKorCom.so"), std::string("libm.so.6")}) {
        testsupport::TraceCapture trace;
        PosixComponentLoader loader(library);
        void* object = nullptr;
        // The result is ignored here; the call is needed because it makes the loader try the
        // library, which fills LoadError and writes the trace.
        loader.CreateInstance(platform::kProgIdKorAPI, platform::IID_IKorAPI, &object);
        EXPECT_TRUE(trace.Has("Cannot load the driver component: " + loader.LoadError()))
            << trace.Text();
    }
}

// The emulated component library and its manifest are copied beside this program.
class BesideProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("KORVANTEL_EMULATE");
        m_platform.clock = &m_clock;
        m_platform.components = &m_loader;
        // Sends the trace to a file inside the temporary directory, where a test can read back
        // exactly what was written.
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_dir.File("trace.log")).c_str(), 0, 0);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the trace is redirected while m_dir
        // still exists.
        TraceOutput::Reopen(nullptr, 0, 0);
        ::unsetenv("KORVANTEL_EMULATE");
    }

    TempDir m_dir;
    platform::VirtualClock m_clock;
    PosixComponentLoader m_loader;
    // Holds plain pointers to m_clock and m_loader. Being declared after them, it is destroyed
    // first.
    platform::Platform m_platform;
};

TEST_F(BesideProgramTest, FindsTheLibraryBesideTheProgram) {
    EXPECT_EQ(PosixComponentLoader::ManifestLibraryPath(), ProgramDir() + "/libKorCom.so");
    EXPECT_EQ(m_loader.Library(), PosixComponentLoader::ManifestLibraryPath());
}

TEST_F(BesideProgramTest, WithoutAStateFileTheComponentOffersNoDriver) {
    void* object = nullptr;
    // The code differs from the REGDB_E_CLASSNOTREG of a library that fails to load: here the
    // component is reached but declines the class.
    EXPECT_EQ(
        m_loader.CreateInstance(platform::kProgIdPointingDevice, platform::IID_IKorDevice, &object),
        platform::CLASS_E_CLASSNOTAVAILABLE);
    CAPIReflashDevice device(FALSE, m_platform);
    EXPECT_EQ(device.Connect(), 2u);
    // Compares the whole log, so the direct CreateInstance call above must not have traced
    // anything either.
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("trace.log")),
              "Cannot connect to Korvantel Driver\n");
}

TEST_F(BesideProgramTest, AStateFileThatCannotBeReadOffersNoDriver) {
    ::setenv("KORVANTEL_EMULATE", m_dir.File("absent.state").c_str(), 1);
    // The variable names a file that was never created, and Connect gives the same 2 as with no
    // state file at all.
    CAPIReflashDevice device(FALSE, m_platform);
    EXPECT_EQ(device.Connect(), 2u);
}

// A whole reflash through the component loaded with dlopen, on the touchpad
// kept in a state file; the new flash is found in the file afterwards.
class DlopenReflashTest : public enginetest::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        m_params.blockSize = 16;
        // With 16-byte blocks this gives 128 bytes of firmware and, with the two blocks below, 32
        // bytes of configuration.
        m_params.firmwareBlockCount = 8;
        m_params.configBlockCount = 2;
        m_params.layout = sim::F34Layout::Plain;
        m_params.buildId = 1000;
        // The component runs on the real clock: as little device time as it takes.
        m_params.timing = sim::TouchpadTiming{1, 0, 0, 0, 0, 0, 0};
        m_statePath = File("touchpad.state");
        // The state file must exist before a test connects. A failed save is fatal in SetUp, so
        // GoogleTest then skips the test body.
        ASSERT_EQ(sim::TouchpadState::New(m_params).Save(m_statePath), "");
        ::setenv("KORVANTEL_EMULATE", m_statePath.c_str(), 1);
        m_platform.clock = &clock;
        m_platform.components = &m_loader;
    }
    void TearDown() override {
        ::unsetenv("KORVANTEL_EMULATE");
        VirtualTimeTest::TearDown();
    }

    sim::TouchpadParams m_params;
    std::string m_statePath;
    PosixComponentLoader m_loader;
    platform::Platform m_platform;
};

TEST_F(DlopenReflashTest, ReflashesTheTouchpadOfTheStateFile) {
    ImageSpec imageSpec = enginetest::SpecFor(m_params, 2000);
    imageSpec.bootloaderProtocol = "SB2";
    imageSpec.uiProtocol = "SB2";
    const std::vector<BYTE> image = ImageBuilder::Build(imageSpec);
    {
        // The inner scope destroys the device before the state file is read back.
        CAPIReflashDevice device(TRUE, m_platform);
        ASSERT_EQ(device.Connect(), 0u);
        DeviceHandleList list;
        ASSERT_TRUE(device.EnumerateDevices(list, FALSE));
        ASSERT_EQ(list.size(), 1u);
        ASSERT_TRUE(device.SelectDevice(list[0]));
        DWORD id = 0;
        EXPECT_TRUE(device.GetVarnelID(&id));
        // The build ID from SetUp shows that the old firmware is running, so the 2000 image really
        // replaces something.
        EXPECT_EQ(id, 1000u);
        DWORD newId = 0;
        ASSERT_EQ(device.Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                                 u"VR2000.img", u"08/13/13", FALSE),
                  0u)
            << Trace();
    }
    sim::TouchpadState saved;
    ASSERT_EQ(sim::TouchpadState::Load(m_statePath, saved), "");
    ASSERT_EQ(saved.devices.size(), 1u);
    // Compares with the bytes the image was built from, so both flash areas must have made the
    // whole trip through the component into the file.
    EXPECT_EQ(saved.devices[0].firmware, imageSpec.firmware);
    EXPECT_EQ(saved.devices[0].config, imageSpec.config);
}

}  // namespace
