// Listing the device nodes of a subsystem: from a fake tree, and through
// sd-device on the running system (a read-only listing; nothing is opened).
#include "platform/posix/devnodes/DeviceNodeLister.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace {

using platform::DeviceNode;

std::vector<std::string> Names(const std::vector<DeviceNode>& nodes) {
    std::vector<std::string> names;
    for (const DeviceNode& node : nodes)
        names.push_back(node.sysname + "=" + node.devnode + "=" + node.name);
    return names;
}

TEST(DeviceNodeListerTest, FakeTreeListsInNumberOrderWithNames) {
    testsupport::TempDir dir;
    for (const char* name : {"i2c-10", "i2c-2", "i2c-0"})
        std::filesystem::create_directories(dir.File(std::string("class/i2c-dev/") + name));
    testsupport::WriteFile(dir.File("class/i2c-dev/i2c-2/name"), "SMBus I801 adapter\n");
    platform::SysfsTreeLister lister(dir.File("class"), "/dev");
    std::vector<DeviceNode> nodes;
    ASSERT_TRUE(lister.List("i2c-dev", nodes));
    EXPECT_EQ(Names(nodes),
              (std::vector<std::string>{"i2c-0=/dev/i2c-0=", "i2c-2=/dev/i2c-2=SMBus I801 adapter",
                                        "i2c-10=/dev/i2c-10="}));
    EXPECT_FALSE(lister.List("hidraw", nodes));
    EXPECT_TRUE(nodes.empty());
}

// udev's view and the kernel's own folder agree on which nodes exist.
TEST(DeviceNodeListerTest, SdDeviceListsWhatSysfsShows) {
    for (const char* subsystem : {"hidraw", "i2c-dev"}) {
        std::vector<DeviceNode> viaUdev, viaSysfs;
        ASSERT_TRUE(platform::CreateSdDeviceLister()->List(subsystem, viaUdev)) << subsystem;
        platform::SysfsTreeLister("/sys/class", "/dev").List(subsystem, viaSysfs);
        std::vector<std::string> udevNames, sysfsNames;
        for (const DeviceNode& node : viaUdev)
            udevNames.push_back(node.sysname);
        for (const DeviceNode& node : viaSysfs)
            sysfsNames.push_back(node.sysname);
        EXPECT_EQ(udevNames, sysfsNames) << subsystem;
    }
}

}  // namespace
