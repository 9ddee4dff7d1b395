/*
 * Supplies the raw hidraw nodes that HidCollectionHost works on. HidrawBus asks its lister for the
 * nodes, keeps those named hidraw plus a number, and opens one on request as a HidrawNode that
 * owns the descriptor. The two HidrawHost constructors differ only in the lister and the ioctls
 * they put behind the bus.
 */
#include "platform/posix/hid/HidrawHost.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/posix/hid/HidrawNode.h"

namespace platform {

namespace {

constexpr std::string_view kNodePrefix = "hidraw";

// The number of a "hidrawN" name, or -1 for any other name.
long NodeNumber(const std::string& name) {
    // The bare prefix has no number, so a name must be longer than it.
    if (name.size() <= kNodePrefix.size() || name.compare(0, kNodePrefix.size(), kNodePrefix) != 0)
        return -1;
    const std::string digits = name.substr(kNodePrefix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    return std::stol(digits);
}

std::string WithoutTrailingSlash(std::string folder) {
    // A lone "/" is kept, since stripping it would turn the root into an empty path.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

HidrawBus::HidrawBus(std::unique_ptr<DeviceNodeLister> lister, HidrawIoctls& ioctls)
    : m_lister(std::move(lister)), m_ioctls(ioctls) {}

bool HidrawBus::EnumerateNodes(std::vector<std::string>& paths) {
    paths.clear();
    std::vector<DeviceNode> nodes;
    if (!m_lister->List("hidraw", nodes))
        return false;
    for (const DeviceNode& node : nodes)
        if (NodeNumber(node.sysname) >= 0)
            paths.push_back(node.devnode);
    return true;
}

std::unique_ptr<HidRawDevice> HidrawBus::OpenNode(const std::string& node,
                                                  DeviceAccessError& error) {
    int fd = -1;
    // Non-blocking, because HidrawNode does its waiting in poll and a read or write must not hang
    // after it.
    do
        fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // errno is taken at once, before another call can overwrite it.
        error.error = errno;
        error.call = "open";
        return nullptr;
    }
    return std::make_unique<HidrawNode>(fd, m_ioctls);
}

HidrawHost::HidrawHost()
    : HidCollectionHost(
          std::make_unique<HidrawBus>(CreateSdDeviceLister(), HidrawIoctls::System())) {}

// The lister appends the subsystem name itself, so the last component of sysfsRoot is cut:
// "/tmp/t/hidraw" becomes "/tmp/t", and "hidraw" is added again. It also adds the slash after the
// device folder.
HidrawHost::HidrawHost(const std::string& sysfsRoot, const std::string& devPrefix,
                       HidrawIoctls& ioctls)
    : HidCollectionHost(std::make_unique<HidrawBus>(
          std::make_unique<SysfsTreeLister>(std::filesystem::path(sysfsRoot).parent_path().string(),
                                            WithoutTrailingSlash(devPrefix)),
          ioctls)) {}

std::unique_ptr<HidHost> CreateHidrawHost() {
    return std::make_unique<HidrawHost>();
}

}  // namespace platform
