// UTF-8 inside the program, UTF-16 where the wide API's sizes matter.
#pragma once

#include <string>
#include <string_view>

namespace kortext {

// Invalid sequences become U+FFFD; conversion never fails.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Length of a zero-terminated UTF-16 text, bounded by maxUnits.
std::size_t Utf16Length(const char16_t* text, std::size_t maxUnits = static_cast<std::size_t>(-1));

// Case folding for ASCII letters only, as key and value names compare.
bool EqualsIgnoreCaseAscii(std::u16string_view a, std::u16string_view b);
std::u16string ToLowerAscii(std::u16string_view text);

// The value of one hexadecimal digit, either case; -1 for any other character.
int HexDigitValue(char c);

}  // namespace kortext
