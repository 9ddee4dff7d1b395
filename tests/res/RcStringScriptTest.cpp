/*
 * Checks the parser for string tables in resource scripts: what it stores by language and string
 * number, and how it words its faults. Parse takes the script and a file name, which the tests
 * look for only in the error text; afterwards either Tables() or Error() is examined.
 */
#include "reflash/res/RcStringScript.h"

#include <gtest/gtest.h>

namespace {

using korres::RcStringScript;

TEST(RcStringScriptTest, ReadsLanguagesAndTheirStrings) {
    RcStringScript script;
    ASSERT_TRUE(script.Parse(R"(#pragma code_page(65001)
// German, stored under the neutral sublanguage
LANGUAGE 0x07, 0x00
STRINGTABLE
BEGIN
    1099 "0x0407 (GR) German - Germany"
    1100, "Zeile 1\nZeile 2\r\nTab\there ""quoted"" back\\slash"   // comment
END
LANGUAGE 9, 1
STRINGTABLE DISCARDABLE
{
    0x44C "Korvantel Reflash"
}
)",
                             "de.rc"))
        << script.Error();
    const auto& tables = script.Tables();
    ASSERT_EQ(tables.size(), 2u);
    // The table's key joins both LANGUAGE numbers: 7 and 0 give 0x0007, 9 and 1 give 0x0409.
    EXPECT_EQ(tables.at(0x0007).at(1099), "0x0407 (GR) German - Germany");
    // Inside a string a doubled quote stands for one quote, and the comma after the number is
    // optional.
    EXPECT_EQ(tables.at(0x0007).at(1100), "Zeile 1\nZeile 2\r\nTab\there \"quoted\" back\\slash");
    // 0x44C is 1100, and braces serve in place of BEGIN and END.
    EXPECT_EQ(tables.at(0x0409).at(1100), "Korvantel Reflash");
}

TEST(RcStringScriptTest, FaultsNameFileAndLine) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\nEND\n", "x.rc:1: STRINGTABLE before any LANGUAGE"},
        {"LANGUAGE 9\n", "x.rc:1: LANGUAGE needs two numbers"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\n1 \"a\"\n", "x.rc:3: STRINGTABLE without BEGIN"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n1 \"a\"\n1 \"b\"\nEND\n",
         "x.rc:5: string 1 defined twice"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n1 \"a\\q\"\nEND\n", "x.rc:4: malformed"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n1 \"open\nEND\n", "x.rc:4: malformed"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n70000 \"a\"\nEND\n", "x.rc:4: bad string identifier"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n1 \"a\" x\nEND\n", "x.rc:4: unexpected text"},
        {"LANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n1 \"a\"\n", "x.rc:4: STRINGTABLE not closed"},
        {"LANGUAGE 9, 1\nDIALOG 100\n", "x.rc:2: unexpected statement"},
    };
    for (const auto& c : cases) {
        // A new parser for each case, so no error or table carries over from the last.
        RcStringScript script;
        EXPECT_FALSE(script.Parse(c.script, "x.rc")) << c.script;
        // Only the start is compared, so a message may go on after the expected text. A table left
        // open is reported on the script's last line.
        EXPECT_EQ(script.Error().rfind(c.error, 0), 0u) << script.Error();
    }
}

}  // namespace
