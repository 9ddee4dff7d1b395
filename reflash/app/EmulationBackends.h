// Emulation mode: the HID, SMBus and driver component backends all reach the
// one emulated touchpad kept in a state file, instead of hardware.
#pragma once

#include <memory>
#include <string>

namespace platform {
struct Platform;
class HidHost;
class SmbDriver;
class ComponentLoader;
}  // namespace platform

namespace sim {
class EmulationSession;
}

class EmulationBackends {
public:
    // Null when the state file cannot be read.
    static std::unique_ptr<EmulationBackends> Open(const std::string& statePath);
    ~EmulationBackends();
    EmulationBackends(const EmulationBackends&) = delete;
    EmulationBackends& operator=(const EmulationBackends&) = delete;

    // Points the platform's HID, SMBus and component services at the touchpad.
    void Install(platform::Platform& target);

private:
    explicit EmulationBackends(std::unique_ptr<sim::EmulationSession> session);

    std::unique_ptr<sim::EmulationSession> m_session;
    std::unique_ptr<platform::HidHost> m_hid;
    std::unique_ptr<platform::SmbDriver> m_smb;
    std::unique_ptr<platform::ComponentLoader> m_components;
};
