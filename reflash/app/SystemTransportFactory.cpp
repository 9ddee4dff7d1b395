/*
 * Allocates a new device of the requested transport for the caller to own, and has the driver look
 * for its devices through an API object that lives only for that call.
 */
#include "reflash/app/SystemTransportFactory.h"

#include "platform/Platform.h"
#include "reflash/transport/api/APIReflashDevice.h"
#include "reflash/transport/api/KorAPI.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "reflash/transport/smb/SMBReflashDevice.h"

std::unique_ptr<CReflashDevice> SystemTransportFactory::CreateApiDevice(BOOL eraseBeforeWrite) {
    return std::make_unique<CAPIReflashDevice>(eraseBeforeWrite);
}

std::unique_ptr<CReflashDevice> SystemTransportFactory::CreateHidDevice(BOOL eraseBeforeWrite) {
    return std::make_unique<CHIDReflashDevice>(eraseBeforeWrite);
}

std::unique_ptr<CReflashDevice> SystemTransportFactory::CreateSmbDevice(BOOL eraseBeforeWrite,
                                                                        BOOL askRestart,
                                                                        BYTE busAddress) {
    // The constructor takes the address first and the erase flag last; a nonzero askRestart, say
    // 5, goes in as 1.
    return std::make_unique<CSMBReflashDevice>(busAddress, askRestart ? 1 : 0, eraseBeforeWrite);
}

HRESULT SystemTransportFactory::RefreshDriverDevices() {
    KorAPI api(platform::DefaultPlatform().components);
    const HRESULT connected = api->ConnectDriver();
    // Anything but S_OK, even a success code such as S_FALSE, skips the refresh.
    if (connected != platform::S_OK)
        return connected;
    api->RefreshDevices(1);
    return platform::S_OK;
}
