// The system's own text for an error, as the tests expect to see it.
#pragma once

#include <string>

#include "platform/win32/WideText.h"

#include <windows.h>

namespace wintest {

// FormatMessageW's text for `error` in `language` (0: the system's choice),
// without its line end; empty when the system has none in that language.
inline std::string SystemMessage(DWORD error, LANGID language) {
    wchar_t text[512] = {};
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         language, text, 512, nullptr);
    std::wstring line(text, length);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r' || line.back() == L' '))
        line.pop_back();
    return platform::Narrow(line);
}

}  // namespace wintest
