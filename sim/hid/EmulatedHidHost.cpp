#include "EmulatedHidHost.h"

#include <utility>

namespace sim {

EmulatedHidHost::EmulatedHidHost(std::unique_ptr<RegisterDevice> touchpad, platform::Clock& clock)
    : m_touchpad(std::move(touchpad)), m_face(*m_touchpad, clock), m_host(m_face) {}

EmulatedHidHost::~EmulatedHidHost() = default;

bool EmulatedHidHost::EnumerateDevices(std::vector<std::string>& paths) {
    return m_host.EnumerateDevices(paths);
}

std::unique_ptr<platform::HidPort> EmulatedHidHost::Open(const std::string& path) {
    return m_host.Open(path);
}

}  // namespace sim
