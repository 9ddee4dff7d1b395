// Makes the transport devices the application works through, so that main can
// choose hardware or the emulated touchpad and tests can hand in doubles.
#pragma once

#include <memory>

#include "Lib/KorTypes.h"
#include "reflash/engine/ReflashDevice.h"

class TransportFactory {
public:
    virtual ~TransportFactory() = default;

    // A device reached through the driver's component API.
    virtual std::unique_ptr<CReflashDevice> CreateApiDevice(BOOL eraseBeforeWrite) = 0;
    // A device reached through HID vendor reports.
    virtual std::unique_ptr<CReflashDevice> CreateHidDevice(BOOL eraseBeforeWrite) = 0;
    // A device on the SMBus; bus address 0 makes it find its address itself.
    virtual std::unique_ptr<CReflashDevice> CreateSmbDevice(BOOL eraseBeforeWrite, BOOL askRestart,
                                                            BYTE busAddress) = 0;
    // Connects to the driver and asks it to detect its devices again; the
    // connection's answer (0 when the driver answered).
    virtual HRESULT RefreshDriverDevices() = 0;
};
