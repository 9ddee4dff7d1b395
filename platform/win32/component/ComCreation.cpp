/*
 * Creates COM objects by ProgID, looking through a manifest's activation context when a path is
 * given and through the registry otherwise. KorComManifestPath finds that path beside the program,
 * and CreateObject keeps the context active around both the ProgID lookup and the creation. The
 * calling thread must already be in an apartment, which EnterApartment sees to.
 */
#include "platform/win32/component/ComCreation.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/ModuleFile.h"
#include "platform/win32/WideText.h"
#include "platform/win32/component/ActivationContext.h"
#include "platform/win32/component/ComApartment.h"

namespace platform::com {

namespace {

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\App\prog.exe" gives "C:\App". A path with no separator gives an empty folder, for which
// ManifestBeside returns no manifest.
std::wstring ProgramFolder() {
    const std::wstring path = ModuleFileName(nullptr);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

Result CreateRegistered(const std::wstring& progId, const void* iid, void** object) {
    CLSID clsid{};
    const HRESULT found = ::CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(found))
        return found;
    // The identifier arrives as plain bytes, so it is copied into a real IID rather than read
    // through a cast pointer.
    IID wanted;
    std::memcpy(&wanted, iid, sizeof(wanted));
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, wanted, object);
}

}  // namespace

Result EnterApartment() {
    return ComApartment::EnterForThisThread();
}

Creation CreateObject(const std::string& manifestPath, const std::string& progId, const void* iid,
                      void** object) {
    *object = nullptr;
    Creation creation;
    const std::wstring name = Wide(progId);
    if (manifestPath.empty()) {
        creation.result = CreateRegistered(name, iid, object);
        return creation;
    }
    // Declared before the scope, so the context is deactivated first and released afterwards.
    const ActivationContext context(Wide(manifestPath));
    const ActivationContext::Scope active(context);
    // The last error is read before any other system call can overwrite it. A failed activation is
    // only recorded; creation still goes ahead without the manifest.
    if (!active.Active())
        creation.activationError = context.Valid() ? ::GetLastError() : context.Error();
    creation.result = CreateRegistered(name, iid, object);
    return creation;
}

std::string ManifestBeside(const std::string& folder, bool wow64) {
    if (folder.empty())
        return {};
    const std::wstring library = Wide(folder) + (wow64 ? L"\\KorCom32.dll" : L"\\KorCom.dll");
    const std::wstring manifest = library + L".manifest";
    return IsFile(library) && IsFile(manifest) ? Narrow(manifest) : std::string();
}

const std::string& KorComManifestPath() {
    static const std::string path = ManifestBeside(Narrow(ProgramFolder()), RunsUnderWow64());
    return path;
}

}  // namespace platform::com
