/*
 * Checks the caller's arguments, hands creation to the com functions with the manifest path fixed
 * at construction, and logs what failed. CreateInstance joins no apartment itself, so each thread
 * calls InitializeThread first.
 */
#include "platform/win32/component/Win32ComponentLoader.h"

#include <type_traits>

#include "Lib/Trace.h"
#include "platform/win32/component/ComCreation.h"

namespace platform {

// The system's interface identifier has exactly this form.
static_assert(sizeof(Guid) == 16 && std::is_standard_layout_v<Guid>);
// Lets result codes from the com functions be returned as HRESULT with no conversion.
static_assert(std::is_same_v<HRESULT, com::Result>);

Win32ComponentLoader::Win32ComponentLoader() : m_manifestPath(com::KorComManifestPath()) {}

Win32ComponentLoader::Win32ComponentLoader(std::string manifestPath)
    : m_manifestPath(std::move(manifestPath)) {}

HRESULT Win32ComponentLoader::InitializeThread() {
    return com::EnterApartment();
}

HRESULT Win32ComponentLoader::CreateInstance(const char* progId, const Guid& iid, void** object) {
    // The output is cleared before the ProgID is checked, so a caller that passed a valid pointer
    // finds null there after E_INVALIDARG too.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!progId)
        return E_INVALIDARG;
    const com::Creation creation = com::CreateObject(m_manifestPath, progId, &iid, object);
    // Said on every attempt, so each failed creation in the log shows its cause.
    if (creation.activationError != 0)
        TRACE_LINE(TRACE_ERROR, "Cannot activate the driver component's manifest %s: error %u\n",
                   m_manifestPath.c_str(), creation.activationError);
    // Independent of the activation error: a bad manifest is logged even when the registry still
    // supplied the object, and both lines appear when that failed as well.
    if (FAILED(creation.result))
        TRACE_LINE(TRACE_ERROR, "Cannot create the driver component's %s: 0x%08X\n", progId,
                   static_cast<unsigned>(creation.result));
    return creation.result;
}

}  // namespace platform
