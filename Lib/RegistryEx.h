// Read-only registry keys with typed queries, defaults and optional subkeys.
#pragma once

#include "Lib/KorTypes.h"
#include "Lib/RegistryApi.h"

class CRegistryEx {
public:
    CRegistryEx();
    CRegistryEx(HKEY root, const WCHAR* path, BOOL create);
    ~CRegistryEx();
    CRegistryEx(const CRegistryEx&) = delete;
    CRegistryEx& operator=(const CRegistryEx&) = delete;

    // Access 0: read access when opening, full access when creating.
    BOOL Open(HKEY root, const WCHAR* path, BOOL create, DWORD access = 0, DWORD options = 0);
    void Close();
    BOOL IsOpen() const { return m_hKey != nullptr; }

    BOOL QueryDWORD(const WCHAR* name, DWORD* value, const DWORD* defaultValue = nullptr,
                    const WCHAR* subKey = nullptr);
    DWORD GetDWORD(const WCHAR* name, DWORD defaultValue);
    // `size` is the buffer's capacity in bytes on entry and the text's byte count on success.
    BOOL QueryString(const WCHAR* name, WCHAR* buffer, DWORD* size,
                     const WCHAR* defaultText = nullptr, const WCHAR* subKey = nullptr);

    HKEY RootKey() const { return m_hRootKey; }
    const WCHAR* SubKey() const { return m_pszSubKey; }

protected:
    HKEY m_hRootKey = nullptr;
    WCHAR* m_pszSubKey = nullptr;
    HKEY m_hKey = nullptr;

private:
    // Opens `subKey` below the open key, or hands back the open key itself.
    HKEY OpenForQuery(const WCHAR* subKey, bool& opened);
};

// A root key and a path, as list objects describe keys.
struct RegistryKeyDescription {
    HKEY root;
    const WCHAR* path;
};

class CListObjectBase {
public:
    virtual ~CListObjectBase() = default;
    virtual BOOL Matches(const RegistryKeyDescription* /*description*/) const { return 0; }
    virtual BOOL Query() const { return 0; }
};

class CRegistryKey : public CListObjectBase, public CRegistryEx {
public:
    // The class's own mask word; its trace calls use level 8, so they count in
    // the nesting without writing.
    static ULONG ulDebugObject;

    CRegistryKey();
    ~CRegistryKey() override;

    BOOL Open(HKEY root, const WCHAR* path, BOOL create, DWORD access = 0, DWORD options = 0);
    BOOL Matches(const RegistryKeyDescription* description) const override;
};
