// What the reflash program carries as resources: every language's string
// tables, icon 128, the version and the manifest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tests/win/ProgramRun.h"

#include <windows.h>

namespace {

// A program of the build, loaded for its resources only.
class ProgramFile {
public:
    explicit ProgramFile(const char* name) {
        const std::wstring path =
            (std::filesystem::path(wintest::ProgramFolder()) / name).wstring();
        m_module = ::LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    ~ProgramFile() {
        if (m_module)
            ::FreeLibrary(m_module);
    }
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    HMODULE Module() const { return m_module; }
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        const HRSRC found = ::FindResourceW(m_module, name, type);
        if (!found)
            return {};
        const void* bytes = ::LockResource(::LoadResource(m_module, found));
        return std::string(static_cast<const char*>(bytes), ::SizeofResource(m_module, found));
    }

private:
    HMODULE m_module = nullptr;
};

class ProgramResourcesTest : public ::testing::Test {
protected:
    ProgramFile m_file{"KorvantelReflash.exe"};
    HMODULE m_program = m_file.Module();
    std::string Resource(LPCWSTR type, LPCWSTR name) const { return m_file.Resource(type, name); }
};

// The icon, and the build's one version (17.0.8.2 today) as file and product version.
void ExpectIconAndTheBuildsVersion(const ProgramFile& program) {
    EXPECT_FALSE(program.Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(128)).empty());
    const std::string version = program.Resource(MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1));
    ASSERT_GE(version.size(), 40u + sizeof(VS_FIXEDFILEINFO));
    // The fixed part follows the root block's header and key, aligned to 4 bytes.
    const auto signature = version.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(signature, std::string::npos);
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, version.data() + signature, sizeof fixed);
    unsigned part[4] = {};
    ASSERT_EQ(std::sscanf(KORVANTEL_PRODUCT_VERSION, "%u.%u.%u.%u", &part[0], &part[1], &part[2],
                          &part[3]),
              4);
    EXPECT_EQ(fixed.dwFileVersionMS, part[0] << 16 | part[1]);
    EXPECT_EQ(fixed.dwFileVersionLS, part[2] << 16 | part[3]);
    EXPECT_EQ(fixed.dwProductVersionMS, part[0] << 16 | part[1]);
    EXPECT_EQ(fixed.dwProductVersionLS, part[2] << 16 | part[3]);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::set<WORD>*>(languages)->insert(language);
    return TRUE;
}

TEST_F(ProgramResourcesTest, StringTablesOfEveryLanguage) {
    ASSERT_TRUE(m_program);
    // The block of strings 1100..1115 exists in each of the 33 languages.
    std::set<WORD> languages;
    ::EnumResourceLanguagesW(m_program, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1100 / 16 + 1),
                             &AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages.size(), 33u);
    // German is kept in its neutral form, 0x0007, for every German sublanguage.
    for (WORD language : {0x0409, 0x0007, 0x0401, 0x040D, 0x0411, 0x0804})
        EXPECT_EQ(languages.count(language), 1u) << std::hex << language;
}

TEST_F(ProgramResourcesTest, IconVersionAndManifest) {
    ASSERT_TRUE(m_program);
    const std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    // Aware of each monitor's DPI: the dialogs scale themselves (Wine treats
    // every program so: only the manifest shows it).
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(
                  "name=\"Korvantel.KorvantelReflash\" version=\"" KORVANTEL_PRODUCT_VERSION "\""),
              std::string::npos)
        << manifest;

    ExpectIconAndTheBuildsVersion(m_file);
}

// The console launcher is what a console user types and what an inventory
// lists beside the program: it carries the same version.
TEST(ConsoleLauncherResourcesTest, IconAndTheProgramsVersion) {
    const ProgramFile launcher("KorvantelReflash.com");
    ASSERT_TRUE(launcher.Module());
    ExpectIconAndTheBuildsVersion(launcher);
}

}  // namespace
