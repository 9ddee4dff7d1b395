// The Win32 backends against the system (or Wine): registry, environment,
// resources, process, power-off record, shared files and the file dialog's
// filter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Environment.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"
#include "platform/SharedFiles.h"
#include "platform/StringBlocks.h"
#include "platform/Utf8Path.h"
#include "platform/posix/ConsoleUserInterface.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Resources.h"
#include "platform/win32/Win32SystemControl.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/hid/Win32HidHost.h"
#include "platform/win32/smb/Win32SmbDriver.h"
#include "tests/support/TempDir.h"
#include "tests/win/SystemMessage.h"

// After our headers: the system's macros would rewrite our names.
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// A key of this test's own under HKCU, removed with everything in it afterwards.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        // The process id in the name keeps two runs on one machine apart: process 1234 works in
        // Software\KorvantelBackendTest1234.
        m_path = L"Software\\KorvantelBackendTest" + std::to_wstring(::GetCurrentProcessId());
        ::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &m_key, nullptr);
    }
    // The handle is closed before the delete because Windows keeps a deleted key alive until its
    // last handle goes.
    ~RegistryTest() override {
        ::RegCloseKey(m_key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    // The size counts bytes, not characters, so a string caller must include its terminator. A
    // failed assertion ends only this helper; the test goes on and then fails at its own query.
    void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(::RegSetValueExW(m_key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    // Copying unit by unit is enough because wchar_t holds UTF-16 units on Windows, the same as
    // char16_t.
    std::u16string Path() const { return std::u16string(m_path.begin(), m_path.end()); }

    std::wstring m_path;
    HKEY m_key = nullptr;
    // It is given a root and a path on each call and never m_key, so what the test writes through
    // the system is read back by a separate route.
    platform::Win32Registry registry;
};

TEST_F(RegistryTest, ValuesKeepTheBytesAndTypesTheRegistryHolds) {
    // Seven characters and the terminator at two bytes each, so sizeof gives 16 bytes for both
    // string values.
    const wchar_t text[] = L"C:\\Temp";
    Set(L"Text", REG_SZ, text, sizeof text);
    Set(L"Expand", REG_EXPAND_SZ, text, sizeof text);
    const DWORD number = 0x2C;
    Set(L"Number", REG_DWORD, &number, sizeof number);
    const BYTE bytes[] = {1, 2, 3};
    Set(L"Bytes", REG_BINARY, bytes, sizeof bytes);

    struct Case {
        const char16_t* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    // The expected bytes are spelled out low byte first, as UTF-16 lies in memory: 'C' (0x43)
    // becomes 43 00. Seven characters give 14 bytes, and the terminator below brings them to the
    // 16 that were written.
    std::vector<std::uint8_t> utf16;
    for (char16_t unit : std::u16string(u"C:\\Temp")) {
        utf16.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    utf16.insert(utf16.end(), {0, 0});  // the terminator is part of the value
    const Case cases[] = {
        {u"Text", platform::kRegSz, utf16},
        {u"EXPAND", platform::kRegExpandSz, utf16},  // names compare without case
        {u"Number", platform::kRegDword, {0x2C, 0, 0, 0}},
        {u"Bytes", platform::kRegBinary, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The names are plain ASCII, so cutting each 16-bit unit down to a char loses nothing in
        // the trace.
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const auto value = registry.QueryValue(RegistryRoot::CurrentUser, Path(), c.name);
        // This stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->data, c.data);
    }
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    // The constructor made this key, so finding it proves that the path is right; without that,
    // the failures expected below would prove nothing.
    EXPECT_TRUE(registry.KeyExists(RegistryRoot::CurrentUser, Path()));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, Path() + u"\\Missing"));
    // A missing value in a key that exists and any value in a key that does not both come back as
    // an empty result, not as an empty value.
    EXPECT_FALSE(registry.QueryValue(RegistryRoot::CurrentUser, Path(), u"Missing"));
    EXPECT_FALSE(registry.QueryValue(RegistryRoot::CurrentUser, Path() + u"\\Missing", u"X"));
    // The machine root is another tree.
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, Path()));
}

TEST_F(RegistryTest, LongValueIsReadWhole) {
    // With its terminator this is 5001 units, or 10002 bytes, so a reader with a small fixed
    // buffer would cut it short or fail.
    const std::wstring text(5000, L'k');
    Set(L"Long", REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    const auto value = registry.QueryValue(RegistryRoot::CurrentUser, Path(), u"Long");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data.size(), (text.size() + 1) * 2);
}

TEST(EnvironmentTest, ReferencesExpandFromTheProcessEnvironment) {
    ::SetEnvironmentVariableW(L"KORVANTEL_BACKEND_DIR", L"D:\\Korvantel");
    // The variable is set in capitals and referenced in small letters, because Windows compares
    // environment names without case. The text after the reference is carried over unchanged.
    EXPECT_EQ(platform::ExpandEnvironmentReferences(u"%korvantel_backend_dir%\\trace.log"),
              u"D:\\Korvantel\\trace.log");
    // An unknown reference stays as written.
    EXPECT_EQ(platform::ExpandEnvironmentReferences(u"%KORVANTEL_NOT_SET%\\x"),
              u"%KORVANTEL_NOT_SET%\\x");
    EXPECT_EQ(platform::LookupEnvironment("Korvantel_Backend_Dir"), "D:\\Korvantel");
    // An unset variable gives an empty optional, which a caller can tell apart from a value.
    EXPECT_FALSE(platform::LookupEnvironment("KORVANTEL_NOT_SET"));
    ::SetEnvironmentVariableW(L"KORVANTEL_BACKEND_DIR", nullptr);
    // Windows takes Windows paths as they are written.
    EXPECT_EQ(platform::NativePath("C:\\ProgramData/Korvantel"), "C:\\ProgramData/Korvantel");
}

// The program's resources as the resource compiler stored them.
class ResourcesTest : public ::testing::Test {
protected:
    std::optional<platform::ResourceKey> Block(platform::Win32Resources& resources,
                                               std::uint16_t language) {
        // This yields only the key of the block that was found, including the language it was
        // found in; Load fetches the bytes.
        return resources.Find(platform::kResourceTypeString, kBlock, language);
    }
    // Windows stores string resources sixteen to a block, numbered from 1. String 1100 lies in
    // block 1100 / 16 + 1 = 69, and 1101 lies in the same block, so one lookup serves both.
    static constexpr std::uint16_t kBlock = platform::StringBlockNumber(1100);
};

TEST_F(ResourcesTest, LookupInOneLanguageFallsBackToItsNeutralForm) {
    // The user's language here is US English, and Find must not fall back on it: the cases for
    // 0x0801 and 0x0809 stay empty although an English table exists.
    platform::Win32Resources resources(nullptr, {0x0409});
    struct Case {
        std::uint16_t asked;
        std::optional<std::uint16_t> found;
    };
    // The low ten bits of a language id are the language and the bits above them the region.
    // Clearing the region gives the neutral form, so 0x0407 and 0x0807 both become 0x0007. For
    // 0x0801 that would be 0x0001, which has no table, and another region's table is not taken in
    // its place.
    const Case cases[] = {
        {0x0409, 0x0409},        // exact
        {0x0407, 0x0007},        // German (Germany) from the neutral German table
        {0x0807, 0x0007},        // German (Switzerland) too
        {0x0401, 0x0401},        // exact Arabic
        {0x0801, std::nullopt},  // Arabic (Iraq): only Saudi Arabia is there
        {0x0809, std::nullopt},  // English (UK) has no neutral English table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const auto found = Block(resources, c.asked);
        // Both sides must agree on whether there is a result before either one is dereferenced.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(found->language, *c.found);
        }
    }
}

TEST_F(ResourcesTest, UserLookupTakesTheInterfaceLanguageThenEnglish) {
    platform::Win32Resources german(nullptr, {0x0407});
    // The same step to the neutral form applies here: a user with 0x0407 gets the table stored
    // under 0x0007.
    EXPECT_EQ(german.FindForUser(platform::kResourceTypeString, kBlock)->language, 0x0007);
    platform::Win32Resources french(nullptr, {0x040C});
    // There is no French table, neither regional nor neutral, so the lookup ends at US English.
    EXPECT_EQ(french.FindForUser(platform::kResourceTypeString, kBlock)->language, 0x0409);
}

TEST_F(ResourcesTest, StringBlockAndRawDataLoad) {
    platform::Win32Resources resources(nullptr, {0x0407});
    const auto block = resources.Load(*Block(resources, 0x0407));
    ASSERT_TRUE(block);
    // The index is the string's place within its block: 1101 = 68 * 16 + 13, so it is entry 13.
    // The entries before it have to be stepped over, since each is stored with its own length.
    const auto text = platform::DecodeBlockString(*block, platform::StringBlockIndex(1101));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"Gerät");

    // Language 0 asks for the neutral entry, under which this raw data is found.
    const auto raw = resources.Find(platform::kResourceTypeRcData, 7, 0);
    ASSERT_TRUE(raw);
    const auto bytes = resources.Load(*raw);
    ASSERT_TRUE(bytes);
    // Raw data must come back with its exact length: five bytes, with no terminator or padding
    // after them.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
              (std::vector<std::uint8_t>{'K', 'O', 'R', 0x0B, 0x0A}));
    EXPECT_FALSE(resources.Find(platform::kResourceTypeRcData, 8, 0));
}

TEST(ProcessTest, SecondMutexOfTheSameNameSeesTheFirst) {
    platform::Win32Process process;
    for (const char* name :
         {"Global\\{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}-test", "KoraMagnifyMutex-test"}) {
        SCOPED_TRACE(name);
        // Starting from true shows that the first call really clears the flag instead of leaving
        // it untouched.
        bool exists = true;
        auto first = process.CreateNamedMutex(name, exists);
        ASSERT_TRUE(first);
        EXPECT_FALSE(exists);
        // The first handle is still held here, and that is what makes the name exist for the
        // second call.
        auto second = process.CreateNamedMutex(name, exists);
        ASSERT_TRUE(second);
        EXPECT_TRUE(exists);
        // The system drops a named mutex only with its last handle, so both must go before the
        // name can be new again.
        first.reset();
        second.reset();
        // Once every handle is closed, the name is free again.
        auto third = process.CreateNamedMutex(name, exists);
        EXPECT_FALSE(exists);
    }
}

TEST(ProcessTest, ParentAndFolders) {
    platform::Win32Process process;
    // Started from outside Windows (as Wine starts a test), there is no parent: 0.
    EXPECT_NE(process.ParentProcessId(), ::GetCurrentProcessId());
    // This ties the test to the name of its own executable; renaming the build target means
    // changing the name here too.
    EXPECT_TRUE(fs::exists(fs::path(process.ProgramFolder()) / "win_backends_test.exe"));

    // Without the override, the shell's folder for all users.
    const std::string overridden =
        platform::LookupEnvironment("KORVANTEL_COMMON_APPDATA").value_or("");
    ::SetEnvironmentVariableW(L"KORVANTEL_COMMON_APPDATA", nullptr);
    // The C runtime keeps its own copy of the environment, which the system call above does not
    // update, so the variable is removed in both places. An empty value after the equals sign
    // removes it.
    _putenv("KORVANTEL_COMMON_APPDATA=");
    const std::string common = process.CommonAppDataFolder();
    // The earlier override is put back for the tests that follow. If there was none, the text is
    // empty and the variable stays unset.
    _putenv(("KORVANTEL_COMMON_APPDATA=" + overridden).c_str());
    wchar_t expected[MAX_PATH] = {};
    // The system call returns 0 for a variable that is not set, so the second name is tried only
    // when the first is missing.
    ASSERT_TRUE(::GetEnvironmentVariableW(L"ProgramData", expected, MAX_PATH) ||
                ::GetEnvironmentVariableW(L"ALLUSERSPROFILE", expected, MAX_PATH));
    // Comparing the folders themselves instead of their spelling lets the two paths differ in case
    // or separators.
    EXPECT_TRUE(fs::equivalent(fs::path(common), fs::path(expected))) << common;
}

TEST(SystemControlTest, PowerOffIsRecordedWhenARecordIsNamed) {
    testsupport::TempDir temp;
    const std::string record = temp.File("poweroff");
    // With a record named, PowerOff writes a line to that file, so the test can call it without
    // losing the machine.
    platform::Win32SystemControl system(record);
    EXPECT_TRUE(system.PowerOff());
    EXPECT_TRUE(system.PowerOff());
    // Two calls leave two lines, so the record is appended to and not rewritten each time.
    EXPECT_EQ(testsupport::ReadFile(record), "PowerOff\nPowerOff\n");
    // A record that cannot be written is a refused power-off, never a real one.
    platform::Win32SystemControl unwritable(temp.Path());
    // The record path is the temporary folder itself, which cannot be opened as a file to write.
    EXPECT_FALSE(unwritable.PowerOff());
}

TEST(SystemControlTest, ShellOpenOfAMissingProgramFails) {
    // PowerOff is not called in this test, so no file of this name is written.
    platform::Win32SystemControl system("unused");
    EXPECT_FALSE(system.ShellOpen("\"C:\\Korvantel-missing\\KorTPEnh.exe\"", "-lrs"));
}

TEST(SharedFilesTest, OnlyARegularFileIsOpenedAndEmptied) {
    testsupport::TempDir temp;
    const std::string log = temp.File("KorReflash.log");
    testsupport::WriteFile(log, "old contents");
    std::FILE* file = platform::OpenRegularFileForWriting(log);
    ASSERT_TRUE(file);
    std::fputs("new", file);
    std::fclose(file);
    // The old text was longer than the new, so a file opened without being emptied would now read
    // "new contents".
    EXPECT_EQ(testsupport::ReadFile(log), "new");

    // A folder, and two device names that Windows would open from any folder. None is a regular
    // file, so each must be refused with a null pointer.
    for (const std::string& refused : {temp.Path(), std::string("NUL"), std::string("CON")}) {
        SCOPED_TRACE(refused);
        std::FILE* other = platform::OpenRegularFileForWriting(refused);
        EXPECT_EQ(other, nullptr);
        // If a refusal fails to happen, the file is still closed so that the remaining cases run
        // without a stray handle.
        if (other)
            std::fclose(other);
    }
}

// A file that cannot be read is explained in the system's words for the
// Windows error, in the program's language where the system has it: never
// the C runtime's English.
TEST(RegularFileTest, FailuresAreExplainedInTheSystemsWords) {
    testsupport::TempDir temp;
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID german = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
    struct Case {
        std::string path;
        DWORD error;
    };
    // Windows tells a missing last name from a missing folder before it, so the first two cases
    // need different errors and therefore different texts.
    const Case cases[] = {
        {temp.File("gone.img"), ERROR_FILE_NOT_FOUND},
        {temp.File("no folder\\gone.img"), ERROR_PATH_NOT_FOUND},
        {temp.Path(), ERROR_ACCESS_DENIED},  // a folder, as the system answers for one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::RegularFile file(c.path);
        ASSERT_FALSE(file.IsOpen());
        const std::string englishText = platform::SystemErrorText(file.Failure(), english);
        EXPECT_EQ(englishText, wintest::SystemMessage(c.error, english));
        // Two empty texts would pass the comparison above, so this makes sure that there was a
        // message to compare.
        EXPECT_FALSE(englishText.empty());
        // A system without German messages gives an empty text here, and the German comparison is
        // then left out instead of failing.
        const std::string germanText = wintest::SystemMessage(c.error, german);
        if (!germanText.empty()) {
            EXPECT_EQ(platform::SystemErrorText(file.Failure(), german), germanText);
        }
    }
    // A language the system has no messages in falls back to the user's.
    platform::RegularFile gone(temp.File("gone.img"));
    EXPECT_EQ(
        platform::SystemErrorText(gone.Failure(), MAKELANGID(LANG_INUKTITUT, SUBLANG_DEFAULT)),
        wintest::SystemMessage(ERROR_FILE_NOT_FOUND, 0));
    // A file too large for an image, which the program refuses itself: the
    // system's text for that, or the runtime's where the system has none.
    const std::string tooLarge = wintest::SystemMessage(ERROR_FILE_TOO_LARGE, english);
    // The refused result is built directly from a status and a runtime error code, so no oversized
    // file has to be made.
    EXPECT_EQ(
        platform::SystemErrorText(
            platform::FileReadResult::Refused(platform::FileReadStatus::kTooLarge, EFBIG), english),
        tooLarge.empty() ? std::string(std::strerror(EFBIG)) : tooLarge);
}

// Names are UTF-8 inside the program and the system's own outside it.
TEST(Utf8PathTest, NamesOutsideTheAnsiCodePageSurvive) {
    testsupport::TempDir temp;
    const std::wstring wideName = L"образ 画.img";
    // The file is made through the wide name, without the helpers under test. The unnamed stream
    // closes at the end of the statement, so the file is complete before it is opened again below.
    std::ofstream(std::filesystem::path(temp.Path()) / wideName) << "x";
    const std::string name = "образ 画.img";
    const std::string path = temp.Path() + "\\" + name;
    EXPECT_EQ(platform::PathFromUtf8(path).filename().wstring(), wideName);
    EXPECT_EQ(platform::Utf8FileName(path), name);
    // There and back must give the same bytes, separators included, or a path would change each
    // time it crosses the boundary.
    EXPECT_EQ(platform::Utf8FromPath(platform::PathFromUtf8(path)), path);
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::PathFromUtf8(path)));
    EXPECT_TRUE(platform::RegularFile(path).IsOpen());
}

TEST(SharedFilesTest, FolderIsMadeOnceAndAFileInItsPlaceIsRefused) {
    testsupport::TempDir temp;
    const std::string folder = temp.File("Korvantel");
    EXPECT_TRUE(platform::CreateSharedFolder(folder));
    // The folder exists by now, and that counts as success: callers need not check for it first.
    EXPECT_TRUE(platform::CreateSharedFolder(folder));
    testsupport::WriteFile(temp.File("plain"), "x");
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("plain")));
    EXPECT_FALSE(platform::CreateSharedFolder(""));
}

TEST(UserInterfaceTest, FilterBecomesZeroSeparatedPairs) {
    struct Case {
        const char* filter;
        std::wstring expected;
    };
    // The expected strings carry explicit lengths because a plain literal would end at its first
    // embedded zero. For "Bilder" that is 6 + 1 + 5 characters and two closing zeros, 14 in all.
    const Case cases[] = {
        {"Image files(*.img)|*.img|All Files (*.*)|*.*||",
         std::wstring(L"Image files(*.img)\0*.img\0All Files (*.*)\0*.*\0\0\0\0", 48)},
        {"Bilder|*.img", std::wstring(L"Bilder\0*.img\0\0", 14)},
        {"", std::wstring(L"\0\0", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const std::wstring got = platform::FileDialogFilter(c.filter);
        // The dialog reads up to the first double zero.
        EXPECT_EQ(got.substr(0, got.find(std::wstring(L"\0\0", 2)) + 2),
                  c.expected.substr(0, c.expected.find(std::wstring(L"\0\0", 2)) + 2));
    }
}

TEST(UserInterfaceTest, ConsoleFormWhenAsked) {
    ::SetEnvironmentVariableW(L"KORVANTEL_UI", L"console");
    // The variable goes into the runtime's copy as well as the system's, so the choice is seen
    // whichever of the two is read.
    _putenv("KORVANTEL_UI=console");
    EXPECT_TRUE(
        dynamic_cast<platform::ConsoleUserInterface*>(platform::CreateWin32UserInterface().get()));
}

TEST(ClockTest, CounterAdvancesAcrossASleep) {
    platform::Win32Clock clock;
    // The frequency is a divisor below, so a zero has to end the test here.
    ASSERT_GT(clock.PerformanceFrequency(), 0);
    const std::int64_t before = clock.PerformanceCounter();
    clock.Sleep(20);
    const std::int64_t elapsed = clock.PerformanceCounter() - before;
    // Ticks become milliseconds before the comparison: at 10,000,000 ticks a second, 200,000 ticks
    // are 20 ms. The bound of 15 allows for a sleep that ends slightly early on a coarse timer,
    // and there is no upper bound because a busy machine may wake the test late.
    EXPECT_GE(elapsed * 1000 / clock.PerformanceFrequency(), 15);
    const platform::LocalTime now = clock.LocalNow();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
}

// Without emulation the transports reach the system's HID class and SMBus driver.
TEST(DefaultPlatformTest, TransportsUseTheSystemsHidClassAndSmbusDriver) {
    const platform::Platform& p = platform::DefaultPlatform();
    // A null pointer stays null through the cast, so this fails for a missing transport as well as
    // for one of another class.
    EXPECT_NE(dynamic_cast<platform::Win32HidHost*>(p.hid), nullptr);
    EXPECT_NE(dynamic_cast<platform::Win32SmbDriver*>(p.smb), nullptr);
}

}  // namespace
