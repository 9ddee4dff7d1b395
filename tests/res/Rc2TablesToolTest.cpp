// The build tool end to end: scripts and raw resources in, C++ tables out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class Rc2TablesToolTest : public ::testing::Test {
protected:
    // String 1099 falls in block 69, since blocks hold 16 strings and count from 1: 1099 / 16 is
    // 68, plus 1. LANGUAGE 9, 1 is 1 << 10 | 9, or 1033.
    void SetUp() override {
        WriteFile(m_dir.File("en.rc"),
                  "LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n    1099 \"tag\"\nEND\n");
        WriteFile(m_dir.File("image.img"), std::string("\x01\x02\x03", 3));
    }
    // Returns the raw status of the shell command, of which the tests use only zero or not zero.
    // Each run overwrites stderr.txt, so Errors() speaks of the latest run.
    int Run(const std::string& arguments) {
        const std::string command = std::string(RC2TABLES_PATH) + " --output " + Output() + " " +
                                    arguments + " 2>" + m_dir.File("stderr.txt");
        return std::system(command.c_str());
    }
    std::string Output() const { return m_dir.File("out.cpp"); }
    std::string Errors() const { return ReadFile(m_dir.File("stderr.txt")); }

    testsupport::TempDir m_dir;
};

TEST_F(Rc2TablesToolTest, WritesStringBlocksAndRawResources) {
    ASSERT_EQ(Run("--raw 10:2000:0:" + m_dir.File("image.img") + " --raw-text 6:0x7D1:0:Na " +
                  m_dir.File("en.rc")),
              0)
        << Errors();
    const std::string out = ReadFile(Output());
    EXPECT_NE(out.find("{{6, 69, 1033}"), std::string::npos) << out;
    EXPECT_NE(out.find("{{10, 2000, 0}"), std::string::npos) << out;
    // The identifier was given as 0x7D1, which is 2001.
    EXPECT_NE(out.find("{{6, 2001, 0}"), std::string::npos) << out;
    EXPECT_NE(out.find("\"\\001\\002\\003\""), std::string::npos) << out;
    // Raw text is written as UTF-16 with the low byte first and a closing null: two letters make
    // six bytes.
    EXPECT_NE(out.find("\"N\\000a\\000\\000\\000\""), std::string::npos) << out;
}

TEST_F(Rc2TablesToolTest, RefusesFaultyInputWithAMessage) {
    // The third case names by hand the very block that en.rc produces, type 6, block 69, language
    // 1033, so the two collide.
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"--raw 10:2000:0:" + m_dir.File("missing.img"), "cannot read"},
        {"--raw 10:2000", "bad raw resource"},
        {"--raw 6:69:1033:" + m_dir.File("image.img") + " " + m_dir.File("en.rc"), "given twice"},
        {m_dir.File("en.rc") + " " + m_dir.File("en.rc"), "defined twice"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Run(c.arguments), 0) << c.arguments;
        EXPECT_NE(Errors().find(c.message), std::string::npos) << Errors();
    }
}

}  // namespace
