// The system's HID devices through the device set-up services: every present
// device exposing the HID interface class, one path per top-level collection
// as the system lists them, opened through the HID class.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Hid.h"

namespace platform {

class Win32HidApi;

class Win32HidHost : public HidHost {
public:
    // `api` must outlive the host and every device it opens.
    explicit Win32HidHost(Win32HidApi& api);
    explicit Win32HidHost(std::unique_ptr<Win32HidApi> api);
    ~Win32HidHost() override;

    // Paths in the system's order. A path whose detail cannot be had ends
    // the listing; the paths before it stand.
    bool EnumerateDevices(std::vector<std::string>& paths) override;
    // Devices the system keeps for itself (keyboards, mice) fail to open;
    // that is no fault to report, so LastOpenError stays empty.
    std::unique_ptr<HidPort> Open(const std::string& path) override;

private:
    std::unique_ptr<Win32HidApi> m_owned;
    Win32HidApi& m_api;
};

// The host on the system's own HID services.
std::unique_ptr<HidHost> CreateWin32HidHost();

}  // namespace platform
