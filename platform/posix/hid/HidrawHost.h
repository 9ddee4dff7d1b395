// The system's HID devices through hidraw: the nodes udev knows (or those of
// a fake sysfs tree), each split into one device per top-level collection.
#pragma once

#include <memory>
#include <string>

#include "platform/HidCollectionHost.h"
#include "platform/HidRaw.h"
#include "platform/posix/devnodes/DeviceNodeLister.h"
#include "platform/posix/hid/HidrawIoctls.h"

namespace platform {

class HidrawBus : public HidRawBus {
public:
    HidrawBus(std::unique_ptr<DeviceNodeLister> lister, HidrawIoctls& ioctls);

    // The nodes of hidraw0, hidraw1, ... in number order.
    bool EnumerateNodes(std::vector<std::string>& nodes) override;
    std::unique_ptr<HidRawDevice> OpenNode(const std::string& node,
                                           DeviceAccessError& error) override;

private:
    std::unique_ptr<DeviceNodeLister> m_lister;
    HidrawIoctls& m_ioctls;
};

class HidrawHost : public HidCollectionHost {
public:
    // The running system's nodes, through sd-device.
    HidrawHost();
    // The nodes of a fake tree: <sysfsRoot>/hidrawN/ listed, <devPrefix>hidrawN opened.
    HidrawHost(const std::string& sysfsRoot, const std::string& devPrefix, HidrawIoctls& ioctls);
};

// The HID host of the running Linux system.
std::unique_ptr<HidHost> CreateHidrawHost();

}  // namespace platform
