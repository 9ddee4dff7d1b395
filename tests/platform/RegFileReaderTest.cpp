#include "platform/RegFileReader.h"

#include <gtest/gtest.h>

#include "platform/posix/FileRegistry.h"
#include "tests/support/TempDir.h"

namespace {

using platform::RegistryRoot;

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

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
    auto bin = Read(file, u"software\\k", u"BIN");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, platform::kRegBinary);
    EXPECT_EQ(bin->data, (std::vector<std::uint8_t>{1, 2, 0xFF}));
    auto multi = Read(file, u"Software\\K", u"Multi");
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->type, platform::kRegMultiSz);
    EXPECT_EQ(multi->data.size(), 10u);
    auto q = Read(file, u"Software\\K", u"Q");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->type, platform::kRegQword);
    EXPECT_FALSE(Read(file, u"Software\\K", u"Del"));
}

TEST(RegFileReaderTest, OldFormatWidensExpandableStrings) {
    const std::string file =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\K]\r\n\"E\"=hex(2):25,41,25,00\r\n";
    auto e = Read(file, u"Software\\K", u"E", RegistryRoot::CurrentUser);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, platform::kRegExpandSz);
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
    EXPECT_FALSE(Read(file, u"K", u"Hex"));
    EXPECT_FALSE(Read(file, u"K", u"Big"));
    EXPECT_FALSE(Read(file, u"K", u"Unknown"));
    EXPECT_FALSE(Read(file, u"K", u"AfterBrokenKey"));
    auto good = Read(file, u"K", u"Good");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->data[0], 7);
    // Every prefix of a file parses without fault.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        platform::MemoryRegistry store;
        platform::RegFileReader::Parse(Bytes(file.substr(0, n)), RegistryRoot::LocalMachine, store);
    }
    // An odd byte count in UTF-16 drops the last byte.
    platform::MemoryRegistry store;
    platform::RegFileReader::Parse({0xFF, 0xFE, 'W', 0, 'i'}, RegistryRoot::LocalMachine, store);
}

TEST(RegFileReaderTest, DeletedKeysAndOtherRootsAreIgnored) {
    const std::string file =
        "Windows Registry Editor Version 5.00\n"
        "[-HKEY_LOCAL_MACHINE\\Gone]\n\"A\"=dword:1\n"
        "[HKEY_CLASSES_ROOT\\X]\n\"B\"=dword:1\n";
    EXPECT_FALSE(Read(file, u"Gone", u"A"));
    EXPECT_FALSE(Read(file, u"X", u"B"));
}

// The example that the package installs must read as the settings it documents.
TEST(RegFileReaderTest, ShippedExampleFileHoldsTheSettingsItNames) {
    platform::MemoryRegistry store;
    platform::RegFileReader::Load(KORVANTEL_SOURCE_DIR "/dist/registry.reg.example",
                                  RegistryRoot::LocalMachine, store);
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
    EXPECT_EQ(emit->data.size(), 2u * sizeof("%TMPDIR%\\trace.log"));
}

TEST(FileRegistryTest, MissingFilesAreAnEmptyRegistry) {
    testsupport::TempDir dir;
    platform::FileRegistry registry(dir.File("none.reg"), dir.File("none2.reg"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::LocalMachine, u"Software"));
}

TEST(FileRegistryTest, EachFileServesItsOwnRoot) {
    testsupport::TempDir dir;
    const std::string both =
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\M]\n\"A\"=dword:1\n"
        "[HKEY_CURRENT_USER\\U]\n\"B\"=dword:2\n";
    testsupport::WriteFile(dir.File("m.reg"), both);
    platform::FileRegistry registry(dir.File("m.reg"), "");
    EXPECT_TRUE(registry.QueryValue(RegistryRoot::LocalMachine, u"M", u"A"));
    EXPECT_FALSE(registry.KeyExists(RegistryRoot::CurrentUser, u"U"));
}

}  // namespace
