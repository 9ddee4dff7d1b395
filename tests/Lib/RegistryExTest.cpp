/*
 * Checks the registry key classes against an in-memory registry, which the fixture installs as the
 * default platform's. A test stores values first, then opens a key by root and path and checks the
 * return code, the output and the size written back. The cases pin down when a caller's default
 * stands in for a failed read, what happens to text that does not fit, and what a failed open
 * leaves behind. The last test writes a registry export to a file, loads it and reads it through
 * the same key class.
 */
#include "Lib/RegistryEx.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Lib/Trace.h"
#include "platform/RegFileReader.h"
#include "platform/TextConvert.h"
#include "platform/fake/MemoryRegistry.h"
#include "platform/fake/VirtualClock.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

using platform::RegistryRoot;

constexpr const char16_t* kKey = u"Software\\Korvantel\\Test";

class RegistryExTest : public ::testing::Test {
protected:
    // The key is created without values, so a test that stores nothing can still open it and meets
    // a missing value rather than a missing key.
    void SetUp() override {
        m_platform->registry = &m_registry;
        m_registry.AddKey(RegistryRoot::LocalMachine, kKey);
    }
    void Set(const char16_t* name, platform::RegistryValue value) {
        m_registry.SetValue(RegistryRoot::LocalMachine, kKey, name, std::move(value));
    }

    testsupport::DefaultPlatformScope m_platform;
    platform::MemoryRegistry m_registry;
};

struct DwordCase {
    const char* label;
    std::optional<platform::RegistryValue> stored;
    bool withDefault;
    BOOL expectedResult;
    DWORD expectedValue;  // checked only when the result is 1
};

class QueryDwordTest : public RegistryExTest, public ::testing::WithParamInterface<DwordCase> {};

TEST_P(QueryDwordTest, FollowsTypeSizeAndDefaultRules) {
    const DwordCase& c = GetParam();
    if (c.stored)
        Set(u"Value", *c.stored);
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    ASSERT_TRUE(key.IsOpen());
    // No case expects 0xDEAD, so a call that reports success without writing the output is caught.
    DWORD value = 0xDEAD;
    const DWORD fallback = 77;
    EXPECT_EQ(key.QueryDWORD(u"Value", &value, c.withDefault ? &fallback : nullptr),
              c.expectedResult)
        << c.label;
    if (c.expectedResult) {
        EXPECT_EQ(value, c.expectedValue) << c.label;
    }
}

// A binary of exactly four bytes is read as a little-endian DWORD: {1, 2, 3, 4} gives 0x04030201.
// Eight bytes do not fit, which counts as a failed read, so the result is 1 with 77 when a default
// is given and 0 when not. The text "7" takes 2 + 2 = 4 bytes and is read, but "1234" takes 10.
INSTANTIATE_TEST_SUITE_P(
    Rules, QueryDwordTest,
    ::testing::Values(
        DwordCase{"dword", platform::MakeDwordValue(0x12345678), false, 1, 0x12345678},
        DwordCase{"binary of 4 bytes", platform::MakeBinaryValue({1, 2, 3, 4}), false, 1,
                  0x04030201},
        DwordCase{"binary of 8 bytes with default",
                  platform::MakeBinaryValue({1, 2, 3, 4, 5, 6, 7, 8}), true, 1, 77},
        DwordCase{"binary of 8 bytes without default",
                  platform::MakeBinaryValue({1, 2, 3, 4, 5, 6, 7, 8}), false, 0, 0},
        // One character and its terminator fit the 4-byte buffer: read, wrong type, no default.
        DwordCase{"short string with default", platform::MakeStringValue(u"7"), true, 0, 0},
        // A longer string fails the read for size, so the default applies.
        DwordCase{"long string with default", platform::MakeStringValue(u"1234"), true, 1, 77},
        DwordCase{"missing with default", std::nullopt, true, 1, 77},
        DwordCase{"missing without default", std::nullopt, false, 0, 0}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores here, so "binary of 4 bytes" becomes
        // binary_of_4_bytes; two labels must not become equal by this. The cast is needed because
        // isalnum is undefined for negative char values.
        std::string name = info.param.label;
        for (auto& ch : name)
            ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(RegistryExTest, QueryDwordReadsASubkeyAndFallsBackWhenItIsMissing) {
    m_registry.SetValue(RegistryRoot::LocalMachine, u"Software\\Korvantel\\Test\\Sub", u"V",
                        platform::MakeDwordValue(5));
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    DWORD value = 0;
    const DWORD fallback = 9;
    // The last argument is a path below the open key. A missing subkey acts like a missing value,
    // so the fallback 9 applies, and without a fallback the call returns 0.
    EXPECT_EQ(key.QueryDWORD(u"V", &value, nullptr, u"Sub"), 1);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(key.QueryDWORD(u"V", &value, &fallback, u"Nope"), 1);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(key.QueryDWORD(u"V", &value, nullptr, u"Nope"), 0);
    // A null name is a failed call, not a missing value, so the fallback is not used.
    EXPECT_EQ(key.QueryDWORD(nullptr, &value, &fallback), 0);
}

TEST_F(RegistryExTest, GetDwordGivesTheDefaultOnFailure) {
    Set(u"Width", platform::MakeDwordValue(300));
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    EXPECT_EQ(key.GetDWORD(u"Width", 200), 300u);
    EXPECT_EQ(key.GetDWORD(u"Height", 100), 100u);
}

TEST_F(RegistryExTest, QueryStringReadsTextTypesOnly) {
    Set(u"Sz", platform::MakeStringValue(u"hello"));
    Set(u"Multi", platform::MakeMultiStringValue({u"first", u"second"}));
    Set(u"Dword", platform::MakeDwordValue(1));
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    WCHAR buffer[64];
    // The size is in bytes and goes both ways: capacity in, bytes used out, with the terminator.
    // For "hello" that is (5 + 1) * 2 = 12, which is why it is set again before the next call.
    DWORD size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"Sz", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    EXPECT_EQ(size, 12u);
    size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"Multi", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"first");
    size = sizeof buffer;
    // The four bytes fit, so the read succeeds, but the type is wrong and a default does not cover
    // that.
    EXPECT_EQ(key.QueryString(u"Dword", buffer, &size, u"default"), 0);
}

TEST_F(RegistryExTest, QueryStringExpandsEnvironmentReferences) {
    ::setenv("KORVANTEL_TEST_DIR", "/var/tmp/kt", 1);
    Set(u"Path", platform::MakeStringValue(u"%KORVANTEL_TEST_DIR%\\trace.log;%NO_SUCH_VARIABLE_X%",
                                           platform::kRegExpandSz));
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    WCHAR buffer[128];
    DWORD size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"Path", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"/var/tmp/kt\\trace.log;%NO_SUCH_VARIABLE_X%");
    ::unsetenv("KORVANTEL_TEST_DIR");
}

TEST_F(RegistryExTest, ExpandedTextLongerThanTheBufferIsCut) {
    ::setenv("KORVANTEL_TEST_LONG", std::string(100, 'x').c_str(), 1);
    // The stored reference is 22 characters with its terminator and fits the 32, so it is only the
    // expanded text of 100 characters that is too long.
    Set(u"Path", platform::MakeStringValue(u"%KORVANTEL_TEST_LONG%", platform::kRegExpandSz));
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    WCHAR buffer[32 + 1];
    // A guard just past the size that is passed: 32 characters are announced although the array
    // has 33, so a terminator written one place too far would overwrite the mark. The result keeps
    // 31 characters plus the terminator.
    buffer[32] = u'!';
    DWORD size = 32 * sizeof(WCHAR);
    ASSERT_EQ(key.QueryString(u"Path", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), std::u16string(31, u'x'));
    EXPECT_EQ(buffer[32], u'!');
    ::unsetenv("KORVANTEL_TEST_LONG");
}

TEST_F(RegistryExTest, QueryStringTooLongUsesTheDefaultOnlyWhenItFits) {
    Set(u"Long", platform::MakeStringValue(u"0123456789"));
    CRegistryEx key(HKEY_LOCAL_MACHINE, kKey, FALSE);
    WCHAR buffer[8];
    DWORD size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"Long", buffer, &size, u"abc"), 1);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(size, 8u);
    size = sizeof buffer;
    // The stored text needs 22 bytes and the buffer has 16, so the default is tried. This one
    // needs (8 + 1) * 2 = 18 bytes and is refused, not cut as expanded text is.
    EXPECT_EQ(key.QueryString(u"Long", buffer, &size, u"abcdefgh"), 0);
    size = sizeof buffer;
    EXPECT_EQ(key.QueryString(u"Long", buffer, &size), 0);
}

TEST_F(RegistryExTest, QueryStringOnAClosedKeyFailsEvenWithADefault) {
    CRegistryEx key;
    WCHAR buffer[8];
    DWORD size = sizeof buffer;
    // The two queries differ on a closed key: QueryString ignores the default and returns 0, while
    // QueryDWORD hands it out and returns 1.
    EXPECT_EQ(key.QueryString(u"X", buffer, &size, u"d"), 0);
    DWORD value = 0;
    const DWORD fallback = 4;
    EXPECT_EQ(key.QueryDWORD(u"X", &value, &fallback), 1);
    EXPECT_EQ(value, 4u);
}

TEST_F(RegistryExTest, OpenRules) {
    CRegistryEx key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, nullptr, FALSE), 0);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.RootKey(), nullptr);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"Software\\Missing", FALSE), 0);
    EXPECT_FALSE(key.IsOpen());
    // Key paths compare without regard to case.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\korvantel\\TEST", FALSE), 1);
    EXPECT_EQ(key.RootKey(), HKEY_LOCAL_MACHINE);
    // Creating is refused for a key that does not exist: nothing is ever written.
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\New", TRUE), 0);
    // The key was open on another path before this call, so a failed Open also closes what was
    // open and clears the path.
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.SubKey(), nullptr);
}

TEST_F(RegistryExTest, ReopeningClosesTheFirstKey) {
    m_registry.AddKey(RegistryRoot::CurrentUser, u"Software\\Other");
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, FALSE), 1);
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, u"Software\\Other", FALSE), 1);
    EXPECT_EQ(key.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(std::u16string(key.SubKey()), u"Software\\Other");
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, u"Software\\Missing", FALSE), 0);
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryExTest, MatchesComparesRootAndPathExactly) {
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, FALSE), 1);
    const RegistryKeyDescription same{HKEY_LOCAL_MACHINE, kKey};
    // This spelling would open the same key, as lookup ignores case, but Matches compares the text
    // as written.
    const RegistryKeyDescription otherCase{HKEY_LOCAL_MACHINE, u"software\\korvantel\\test"};
    const RegistryKeyDescription otherRoot{HKEY_CURRENT_USER, kKey};
    EXPECT_TRUE(key.Matches(&same));
    EXPECT_FALSE(key.Matches(&otherCase));
    EXPECT_FALSE(key.Matches(&otherRoot));
    const CListObjectBase& base = key;
    EXPECT_EQ(base.Query(), 0);
}

TEST_F(RegistryExTest, RegistryKeyTracesNothingButCountsInTheNesting) {
    testsupport::TempDir dir;
    platform::VirtualClock clock;
    m_platform->clock = &clock;
    TraceOutput::Reopen(kortext::Utf8ToUtf16(dir.File("t.log")).c_str(), 1, 0);
    {
        // The inner block makes the destructor run while the trace file is still open, so its
        // output would show up in the file too.
        CRegistryKey key;
        // The key is alive and the depth is 0, so a scope opened in its constructor must have
        // ended there.
        EXPECT_EQ(TraceScope::Depth(), 0u);
        key.Open(HKEY_LOCAL_MACHINE, kKey, FALSE);
    }
    TraceOutput::Reopen(nullptr, 0, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.File("t.log")), "");
}

// A file exactly as the Windows registry editor exports it: UTF-16LE with a
// byte-order mark, CRLF line ends, an expandable string and a wrapped hex list.
std::string EditorExport(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(RegistryFileTest, EditorExportReadsBackThroughTheKeyClass) {
    testsupport::TempDir dir;
    // "%TMPDIR%\trace.log" as hex(2): UTF-16LE bytes with terminator, wrapped over two lines.
    std::u16string hex;
    const std::u16string expandText = u"%KORVANTEL_RF_DIR%\\trace.log";
    for (char16_t c : expandText + std::u16string(1, u'\0')) {
        char part[16];
        std::snprintf(part, sizeof part, "%02x,%02x,", c & 0xFF, c >> 8);
        hex += kortext::Utf8ToUtf16(part);
    }
    hex.pop_back();
    // Each code unit takes six characters, such as "25,00," for the percent sign, so 30 cuts after
    // five whole units and the backslash follows a comma, not half a byte.
    const std::u16string wrapped = hex.substr(0, 30) + u"\\\r\n  " + hex.substr(30);
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantel]\r\n"
        u"\"EmitFile\"=hex(2):" +
        wrapped +
        u"\r\n"
        u"\"Count\"=dword:0000002a\r\n"
        u"\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\"\r\n"
        u"@=\"default\"\r\n"
        u"; a comment\r\n"
        u"\"Broken\"=dword:xyz\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Elsewhere]\r\n"
        u"\"UserOnly\"=dword:00000001\r\n";
    testsupport::WriteFile(dir.File("hklm.reg"), EditorExport(text));

    platform::MemoryRegistry store;
    // The root limits what is loaded: the section under HKEY_CURRENT_USER in the same file must be
    // skipped.
    platform::RegFileReader::Load(dir.File("hklm.reg"), RegistryRoot::LocalMachine, store);
    testsupport::DefaultPlatformScope platformScope;
    platformScope->registry = &store;
    ::setenv("KORVANTEL_RF_DIR", "/tmp/rf", 1);

    CRegistryEx key(HKEY_LOCAL_MACHINE, u"Software\\Korvantel", FALSE);
    ASSERT_TRUE(key.IsOpen());
    WCHAR buffer[260];
    DWORD size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"EmitFile", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"/tmp/rf\\trace.log");
    EXPECT_EQ(key.GetDWORD(u"Count", 0), 42u);
    size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"Quoted", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"say \"hi\" C:\\dir");
    size = sizeof buffer;
    ASSERT_EQ(key.QueryString(u"", buffer, &size), 1);
    EXPECT_EQ(std::u16string(buffer), u"default");
    // The malformed dword leaves no usable value, so the default comes back.
    EXPECT_EQ(key.GetDWORD(u"Broken", 5), 5u);
    EXPECT_FALSE(store.KeyExists(RegistryRoot::CurrentUser, u"Software\\Elsewhere"));
    ::unsetenv("KORVANTEL_RF_DIR");
}

}  // namespace
