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
class EmulatedDriver;
class EmulatedHidHost;
}  // namespace sim

class EmulationBackends {
public:
    // Null when the state file cannot be read (`error` says why).
    static std::unique_ptr<EmulationBackends> Open(const std::string& statePath,
                                                   std::string& error);
    ~EmulationBackends();
    EmulationBackends(const EmulationBackends&) = delete;
    EmulationBackends& operator=(const EmulationBackends&) = delete;

    // Points the platform's HID, SMBus and component services at the touchpad.
    void Install(platform::Platform& target);
    // Writes the touchpad back to its state file, as a real flash keeps what
    // was written when the program ends by a signal.
    void SaveState();
    // Why the state file cannot be written (empty when it can): a query still
    // works, a reflash would be lost and must be refused before it starts.
    std::string ReadOnlyReason() const;

private:
    explicit EmulationBackends(std::shared_ptr<sim::EmulatedDriver> driver);

    // The driver owns the touchpad of the state file and writes it back.
    std::shared_ptr<sim::EmulatedDriver> m_driver;
    std::unique_ptr<sim::EmulatedHidHost> m_hid;
    std::unique_ptr<platform::SmbDriver> m_smb;
    std::unique_ptr<platform::ComponentLoader> m_components;
};
