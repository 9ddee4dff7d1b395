// The registry calls of the wide API, answered from the platform's registry, so
// the key classes keep the size, type and default rules callers rely on.
#pragma once

#include <string>

#include "Lib/KorTypes.h"
#include "platform/Registry.h"

struct RegistryKeyObject {
    platform::RegistryRoot root;
    std::u16string path;  // below the root; empty for the root itself
    bool predefined;
};
using HKEY = RegistryKeyObject*;

extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_CURRENT_USER;

enum : LONG {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_MORE_DATA = 234,
};

enum : DWORD {
    KEY_READ = 0x20019,
    KEY_ALL_ACCESS = 0xF003F,
    REG_NONE = platform::kRegNone,
    REG_SZ = platform::kRegSz,
    REG_EXPAND_SZ = platform::kRegExpandSz,
    REG_BINARY = platform::kRegBinary,
    REG_DWORD = platform::kRegDword,
    REG_MULTI_SZ = platform::kRegMultiSz,
    REG_QWORD = platform::kRegQword,
};

LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, DWORD access, HKEY* result);
// Our registry is read-only: an existing key opens, a missing one is refused.
LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options,
                     DWORD access, void* security, HKEY* result, DWORD* disposition);
LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataBytes);
LONG RegCloseKey(HKEY key);

// Returns the characters needed including the terminator; writes only when they fit.
DWORD ExpandEnvironmentStringsW(const WCHAR* source, WCHAR* dest, DWORD destChars);
