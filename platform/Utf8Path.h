// File names are UTF-8 inside the program. A std::filesystem::path made from
// a std::string, and its string(), take the ANSI code page on Windows, which
// garbles every name outside it (and can throw); these convert through UTF-8
// on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);
// The last part of a UTF-8 path ("a/b/c.img" gives "c.img").
std::string Utf8FileName(std::string_view utf8Path);

}  // namespace platform
