// The system's HID devices through hidraw: the nodes listed under the sysfs
// class folder, opened under the device folder, each split into one device
// per top-level collection. Both folders are parameters so the backend can
// run on fake trees.
#pragma once

#include <memory>
#include <string>

#include "HidrawIoctls.h"
#include "platform/HidCollectionHost.h"
#include "platform/HidRaw.h"

namespace platform {

class HidrawBus : public HidRawBus {
public:
    HidrawBus(std::string sysfsRoot, std::string devPrefix, HidrawIoctls& ioctls);

    // hidraw0, hidraw1, ... in number order, as paths under the device folder.
    bool EnumerateNodes(std::vector<std::string>& nodes) override;
    std::unique_ptr<HidRawDevice> OpenNode(const std::string& node,
                                           DeviceAccessError& error) override;

private:
    std::string m_sysfsRoot;
    std::string m_devPrefix;
    HidrawIoctls& m_ioctls;
};

class HidrawHost : public HidCollectionHost {
public:
    static constexpr const char* kSysfsRoot = "/sys/class/hidraw";
    static constexpr const char* kDevPrefix = "/dev/";

    explicit HidrawHost(std::string sysfsRoot = kSysfsRoot, std::string devPrefix = kDevPrefix,
                        HidrawIoctls& ioctls = HidrawIoctls::System());
};

// The HID host of the running Linux system.
std::unique_ptr<HidHost> CreateHidrawHost();

}  // namespace platform
