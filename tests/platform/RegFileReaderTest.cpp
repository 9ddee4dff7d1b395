/*
 * Feeds registry editor files to RegFileReader and FileRegistry and checks both what reaches the
 * store and which lines are reported. Read takes a text, parses it into a fresh store and fetches
 * one value; Encode and ParseSettings do the same for chosen encodings and also collect the
 * problems. The rule under test is that a malformed value line costs only itself, a broken key
 * line also costs the values beneath it, and a file without a header gives nothing. The
 * FileRegistry tests add real files, one for each root.
 */
#include "platform/RegFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix/FileRegistry.h"
#include "tests/support/TempDir.h"

namespace {

using platform::RegistryRoot;

// One byte for each char, so plain text arrives as UTF-8 without a byte-order mark.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Parses the whole text again on each call, so one lookup cannot influence the next. The root
// serves twice, as the one the file is parsed for and the one queried; an empty result means the
// value was not stored.
std::optional<platform::RegistryValue> Read(const std::string& file, const char16_t* key,
                                            const char16_t* name,
                                            RegistryRoot root = RegistryRoot::LocalMachine) {
    platform::MemoryRegistry store;
    platform::RegFileReader::Parse(Bytes(file), root, store);
    return store.QueryValue(root, key, name);
}

TEST(RegFileReaderTest, ValueKinds) {
    const std::string file =
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\Software\\K]\n"
        "\"Bin\"=hex:01,02,ff\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
        "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n"
        "\"Del\"=-\n";
    // Key and value name are in other letter case than in the file, as lookups ignore case.
    auto bin = Read(file, u"software\\k", u"BIN");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, platform::kRegBinary);
    EXPECT_EQ(bin->data, (std::vector<std::uint8_t>{1, 2, 0xFF}));
    auto multi = Read(file, u"Software\\K", u"Multi");
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->type, platform::kRegMultiSz);
    // The bytes are kept as listed: "a", a null, "b", a null and the closing null, five 16-bit
    // units or ten bytes.
    EXPECT_EQ(multi->data.size(), 10u);
    auto q = Read(file, u"Software\\K", u"Q");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->type, platform::kRegQword);
    // A value of "-" is a deletion, so nothing is stored under the name.
    EXPECT_FALSE(Read(file, u"Software\\K", u"Del"));
}

TEST(RegFileReaderTest, OldFormatWidensExpandableStrings) {
    const std::string file =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\K]\r\n\"E\"=hex(2):25,41,25,00\r\n";
    auto e = Read(file, u"Software\\K", u"E", RegistryRoot::CurrentUser);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, platform::kRegExpandSz);
    // The REGEDIT4 format lists text one byte to a character, while the store holds UTF-16. The
    // four bytes 25 41 25 00, "%A%" with its null, therefore become eight, each followed by a
    // zero.
    EXPECT_EQ(e->data, (std::vector<std::uint8_t>{0x25, 0, 0x41, 0, 0x25, 0, 0, 0}));
}

TEST(RegFileReaderTest, BadInputAddsNothingOrSkipsTheLine) {
    // No header: not a registry file.
    EXPECT_FALSE(Read("[HKEY_LOCAL_MACHINE\\K]\n\"A\"=dword:1\n", u"K", u"A"));
    // Truncated and malformed lines are skipped; the rest is read.
    const std::string file =
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\K]\n"
        "\"Open=\"unterminated\n"
        "\"Hex\"=hex:1,2,zz\n"
        "\"Big\"=dword:123456789\n"
        "\"Unknown\"=qword:1\n"
        "\"Good\"=dword:00000007\n"
        "[HKEY_LOCAL_MACHINE\\K\n"
        "\"AfterBrokenKey\"=dword:00000001\n"
        "\"Tail\"=hex:01,\\";
    // One bad item refuses the whole list; the valid bytes 1 and 2 are not kept.
    EXPECT_FALSE(Read(file, u"K", u"Hex"));
    // Nine digits are more than the eight that fill 32 bits.
    EXPECT_FALSE(Read(file, u"K", u"Big"));
    EXPECT_FALSE(Read(file, u"K", u"Unknown"));
    // The broken key line also ends the section before it. Otherwise this value would land under
    // K, the last key that was read properly.
    EXPECT_FALSE(Read(file, u"K", u"AfterBrokenKey"));
    auto good = Read(file, u"K", u"Good");
    ASSERT_TRUE(good);
    // Dwords are stored with the low byte first.
    EXPECT_EQ(good->data[0], 7);
    // Every prefix of a file parses without fault.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        // The cuts fall inside the header, a key, a quoted name and the trailing continuation.
        // Each gets a store of its own, and the check is simply that Parse returns.
        platform::MemoryRegistry store;
        platform::RegFileReader::Parse(Bytes(file.substr(0, n)), RegistryRoot::LocalMachine, store);
    }
    // An odd byte count in UTF-16 drops the last byte.
    platform::MemoryRegistry store;
    // After the mark FF FE comes one whole character, then half of another.
    platform::RegFileReader::Parse({0xFF, 0xFE, 'W', 0, 'i'}, RegistryRoot::LocalMachine, store);
}

constexpr char16_t kParameters[] = u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
// Must name the same key as kParameters. The test of a key without its bracket cuts the last three
// characters, so the line has to end in "]\r\n".
const std::string kKeyLine =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters]\r\n";

enum class Form { kUtf8, kUtf16Le, kUtf16Be };

// The text (ASCII) in the form given, with or without its byte-order mark.
std::vector<std::uint8_t> Encode(const std::string& text, Form form, bool mark) {
    // For ASCII the other byte of each UTF-16 unit is zero: "R" is 52 00 in little-endian and 00
    // 52 in big-endian form.
    std::vector<std::uint8_t> bytes;
    if (form == Form::kUtf8) {
        if (mark)
            bytes = {0xEF, 0xBB, 0xBF};
        for (char c : text)
            bytes.push_back(static_cast<std::uint8_t>(c));
        return bytes;
    }
    const bool little = form == Form::kUtf16Le;
    if (mark)
        bytes =
            little ? std::vector<std::uint8_t>{0xFF, 0xFE} : std::vector<std::uint8_t>{0xFE, 0xFF};
    for (char c : text) {
        bytes.push_back(little ? static_cast<std::uint8_t>(c) : 0);
        bytes.push_back(little ? 0 : static_cast<std::uint8_t>(c));
    }
    return bytes;
}

// `address` comes from the line under test and `other` from a sound line near it, which shows
// whether reading went on. Empty means absent or not a dword.
struct Parsed {
    std::optional<std::uint32_t> address;
    std::optional<std::uint32_t> other;
    std::vector<platform::RegistryProblem> problems;
};

Parsed ParseSettings(const std::vector<std::uint8_t>& bytes) {
    platform::MemoryRegistry store;
    Parsed parsed;
    platform::RegFileReader::Parse(bytes, RegistryRoot::LocalMachine, store, &parsed.problems);
    const auto Dword = [&](const char16_t* name) -> std::optional<std::uint32_t> {
        const auto value = store.QueryValue(RegistryRoot::LocalMachine, kParameters, name);
        if (!value || value->type != platform::kRegDword)
            return std::nullopt;
        // Puts the little-endian bytes together: 2C 00 00 00 gives 0x2C. The top byte is made
        // unsigned before the shift, since 0x80 << 24 does not fit a signed int.
        return value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
               static_cast<std::uint32_t>(value->data[3]) << 24;
    };
    parsed.address = Dword(u"RMIBusAddress");
    parsed.other = Dword(u"Other");
    return parsed;
}

// One "line: reason" row for each problem, printed when a check fails.
std::string Describe(const std::vector<platform::RegistryProblem>& problems) {
    std::string text;
    for (const auto& p : problems)
        text += std::to_string(p.line) + ": " + p.reason + "\n";
    return text;
}

// What the registry editor itself writes and reads is read the same way.
TEST(RegFileReaderTest, HeadersAndEncodingsOfTheEditorAreAccepted) {
    // Without a mark, only the bytes themselves can tell the reader which form it has. The header
    // is accepted in any letter case, and REGEDIT4 in UTF-16 too.
    const struct {
        const char* header;
        Form form;
        bool mark;
    } cases[] = {
        {"Windows Registry Editor Version 5.00", Form::kUtf8, false},
        {"Windows Registry Editor Version 5.00", Form::kUtf8, true},
        {"windows registry editor version 5.00", Form::kUtf8, false},
        {"REGEDIT4", Form::kUtf8, false},
        {"regedit4", Form::kUtf8, false},
        {"Windows Registry Editor Version 5.00", Form::kUtf16Le, true},
        {"Windows Registry Editor Version 5.00", Form::kUtf16Le, false},
        {"Windows Registry Editor Version 5.00", Form::kUtf16Be, true},
        {"Windows Registry Editor Version 5.00", Form::kUtf16Be, false},
        {"REGEDIT4", Form::kUtf16Le, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " form " + std::to_string(static_cast<int>(c.form)) +
                     (c.mark ? " with mark" : " without mark"));
        const Parsed parsed = ParseSettings(Encode(
            std::string(c.header) + "\r\n\r\n" + kKeyLine + "\"RMIBusAddress\"=dword:0000002c\r\n",
            c.form, c.mark));
        // The same number must come out of each form, so a mistaken byte order or a mark left in
        // the header shows here.
        EXPECT_EQ(parsed.address, 0x2Cu);
        EXPECT_TRUE(parsed.problems.empty()) << Describe(parsed.problems);
    }
}

// Each malformed line is named with its number and reason; the lines around it still count.
TEST(RegFileReaderTest, RefusedLinesAreNamedAndTheRestIsRead) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n";
    const std::string other = "\"Other\"=dword:00000007\r\n";
    const struct {
        const char* what;
        std::string file;
        std::size_t line;
        // Only a part of the reported reason; it is searched for, not compared whole.
        const char* reason;
        // False only for the missing header, which refuses the whole file.
        bool otherRead;
    } cases[] = {
        {"no header", kKeyLine + "\"RMIBusAddress\"=dword:2c\r\n" + other, 1,
         "no registry editor header", false},
        {"dword without colon", header + kKeyLine + "\"RMIBusAddress\"=dword2c\r\n" + other, 3,
         "data of unknown form \"dword2c\"", true},
        {"9-digit dword", header + kKeyLine + other + "\"RMIBusAddress\"=dword:00000002c\r\n", 4,
         "a dword is 1 to 8 hexadecimal digits, not \"00000002c\"", true},
        {"key without ]",
         header + kKeyLine.substr(0, kKeyLine.size() - 3) + "\r\n\"RMIBusAddress\"=dword:2c\r\n" +
             kKeyLine + other,
         2, "key line without its closing \"]\"", true},
        {"unknown root",
         header + "[HKEY_LOCAL_MACHIN\\SYSTEM]\r\n\"A\"=dword:1\r\n" + kKeyLine + other, 2,
         "key under the unknown root \"HKEY_LOCAL_MACHIN\"", true},
        {"value before any key", header + "\"RMIBusAddress\"=dword:2c\r\n" + kKeyLine + other, 2,
         "value line before any key line", true},
        {"stray text", header + kKeyLine + "RMIBusAddress=dword:2c\r\n" + other, 3,
         "neither a key, a value nor a comment", true},
        {"hex byte of 3 digits", header + kKeyLine + "\"RMIBusAddress\"=hex:2c,100\r\n" + other, 3,
         "a byte of the hex list is not 1 or 2 hexadecimal digits", true},
        {"open text", header + kKeyLine + "\"Name\"=\"open\r\n" + other, 3,
         "text without its closing quote", true},
        {"open name", header + kKeyLine + "\"RMIBusAddress=dword:2c\r\n" + other, 3,
         "value name without its closing quote", true},
        {"no =", header + kKeyLine + "\"RMIBusAddress\" dword:2c\r\n" + other, 3,
         "no \"=\" after the value name", true},
        {"wrapped hex list", header + kKeyLine + "\"B\"=hex:01,\\\r\n  zz\r\n" + other, 3,
         "a byte of the hex list", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = ParseSettings(Bytes(c.file));
        // A refused value is absent, not shortened: "00000002c" must not pass as its first eight
        // digits.
        EXPECT_FALSE(parsed.address);
        EXPECT_EQ(parsed.other.has_value(), c.otherRead);
        // One fault gives one problem. The value under a broken key or an unknown root is dropped
        // without a second entry, and a file without a header is not reported line by line.
        ASSERT_EQ(parsed.problems.size(), 1u) << Describe(parsed.problems);
        EXPECT_EQ(parsed.problems[0].line, c.line) << Describe(parsed.problems);
        EXPECT_NE(parsed.problems[0].reason.find(c.reason), std::string::npos)
            << Describe(parsed.problems);
    }
}

TEST(RegFileReaderTest, Utf16CutShortRefusesItsLastLineOnly) {
    std::vector<std::uint8_t> bytes = Encode("Windows Registry Editor Version 5.00\r\n" + kKeyLine +
                                                 "\"Other\"=dword:00000007\r\n"
                                                 "\"RMIBusAddress\"=dword:0000002c",
                                             Form::kUtf16Le, true);
    bytes.pop_back();  // "c" loses its second byte: "2" alone would be read as 0x2
    const Parsed parsed = ParseSettings(bytes);
    EXPECT_FALSE(parsed.address);
    EXPECT_EQ(parsed.other, 7u);
    ASSERT_EQ(parsed.problems.size(), 1u) << Describe(parsed.problems);
    EXPECT_EQ(parsed.problems[0].line, 4u);
    EXPECT_NE(parsed.problems[0].reason.find("cut short"), std::string::npos);
}

TEST(RegFileReaderTest, OversizedFileAndManyBadLinesAreNamedWithinBounds) {
    // One byte over the limit. The content is blanks without a header, yet the size is the one
    // problem reported.
    std::vector<std::uint8_t> huge(platform::RegFileReader::kMaxFileBytes + 1, ' ');
    const Parsed oversized = ParseSettings(huge);
    ASSERT_EQ(oversized.problems.size(), 1u);
    EXPECT_EQ(oversized.problems[0].line, 0u);
    EXPECT_NE(oversized.problems[0].reason.find("larger than 16 MiB"), std::string::npos);

    std::string file = "REGEDIT4\n" + kKeyLine;
    for (int i = 0; i < 60; ++i)
        file += "garbage\n";
    const Parsed many = ParseSettings(Bytes(file));
    ASSERT_EQ(many.problems.size(), platform::RegFileReader::kMaxProblemsNamed + 1);
    EXPECT_EQ(many.problems.back().reason, "10 more lines were not read");
}

TEST(RegFileReaderTest, DeletedKeysAndOtherRootsAreIgnored) {
    const std::string file =
        "Windows Registry Editor Version 5.00\n"
        "[-HKEY_LOCAL_MACHINE\\Gone]\n\"A\"=dword:1\n"
        "[HKEY_CLASSES_ROOT\\X]\n\"B\"=dword:1\n";
    // Values under a deletion key are not stored, even though the key name itself is well formed.
    // Read collects no problems, so only their absence is checked.
    EXPECT_FALSE(Read(file, u"Gone", u"A"));
    EXPECT_FALSE(Read(file, u"X", u"B"));
}

// The example that the package installs must read as the settings it documents.
TEST(RegFileReaderTest, ShippedExampleFileHoldsTheSettingsItNames) {
    platform::MemoryRegistry store;
    // The path is built from the source folder at compile time, so the test does not depend on the
    // working directory.
    platform::RegFileReader::Load(KORVANTEL_SOURCE_DIR "/dist/registry.reg.example",
                                  RegistryRoot::LocalMachine, store);
    // Returns 0xFFFFFFFF for a missing or ill-formed value. Zero would not do, because SmbAdapter
    // is expected to be 0 and its absence would go unnoticed.
    const auto Dword = [&](const char16_t* key, const char16_t* name) -> std::uint32_t {
        const auto value = store.QueryValue(RegistryRoot::LocalMachine, key, name);
        if (!value || value->type != platform::kRegDword || value->data.size() != 4)
            return 0xFFFFFFFF;
        return value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
               static_cast<std::uint32_t>(value->data[3]) << 24;
    };
    const char16_t* parameters = u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
    EXPECT_EQ(Dword(parameters, u"RMIBusAddress"), 0x2Cu);
    EXPECT_EQ(Dword(parameters, u"SmbAdapter"), 0u);
    EXPECT_EQ(Dword(u"Software\\Korvantel\\KorTP\\Languages", u"Lang0"), 0x407u);
    const auto emit =
        store.QueryValue(RegistryRoot::LocalMachine, u"Software\\Korvantel", u"EmitFile");
    ASSERT_TRUE(emit);
    EXPECT_EQ(emit->type, platform::kRegExpandSz);
    // sizeof counts the closing null: 18 characters and the null make 19, or 38 bytes in UTF-16.
    EXPECT_EQ(emit->data.size(), 2u * sizeof("%TMPDIR%\\trace.log"));
}

TEST(FileRegistryTest, MissingFilesAreAnEmptyRegistry) {
    testsupport::TempDir dir;
    platform::FileRegistry registry(dir.File("none.reg"), dir.File("none2.reg"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, u"Software"));
}

// The problems name their file; a missing file is no problem, an unreadable one is.
TEST(FileRegistryTest, ProblemsNameTheirFile) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("m.reg"), "REGEDIT4\n[HKEY_LOCAL_MACHINE\\M]\n\"A\"=dword2c\n");
    // A folder bearing the file's name exists but cannot be read as a file, which sets it apart
    // from a missing one.
    std::filesystem::create_directory(dir.File("u.reg"));
    platform::FileRegistry registry(dir.File("m.reg"), dir.File("u.reg"));
    const auto problems = registry.Problems();
    // The machine file's problem comes first, then the user file's, and the checks below rely on
    // that order.
    ASSERT_EQ(problems.size(), 2u) << Describe(problems);
    EXPECT_EQ(platform::DescribeRegistryProblem(problems[0]),
              "Settings file " + dir.File("m.reg") +
                  ", line 3: data of unknown form \"dword2c\" (a quoted text, dword:, hex: or - "
                  "is expected)");
    EXPECT_EQ(
        platform::DescribeRegistryProblem(problems[1]),
        "Settings file " + dir.File("u.reg") + ": cannot be read: a folder, not a regular file");
    // Of the two problems the summary leaves one to the count.
    EXPECT_NE(platform::SummarizeRegistryProblems(problems).find("(and 1 more)"),
              std::string::npos);

    platform::FileRegistry missing(dir.File("none.reg"), dir.File("none2.reg"));
    EXPECT_TRUE(missing.Problems().empty());
}

TEST(FileRegistryTest, EachFileServesItsOwnRoot) {
    testsupport::TempDir dir;
    const std::string both =
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\M]\n\"A\"=dword:1\n"
        "[HKEY_CURRENT_USER\\U]\n\"B\"=dword:2\n";
    testsupport::WriteFile(dir.File("m.reg"), both);
    // Only the machine file is given, though its text holds keys of both roots. The user key in it
    // must be dropped, not served under either root's name.
    platform::FileRegistry registry(dir.File("m.reg"), "");
    EXPECT_TRUE(registry.QueryValue(RegistryRoot::LocalMachine, u"M", u"A"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, u"U"));
}

}  // namespace
