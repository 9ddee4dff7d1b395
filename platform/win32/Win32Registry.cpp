/*
 * Reads keys and values from the system's registry. Each call opens its key afresh through a
 * scoped owner and closes it on return, so no handle is kept between calls. Failures come back as
 * false or an empty optional, without the system's error code.
 */
#include "platform/win32/Win32Registry.h"

#include <windows.h>

namespace platform {

namespace {

HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The registry wants zero-terminated names; views carry none.
std::wstring Terminated(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

// Owns a key opened with read access only; a null key means the open failed, whether the key is
// absent or access was denied.
class OpenKey {
public:
    OpenKey(RegistryRoot root, std::u16string_view path) {
        if (::RegOpenKeyExW(RootKey(root), Terminated(path).c_str(), 0, KEY_READ, &m_key) !=
            ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey() {
        if (m_key)
            ::RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

bool Win32Registry::KeyExists(RegistryRoot root, std::u16string_view path) {
    return OpenKey(root, path).Get() != nullptr;
}

std::optional<RegistryValue> Win32Registry::QueryValue(RegistryRoot root,
                                                       std::u16string_view keyPath,
                                                       std::u16string_view valueName) {
    OpenKey key(root, keyPath);
    if (!key.Get())
        return std::nullopt;
    const std::wstring name = Terminated(valueName);
    // The value may grow between the size query and the read: ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // With no buffer given, this call only reports the size, in bytes.
        if (::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        RegistryValue value;
        value.type = type;
        value.data.resize(size);
        const LONG read =
            ::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type,
                               value.data.empty() ? nullptr : value.data.data(), &size);
        if (read == ERROR_MORE_DATA)
            continue;
        if (read != ERROR_SUCCESS)
            return std::nullopt;
        // Type and size are taken from the second read, as the value may have changed since the
        // first: one that shrank from 12 bytes to 8 is cut to 8.
        value.type = type;
        value.data.resize(size);
        return value;
    }
    // The value outgrew its buffer on all four attempts.
    return std::nullopt;
}

}  // namespace platform
