// The text of KorMagn's failure box, broken into lines the box can show.
#pragma once

#include <cstddef>
#include <string>

// `text` in lines of at most `width` characters, broken at a line's last space
// where it has one: a tiling compositor gives the box the output's width, and
// the toolkit does not wrap a long line of its own. Each line is a paragraph
// to the toolkit, which takes its direction from its first letter; in a
// right-to-left text every line therefore starts with a right-to-left mark,
// so a line that starts with a Latin name ("KorMagn", "(xdg-desktop-portal")
// still reads from the right.
std::string FailureBoxText(const std::string& text, bool rightToLeft, std::size_t width = 72);
