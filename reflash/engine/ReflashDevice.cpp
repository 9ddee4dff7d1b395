/*
 * Traces the life of the device base and ties raw register access to a guard object, entered by an
 * explicit call and left by its destructor.
 */
#include "reflash/engine/ReflashDevice.h"

#include "Lib/Trace.h"

CReflashDevice::CReflashDevice(BOOL eraseBeforeWrite) : m_bEraseBeforeWrite(eraseBeforeWrite) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::CReflashDevice");
}

CReflashDevice::~CReflashDevice() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::~CReflashDevice");
}

CRMIBackdoorMode::CRMIBackdoorMode(CReflashDevice* device) : m_pDevice(device) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CRMIBackdoorMode::CRMIBackdoorMode");
}

CRMIBackdoorMode::~CRMIBackdoorMode() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CRMIBackdoorMode::~CRMIBackdoorMode");
    // Runs even if entering failed or was never tried; the device is not owned and must outlive
    // this object.
    if (m_pDevice)
        m_pDevice->EndRMIBackdoor();
}

BOOL CRMIBackdoorMode::EnterRMIBackdoor() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CRMIBackdoorMode::EnterRMIBackdoor");
    if (!m_pDevice)
        return FALSE;
    TRACE_MSG(scope, TRACE_LOG, "EnterRMIBackdoor\n");
    return m_pDevice->BeginRMIBackdoor();
}
