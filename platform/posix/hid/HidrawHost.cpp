#include "HidrawHost.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "HidrawNode.h"

namespace platform {

namespace {

constexpr std::string_view kNodePrefix = "hidraw";

// The number of a "hidrawN" name, or -1 for any other name.
long NodeNumber(const std::string& name) {
    if (name.size() <= kNodePrefix.size() || name.compare(0, kNodePrefix.size(), kNodePrefix) != 0)
        return -1;
    const std::string digits = name.substr(kNodePrefix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    return std::stol(digits);
}

}  // namespace

HidrawBus::HidrawBus(std::string sysfsRoot, std::string devPrefix, HidrawIoctls& ioctls)
    : m_sysfsRoot(std::move(sysfsRoot)), m_devPrefix(std::move(devPrefix)), m_ioctls(ioctls) {}

bool HidrawBus::EnumerateNodes(std::vector<std::string>& paths) {
    paths.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(m_sysfsRoot, ec);
    if (ec)
        return false;
    std::vector<std::pair<long, std::string>> nodes;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        const std::string name = it->path().filename().string();
        const long number = NodeNumber(name);
        if (number >= 0)
            nodes.emplace_back(number, name);
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes)
        paths.push_back(m_devPrefix + node.second);
    return true;
}

std::unique_ptr<HidRawDevice> HidrawBus::OpenNode(const std::string& node,
                                                  DeviceAccessError& error) {
    int fd = -1;
    do
        fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error.error = errno;
        error.call = "open";
        return nullptr;
    }
    return std::make_unique<HidrawNode>(fd, m_ioctls);
}

HidrawHost::HidrawHost(std::string sysfsRoot, std::string devPrefix, HidrawIoctls& ioctls)
    : HidCollectionHost(
          std::make_unique<HidrawBus>(std::move(sysfsRoot), std::move(devPrefix), ioctls)) {}

std::unique_ptr<HidHost> CreateHidrawHost() {
    return std::make_unique<HidrawHost>();
}

}  // namespace platform
