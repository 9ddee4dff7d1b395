// The device nodes of one kernel subsystem (hidraw, i2c-dev), in the order of
// the number in their names: from udev's device database through sd-device on
// the running system, or from a folder tree laid out like /sys/class for tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct DeviceNode {
    std::string sysname;  // hidraw3, i2c-0
    std::string devnode;  // /dev/hidraw3
    std::string name;     // the "name" attribute, without its line break; may be empty
};

class DeviceNodeLister {
public:
    virtual ~DeviceNodeLister() = default;

    // False when the subsystem's devices cannot be listed at all.
    virtual bool List(const std::string& subsystem, std::vector<DeviceNode>& nodes) = 0;
};

// <classRoot>/<subsystem>/<sysname>/ with an optional "name" file; the node
// is <devFolder>/<sysname>.
class SysfsTreeLister : public DeviceNodeLister {
public:
    SysfsTreeLister(std::string classRoot, std::string devFolder)
        : m_classRoot(std::move(classRoot)), m_devFolder(std::move(devFolder)) {}

    bool List(const std::string& subsystem, std::vector<DeviceNode>& nodes) override;

private:
    std::string m_classRoot;
    std::string m_devFolder;
};

// The running system's devices through sd-device.
std::unique_ptr<DeviceNodeLister> CreateSdDeviceLister();

// Orders nodes by the number their name ends in (hidraw2 before hidraw10).
void SortByNumber(std::vector<DeviceNode>& nodes);

}  // namespace platform
