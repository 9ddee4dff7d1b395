#include "platform/win32/WideText.h"

#include "platform/TextConvert.h"

namespace platform {

// wchar_t is one UTF-16 unit on Windows, so the two forms share their layout.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::string_view text) {
    const std::u16string units = kortext::Utf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text) {
    const std::u16string units(text.begin(), text.end());
    return kortext::Utf16ToUtf8(units);
}

}  // namespace platform
