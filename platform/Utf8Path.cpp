/*
 * Converts paths to and from UTF-8 according to the width of the system's native path character.
 * Wide paths go through UTF-16, where malformed input turns into U+FFFD; byte paths are copied
 * unchanged, malformed or not.
 */
#include "platform/Utf8Path.h"

#include "platform/TextConvert.h"

namespace platform {

namespace {

// Windows keeps paths in UTF-16 units, other systems in bytes taken as UTF-8.
constexpr bool kWidePaths = sizeof(std::filesystem::path::value_type) == sizeof(char16_t);

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // Outside a template the branch not taken must compile too; building from iterators suits
    // either character type.
    if constexpr (kWidePaths) {
        const std::u16string units = kortext::Utf8ToUtf16(utf8);
        return std::filesystem::path::string_type(units.begin(), units.end());
    } else {
        return std::filesystem::path::string_type(utf8.begin(), utf8.end());
    }
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::filesystem::path::string_type& native = path.native();
    if constexpr (kWidePaths) {
        std::u16string units(native.size(), u'\0');
        for (std::size_t i = 0; i < native.size(); ++i)
            units[i] = static_cast<char16_t>(native[i]);
        return kortext::Utf16ToUtf8(units);
    } else {
        return std::string(native.begin(), native.end());
    }
}

std::string Utf8FileName(std::string_view utf8Path) {
    // A path that ends in a separator has an empty last part: "a/b/" gives "".
    return Utf8FromPath(PathFromUtf8(utf8Path).filename());
}

}  // namespace platform
