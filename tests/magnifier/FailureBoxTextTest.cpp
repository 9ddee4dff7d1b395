// The failure box's lines: wrapped at the last space that fits, counted in
// characters rather than bytes, and each line of a right-to-left text marked
// as such, so a line that starts with a Latin name still reads from the right.
#include <gtest/gtest.h>

#include <string>

#include "OemModules/KorMagnifier/FailureBoxText.h"

namespace {

const std::string kMark = "\u200F";

TEST(FailureBoxTextTest, LinesBreakAtTheLastSpaceThatFits) {
    const struct {
        const char* name;
        std::string text;
        std::size_t width;
        std::string lines;
    } cases[] = {
        {"short", "No portal.", 72, "No portal."},
        {"at a space", "one two three four", 9, "one two\nthree\nfour"},
        {"a word longer than a line", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"the text's own breaks", "one\ntwo three", 7, "one\ntwo\nthree"},
        // Ten Cyrillic letters are twenty bytes: the width counts the letters.
        {"letters of two bytes", "абвгд еёжзи", 10, "абвгд\nеёжзи"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureBoxText(c.text, false, c.width), c.lines);
    }
}

TEST(FailureBoxTextTest, EveryLineOfARightToLeftTextStartsWithTheMark) {
    // As the Arabic text of a missing portal breaks: the third line starts
    // with a Latin name inside brackets.
    const std::string text = "ثبّت بوابة سطح المكتب (xdg-desktop-portal والواجهة الخلفية)";
    EXPECT_EQ(FailureBoxText(text, true, 22), kMark + "ثبّت بوابة سطح المكتب\n" + kMark +
                                                  "(xdg-desktop-portal\n" + kMark +
                                                  "والواجهة الخلفية)");
    EXPECT_EQ(FailureBoxText("KorMagn", true), kMark + "KorMagn");
    EXPECT_EQ(FailureBoxText("KorMagn", false), "KorMagn");
}

}  // namespace
