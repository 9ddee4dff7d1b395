// The transport devices of the program: each reaches its backend through the
// default platform, which main points at hardware or at the emulated touchpad.
#pragma once

#include "reflash/app/TransportFactory.h"

class SystemTransportFactory : public TransportFactory {
public:
    std::unique_ptr<CReflashDevice> CreateApiDevice(BOOL eraseBeforeWrite) override;
    std::unique_ptr<CReflashDevice> CreateHidDevice(BOOL eraseBeforeWrite) override;
    std::unique_ptr<CReflashDevice> CreateSmbDevice(BOOL eraseBeforeWrite, BOOL askRestart,
                                                    BYTE busAddress) override;
    HRESULT RefreshDriverDevices() override;
};
