/*
 * Breaks UTF-8 text into lines of a bounded number of characters and, for right-to-left text, puts
 * a direction mark at the start of each line. Wrapping runs first and marking second, so the marks
 * take no part in the width count.
 */
#include "OemModules/KorMagnifier/FailureBoxText.h"

namespace {

constexpr char kRightToLeftMark[] = "\u200F";

// UTF-8 continuation bytes have the top bits 10, so every other byte begins a character.
bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t CharactersFrom(const std::string& text, std::size_t from) {
    std::size_t count = 0;
    for (std::size_t i = from; i < text.size(); ++i)
        count += StartsCharacter(text[i]);
    return count;
}

std::string WrapLines(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t count = 0;
    std::size_t lastSpace = std::string::npos;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (i + length < text.size() && !StartsCharacter(text[i + length]))
            ++length;
        const std::string character = text.substr(i, length);
        i += length;
        if (character == "\n") {
            out += character;
            count = 0;
            lastSpace = std::string::npos;
            continue;
        }
        // The last space becomes the break, so the text after it already belongs to the new line
        // and is counted again: at width 5, "ab cd ef" turns into "ab" and "cd ef".
        if (count == width) {
            if (lastSpace != std::string::npos) {
                out[lastSpace] = '\n';
                count = CharactersFrom(out, lastSpace + 1);
            } else {
                out += '\n';
                count = 0;
            }
            lastSpace = std::string::npos;
        }
        if (character == " ")
            lastSpace = out.size();
        out += character;
        ++count;
    }
    return out;
}

std::string MarkEveryLine(const std::string& lines) {
    std::string out = kRightToLeftMark;
    for (const char c : lines) {
        out += c;
        if (c == '\n')
            out += kRightToLeftMark;
    }
    return out;
}

}  // namespace

std::string FailureBoxText(const std::string& text, bool rightToLeft, std::size_t width) {
    const std::string lines = WrapLines(text, width);
    return rightToLeft ? MarkEveryLine(lines) : lines;
}
