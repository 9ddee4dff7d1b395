// KorCom.dll: the emulated pointing-device driver as an in-process COM server.
// It serves "KorCom.KorAPI" and "KorCom.PointingDevice" over the emulated
// touchpad of the state file KORVANTEL_EMULATE names; with no such file it has
// no driver to offer and every creation fails, as on a machine whose driver is
// not running.
#include <objbase.h>

#include <new>
#include <string>

#include "platform/win32/ModuleFile.h"
#include "sim/api/win32/KorComClassFactory.h"
#include "sim/api/win32/KorComClasses.h"
#include "sim/api/win32/KorComRegistration.h"

namespace {

std::wstring ServerPath() {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&ServerPath), &self))
        return {};
    return platform::ModuleFileName(self);
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const auto served = korcom::ClassOf(clsid);
    if (!served)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) korcom::KorComClassFactory(*served);
    if (!factory)
        return E_OUTOFMEMORY;
    // The caller's reference comes from QueryInterface; ours goes.
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    const bool idle = korcom::LiveObjects() == 0 &&
                      korcom::KorComClassFactory::LiveFactories() == 0 &&
                      korcom::KorComClassFactory::ServerLocks() == 0;
    return idle ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    const std::wstring path = ServerPath();
    return path.empty() ? E_UNEXPECTED : korcom::RegisterServer(path);
}

STDAPI DllUnregisterServer() {
    return korcom::UnregisterServer();
}
