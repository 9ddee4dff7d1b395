/*
 * Wraps a registry key in an object that closes it and reads numbers and text with type checks and
 * defaults. Open must succeed before stored values can be read; it keeps the handle and its own
 * copy of the path, and Close or a new Open releases both. A query can go one subkey deeper by
 * opening a temporary key for that one read. CRegistryKey adds trace scopes and compares itself
 * with a root and path description.
 */
#include "Lib/RegistryEx.h"

#include <cstring>
#include <memory>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"

namespace {

// Bytes with the terminator: "abc" gives 8.
DWORD TextBytes(const WCHAR* text) {
    return static_cast<DWORD>((kortext::Utf16Length(text) + 1) * sizeof(WCHAR));
}

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Expands in place within the caller's capacity; a result that does not fit is cut.
void ExpandInPlace(WCHAR* buffer, DWORD capacityBytes, DWORD readBytes) {
    const DWORD capacityChars = capacityBytes / sizeof(WCHAR);
    if (capacityChars == 0)
        return;
    // The read text may lack its terminator; bound it by what was read.
    std::u16string source(buffer, kortext::Utf16Length(buffer, readBytes / sizeof(WCHAR)));
    const DWORD needed = ExpandEnvironmentStringsW(source.c_str(), nullptr, 0);
    auto expanded = std::make_unique<WCHAR[]>(needed);
    ExpandEnvironmentStringsW(source.c_str(), expanded.get(), needed);
    // Characters without the terminator: needed 10 and capacity 6 copy 5 and put the terminator at
    // index 5, the last one.
    const DWORD copy = std::min(needed, capacityChars) - 1;
    std::memcpy(buffer, expanded.get(), copy * sizeof(WCHAR));
    buffer[copy] = 0;
}

}  // namespace

CRegistryEx::CRegistryEx() = default;

CRegistryEx::CRegistryEx(HKEY root, const WCHAR* path, BOOL create) {
    Open(root, path, create, 0, 0);
}

CRegistryEx::~CRegistryEx() {
    Close();
}

BOOL CRegistryEx::Open(HKEY root, const WCHAR* path, BOOL create, DWORD access, DWORD options) {
    if (m_hKey)
        RegCloseKey(m_hKey);
    m_hKey = nullptr;
    delete[] m_pszSubKey;
    m_pszSubKey = nullptr;

    if (access == 0)
        access = create ? KEY_ALL_ACCESS : KEY_READ;
    const LONG status =
        create ? RegCreateKeyExW(root, path, 0, nullptr, options, access, nullptr, &m_hKey, nullptr)
               : RegOpenKeyExW(root, path, 0, access, &m_hKey);
    if (status != ERROR_SUCCESS) {
        m_hKey = nullptr;
        return 0;
    }
    // A null path opens the given root itself, which this class counts as failure, so the new
    // handle is closed again.
    if (!path) {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
        m_hRootKey = nullptr;
        return 0;
    }
    const std::size_t length = kortext::Utf16Length(path);
    m_pszSubKey = new WCHAR[length + 1];
    std::memcpy(m_pszSubKey, path, (length + 1) * sizeof(WCHAR));
    m_hRootKey = root;
    return 1;
}

void CRegistryEx::Close() {
    if (m_hKey)
        RegCloseKey(m_hKey);
    m_hKey = nullptr;
    delete[] m_pszSubKey;
    m_pszSubKey = nullptr;
    m_hRootKey = nullptr;
}

HKEY CRegistryEx::OpenForQuery(const WCHAR* subKey, bool& opened) {
    // Tells the caller whether to close the result; for a null subKey that is m_hKey itself, which
    // must stay open.
    opened = false;
    if (!subKey)
        return m_hKey;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(m_hKey, subKey, 0, KEY_READ, &sub) != ERROR_SUCCESS)
        return nullptr;
    opened = true;
    return sub;
}

BOOL CRegistryEx::QueryDWORD(const WCHAR* name, DWORD* value, const DWORD* defaultValue,
                             const WCHAR* subKey) {
    if (!name || !value)
        return 0;
    if (m_hKey) {
        bool opened = false;
        if (HKEY key = OpenForQuery(subKey, opened)) {
            DWORD type = REG_NONE;
            DWORD size = sizeof(DWORD);
            const LONG status =
                RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
            if (opened)
                RegCloseKey(key);
            if (status == ERROR_SUCCESS) {
                // A stored value of another type fails here, without the default. The default
                // serves a closed or missing key, a missing value, or one longer than 4 bytes,
                // which the query refuses with ERROR_MORE_DATA.
                return (type == REG_DWORD || (type == REG_BINARY && size == sizeof(DWORD))) ? 1 : 0;
            }
        }
    }
    if (defaultValue) {
        *value = *defaultValue;
        return 1;
    }
    return 0;
}

DWORD CRegistryEx::GetDWORD(const WCHAR* name, DWORD defaultValue) {
    DWORD value = 0;
    QueryDWORD(name, &value, &defaultValue, nullptr);
    return value;
}

BOOL CRegistryEx::QueryString(const WCHAR* name, WCHAR* buffer, DWORD* size,
                              const WCHAR* defaultText, const WCHAR* subKey) {
    if (!name || !buffer || !size)
        return 0;
    // Unlike in QueryDWORD, a key that is not open fails even when there is a default.
    if (!m_hKey)
        return 0;
    // Saved because the query overwrites *size, with the needed size when the buffer is too small;
    // the default must be measured against the real capacity.
    const DWORD capacity = *size;
    bool opened = false;
    if (HKEY key = OpenForQuery(subKey, opened)) {
        DWORD type = REG_NONE;
        const LONG status =
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), size);
        if (opened)
            RegCloseKey(key);
        if (status == ERROR_SUCCESS) {
            if (type == REG_EXPAND_SZ)
                ExpandInPlace(buffer, capacity, *size);
            return IsStringType(type) ? 1 : 0;
        }
    }
    if (defaultText && TextBytes(defaultText) <= capacity) {
        const DWORD bytes = TextBytes(defaultText);
        std::memcpy(buffer, defaultText, bytes);
        *size = bytes;
        return 1;
    }
    return 0;
}

ULONG CRegistryKey::ulDebugObject = 3;

CRegistryKey::CRegistryKey() {
    TraceScope scope(ulDebugObject, __LINE__, __FILE__, TRACE_ENTRY, "CRegistryKey::CRegistryKey");
}

CRegistryKey::~CRegistryKey() {
    TraceScope scope(ulDebugObject, __LINE__, __FILE__, TRACE_ENTRY, "CRegistryKey::~CRegistryKey");
    // The base destructor calls Close again; that does nothing, since Close leaves the pointers
    // null.
    Close();
}

BOOL CRegistryKey::Open(HKEY root, const WCHAR* path, BOOL create, DWORD access, DWORD options) {
    TraceScope scope(ulDebugObject, __LINE__, __FILE__, TRACE_ENTRY, "CRegistryKey::CRegistryKey");
    return CRegistryEx::Open(root, path, create, access, options);
}

BOOL CRegistryKey::Matches(const RegistryKeyDescription* description) const {
    TraceScope scope(ulDebugObject, __LINE__, __FILE__, TRACE_ENTRY, "CRegistryKey::Matches");
    // Nothing matches before a successful Open, when there is no path copy.
    if (!description || !m_pszSubKey || !description->path)
        return 0;
    // Paths are compared exactly, case included, with the text given to Open.
    return description->root == m_hRootKey &&
           std::u16string_view(description->path) == std::u16string_view(m_pszSubKey);
}
