/*
 * Reads and expands environment variables through the wide Windows calls, converting text at the
 * edges. Both lookups start with room for a typical value and retry with the size the system
 * reports until the result fits.
 */
#include "platform/Environment.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform {

std::optional<std::string> LookupEnvironment(std::string_view name) {
    if (name.empty())
        return std::nullopt;
    const std::wstring wideName = Wide(name);
    // The size asked for includes the terminator; a variable may change between calls.
    std::wstring value(256, L'\0');
    while (true) {
        ::SetLastError(ERROR_SUCCESS);
        // On success the length excludes the terminator, otherwise it is the size needed with it.
        // A value of 300 characters first gives 301, then 300 in a buffer of 301.
        const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                       static_cast<DWORD>(value.size()));
        // Zero also means a variable set to nothing, so the error code cleared above decides.
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return Narrow(value);
        }
        value.resize(length);
    }
}

std::u16string ExpandEnvironmentReferences(std::u16string_view text) {
    const std::wstring source(text.begin(), text.end());
    std::wstring expanded(source.size() + 256, L'\0');
    while (true) {
        const DWORD needed = ::ExpandEnvironmentStringsW(source.c_str(), expanded.data(),
                                                         static_cast<DWORD>(expanded.size()));
        // On failure the text comes back unexpanded.
        if (needed == 0)
            return std::u16string(text);
        // This count includes the terminator even on success, so an equal size fits.
        if (needed <= expanded.size()) {
            expanded.resize(needed - 1);  // without the terminator
            return std::u16string(expanded.begin(), expanded.end());
        }
        expanded.resize(needed);
    }
}

// Windows takes the portable code's paths as they are written.
std::string NativePath(std::string_view path) {
    return std::string(path);
}

}  // namespace platform
