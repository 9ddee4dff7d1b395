// The HID host of emulation mode: its one device is the HID face of an
// emulated touchpad, and the host owns both. The touchpad of a state file is
// written back to its file when the host goes away.
#pragma once

#include <memory>
#include <string>

#include "platform/Hid.h"
#include "sim/EmulatedTouchpad.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"

namespace platform {
class Clock;
}

namespace sim {

class EmulatedHidHost : public platform::HidHost {
public:
    // `clock` must be the one the touchpad runs on.
    EmulatedHidHost(std::unique_ptr<RegisterDevice> touchpad, platform::Clock& clock);
    // `state` must be loaded (Ok()).
    EmulatedHidHost(std::unique_ptr<EmulatedTouchpad> state, platform::Clock& clock);
    ~EmulatedHidHost() override;

    bool EnumerateDevices(std::vector<std::string>& paths) override;
    std::unique_ptr<platform::HidPort> Open(const std::string& path) override;

    HidFace& Face() { return m_face; }
    // The state file's touchpad, or null when the host was given a model.
    EmulatedTouchpad* State() { return m_state.get(); }

private:
    std::unique_ptr<RegisterDevice> m_model;
    std::unique_ptr<EmulatedTouchpad> m_state;
    HidFace m_face;
    HidFaceHost m_host;
};

// The HID host of emulation mode for the touchpad kept in `stateFile`; null
// when the file cannot be loaded, with the reason in `error`.
std::unique_ptr<platform::HidHost> CreateEmulatedHidHost(const std::string& stateFile,
                                                         platform::Clock& clock,
                                                         std::string& error);

}  // namespace sim
