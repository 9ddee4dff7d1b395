// UTF-8 inside the program, UTF-16 at the wide Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace platform
