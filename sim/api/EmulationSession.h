// The emulated touchpad kept in a state file, with the driver that owns it:
// what the program reaches in emulation mode. The file is written back when
// the session ends, so flash, lock state and IDs persist between runs.
#pragma once

#include <memory>
#include <string>

#include "EmulatedDriver.h"

namespace platform {
class Clock;
}

namespace sim {

class Touchpad;

class EmulationSession {
public:
    // Names the state file of emulation mode.
    static constexpr char kEnvironmentVariable[] = "KORVANTEL_EMULATE";

    // Null when the file cannot be read as a touchpad's state.
    static std::unique_ptr<EmulationSession> Open(const std::string& statePath);
    static std::unique_ptr<EmulationSession> Open(const std::string& statePath,
                                                  platform::Clock& clock);
    ~EmulationSession();
    EmulationSession(const EmulationSession&) = delete;
    EmulationSession& operator=(const EmulationSession&) = delete;

    const std::shared_ptr<EmulatedDriver>& Driver() const { return m_driver; }
    Touchpad& Device();
    // Writes the touchpad's state back to its file.
    bool Save();

private:
    EmulationSession(std::string statePath, std::unique_ptr<Touchpad> touchpad);

    std::string m_statePath;
    std::unique_ptr<Touchpad> m_touchpad;
    std::shared_ptr<EmulatedDriver> m_driver;
};

}  // namespace sim
