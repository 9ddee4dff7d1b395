/*
 * Answers wide registry calls from the platform's registry store. An open key is just a small
 * object with a root and a path; each query passes both to the store again. Opening allocates such
 * an object, which the caller owns until RegCloseKey, while the two root objects are static and
 * are not freed.
 */
#include "Lib/RegistryApi.h"

#include <cstring>

#include "platform/Environment.h"
#include "platform/Platform.h"
#include "platform/TextConvert.h"

namespace {
RegistryKeyObject s_localMachine{platform::RegistryRoot::LocalMachine, u"", true};
RegistryKeyObject s_currentUser{platform::RegistryRoot::CurrentUser, u"", true};

platform::Registry& Store() {
    return *platform::DefaultPlatform().registry;
}

// Base "A" and subkey "B" give "A\B"; an empty side adds no separator, so a path joined to a
// root's empty path does not gain a leading one.
std::u16string Join(const std::u16string& base, const WCHAR* subKey) {
    std::u16string sub = subKey ? std::u16string(subKey) : std::u16string();
    if (base.empty())
        return sub;
    if (sub.empty())
        return base;
    return base + u"\\" + sub;
}
}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &s_localMachine;
const HKEY HKEY_CURRENT_USER = &s_currentUser;

LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD /*options*/, DWORD /*access*/,
                   HKEY* result) {
    if (!key || !result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::u16string path = Join(key->path, subKey);
    if (!Store().KeyExists(key->root, path))
        return ERROR_FILE_NOT_FOUND;
    *result = new RegistryKeyObject{key->root, path, false};
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD, WCHAR*, DWORD options, DWORD access,
                     void*, HKEY* result, DWORD* /*disposition*/) {
    const LONG status = RegOpenKeyExW(key, subKey, options, access, result);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : status;
}

LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* /*reserved*/, DWORD* type,
                      BYTE* data, DWORD* dataBytes) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (data && !dataBytes)
        return ERROR_INVALID_PARAMETER;
    const auto value = Store().QueryValue(key->root, key->path, valueName ? valueName : u"");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = value->type;
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (!dataBytes)
        return ERROR_SUCCESS;
    // The type is already written and the needed size is reported, so a caller can retry with a
    // larger buffer; data stays untouched.
    if (data && *dataBytes < size) {
        *dataBytes = size;
        return ERROR_MORE_DATA;
    }
    // With data null this is a size query: nothing is copied and the size is reported as success.
    if (data && size)
        std::memcpy(data, value->data.data(), size);
    *dataBytes = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key && !key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

DWORD ExpandEnvironmentStringsW(const WCHAR* source, WCHAR* dest, DWORD destChars) {
    if (!source)
        return 0;
    const std::u16string expanded = platform::ExpandEnvironmentReferences(source);
    // Counts the terminator: "ab" needs 3. A result greater than destChars tells the caller that
    // nothing was written.
    const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
    if (dest && destChars >= needed) {
        std::memcpy(dest, expanded.c_str(), needed * sizeof(WCHAR));
    }
    return needed;
}
