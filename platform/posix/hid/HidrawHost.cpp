#include "HidrawHost.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "HidrawPort.h"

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

HidrawHost::HidrawHost(std::string sysfsRoot, std::string devPrefix, HidrawIoctls& ioctls)
    : m_sysfsRoot(std::move(sysfsRoot)), m_devPrefix(std::move(devPrefix)), m_ioctls(ioctls) {}

bool HidrawHost::EnumerateDevices(std::vector<std::string>& paths) {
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

std::unique_ptr<HidPort> HidrawHost::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<HidrawPort>(fd, m_ioctls);
}

std::unique_ptr<HidHost> CreateHidrawHost() {
    return std::make_unique<HidrawHost>();
}

}  // namespace platform
