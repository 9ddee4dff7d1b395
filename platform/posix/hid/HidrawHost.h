// The system's HID devices through hidraw: the devices listed under the sysfs
// class folder, opened under the device folder. Both folders are parameters so
// the backend can run on fake trees.
#pragma once

#include <memory>
#include <string>

#include "HidrawIoctls.h"
#include "platform/Hid.h"

namespace platform {

class HidrawHost : public HidHost {
public:
    static constexpr const char* kSysfsRoot = "/sys/class/hidraw";
    static constexpr const char* kDevPrefix = "/dev/";

    explicit HidrawHost(std::string sysfsRoot = kSysfsRoot, std::string devPrefix = kDevPrefix,
                        HidrawIoctls& ioctls = HidrawIoctls::System());

    // hidraw0, hidraw1, ... in number order, as paths under the device folder.
    bool EnumerateDevices(std::vector<std::string>& paths) override;
    std::unique_ptr<HidPort> Open(const std::string& path) override;

private:
    std::string m_sysfsRoot;
    std::string m_devPrefix;
    HidrawIoctls& m_ioctls;
};

// The HID host of the running Linux system.
std::unique_ptr<HidHost> CreateHidrawHost();

}  // namespace platform
