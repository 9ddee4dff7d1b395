/*
 * Opens the SMBus driver's device and hands the handle to a channel, which sends each request as
 * one device control call and closes the handle when it is destroyed. The channel keeps a
 * reference to the driver's call seam, so that must outlive it.
 */
#include "platform/win32/smb/Win32SmbDriver.h"

#include <utility>

#include "platform/win32/smb/Win32SmbApi.h"

// After the system's base types, which it needs.
#include <winioctl.h>

namespace platform {

namespace {

// Worked out: 0x4B4F shifted left by 16 gives 0x4B4F0000, function 0x801 shifted left by 2 gives
// 0x2004, and method and access add 0.
static_assert(Win32SmbDriver::kTransferCode ==
                  CTL_CODE(0x4B4F, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS),
              "the driver's transfer request");

// The open driver; closed when the channel goes.
class Win32SmbChannel : public SmbChannel {
public:
    Win32SmbChannel(Win32SmbApi& api, HANDLE handle) : m_api(api), m_handle(handle) {}
    ~Win32SmbChannel() override { m_api.CloseHandle(m_handle); }
    Win32SmbChannel(const Win32SmbChannel&) = delete;
    Win32SmbChannel& operator=(const Win32SmbChannel&) = delete;

    bool Transfer(SmbRequest& request) override {
        DWORD returned = 0;
        // The answer overwrites the request in place; the returned size is not checked.
        return m_api.DeviceIoControl(m_handle, Win32SmbDriver::kTransferCode, &request,
                                     sizeof(request), &request, sizeof(request),
                                     &returned) != FALSE;
    }

private:
    Win32SmbApi& m_api;
    HANDLE m_handle;
};

}  // namespace

Win32SmbDriver::Win32SmbDriver(Win32SmbApi& api) : m_api(api) {}

// m_owned is declared before m_api, so it is already filled when the reference is bound to it.
Win32SmbDriver::Win32SmbDriver(std::unique_ptr<Win32SmbApi> api)
    : m_owned(std::move(api)), m_api(*m_owned) {}

Win32SmbDriver::~Win32SmbDriver() = default;

std::unique_ptr<SmbChannel> Win32SmbDriver::Open() {
    const HANDLE handle =
        m_api.CreateFileW(kDevicePath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return nullptr;
    return std::make_unique<Win32SmbChannel>(m_api, handle);
}

std::unique_ptr<SmbDriver> CreateWin32SmbDriver() {
    return std::make_unique<Win32SmbDriver>(CreateSystemSmbApi());
}

}  // namespace platform
