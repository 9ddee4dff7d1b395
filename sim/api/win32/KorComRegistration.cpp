/*
 * Writes and removes the registry entries through which COM finds the server's classes.
 * RegisterServer goes through the served classes and writes six values for each, opening and
 * closing a key per value. If one class fails, it calls UnregisterServer, which deletes the class
 * and ProgID trees of every served class.
 */
#include "sim/api/win32/KorComRegistration.h"

#include "platform/win32/WideText.h"
#include "sim/api/win32/KorComClasses.h"

namespace korcom {

namespace {

// Owns one registry key handle for the length of a write. Copying is barred because two owners
// would close the same handle twice.
class CreatedKey {
public:
    explicit CreatedKey(const std::wstring& path) {
        m_status = ::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                     nullptr, &m_key, nullptr);
    }
    ~CreatedKey() {
        if (m_status == ERROR_SUCCESS)
            ::RegCloseKey(m_key);
    }
    CreatedKey(const CreatedKey&) = delete;
    CreatedKey& operator=(const CreatedKey&) = delete;

    // Sets a text value; an empty name sets the key's default value.
    LSTATUS Set(const wchar_t* name, const std::wstring& text) {
        if (m_status != ERROR_SUCCESS)
            return m_status;
        // The registry wants the size in bytes with the terminating null included: "Both" is (4 +
        // 1) * 2 = 10 bytes.
        const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        return ::RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                bytes);
    }

private:
    HKEY m_key = nullptr;
    LSTATUS m_status;
};

std::wstring ClassIdText(const CLSID& clsid) {
    // The text form of a GUID with its braces is 38 characters, 39 with the null, so it fits.
    wchar_t text[40] = {};
    ::StringFromGUID2(clsid, text, 40);
    return text;
}

LSTATUS SetKey(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    // The temporary lives until the end of the full expression, so the key is closed after the
    // value is set.
    return CreatedKey(path).Set(name, text);
}

LSTATUS RegisterOneClass(ServedClass served, const std::wstring& modulePath) {
    const std::wstring clsid = ClassIdText(kClassIds[static_cast<int>(served)]);
    const std::wstring progId = platform::Wide(ProgIdOf(served));
    const std::wstring classKey = L"CLSID\\" + clsid;
    // The whole list is built before the loop body runs, so all six writes are attempted even if
    // an early one fails; the first failure in list order is returned.
    for (LSTATUS status :
         {SetKey(classKey, nullptr, progId),
          SetKey(classKey + L"\\InprocServer32", nullptr, modulePath),
          SetKey(classKey + L"\\InprocServer32", L"ThreadingModel", L"Both"),
          SetKey(classKey + L"\\ProgID", nullptr, progId), SetKey(progId, nullptr, progId),
          SetKey(progId + L"\\CLSID", nullptr, clsid)})
        if (status != ERROR_SUCCESS)
            return status;
    return ERROR_SUCCESS;
}

LSTATUS RemoveTree(const std::wstring& path) {
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    // A tree that is already absent counts as removed, so unregistering twice succeeds.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

HRESULT RegisterServer(const std::wstring& modulePath) {
    for (int i = 0; i < kServedClassCount; ++i) {
        const LSTATUS status = RegisterOneClass(static_cast<ServedClass>(i), modulePath);
        if (status != ERROR_SUCCESS) {
            // The result of this cleanup is dropped so that the caller gets the status that
            // stopped the registration.
            UnregisterServer();
            return HRESULT_FROM_WIN32(status);
        }
    }
    return S_OK;
}

HRESULT UnregisterServer() {
    // A failure does not stop the loop: the remaining trees are still removed, and the last
    // failure is the one reported.
    LSTATUS failed = ERROR_SUCCESS;
    for (int i = 0; i < kServedClassCount; ++i) {
        const auto served = static_cast<ServedClass>(i);
        for (const std::wstring& path :
             {L"CLSID\\" + ClassIdText(kClassIds[i]), platform::Wide(ProgIdOf(served))})
            if (const LSTATUS status = RemoveTree(path); status != ERROR_SUCCESS)
                failed = status;
    }
    return failed == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(failed);
}

}  // namespace korcom
