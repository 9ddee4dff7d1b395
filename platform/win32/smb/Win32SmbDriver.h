// The SMBus driver's device \\.\SmbDriver: opened for exclusive use, then one
// SmbRequest at a time through its device control request, the same record
// going in and coming back with the answer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/SmbDriver.h"

namespace platform {

class Win32SmbApi;

class Win32SmbDriver : public SmbDriver {
public:
    static constexpr const wchar_t* kDevicePath = L"\\\\.\\SmbDriver";
    // Device type 0x4B4F, function 0x801, buffered, any access.
    static constexpr std::uint32_t kTransferCode = 0x4B4F2004;

    // `api` must outlive the driver and every channel it opens.
    explicit Win32SmbDriver(Win32SmbApi& api);
    explicit Win32SmbDriver(std::unique_ptr<Win32SmbApi> api);
    ~Win32SmbDriver() override;

    // Null when the driver is not installed or is in use. LastOpenError stays
    // empty: the reasons the Linux adapters give do not apply to a driver
    // that is simply missing.
    std::unique_ptr<SmbChannel> Open() override;

private:
    std::unique_ptr<Win32SmbApi> m_owned;
    Win32SmbApi& m_api;
};

// The driver on the system's own calls.
std::unique_ptr<SmbDriver> CreateWin32SmbDriver();

}  // namespace platform
