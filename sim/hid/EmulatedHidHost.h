// The HID host of emulation mode: its one device is the HID face of an
// emulated touchpad, and the host owns both.
#pragma once

#include <memory>
#include <string>

#include "HidFace.h"
#include "HidFaceHost.h"
#include "platform/Hid.h"

namespace platform {
class Clock;
}

namespace sim {

class EmulatedHidHost : public platform::HidHost {
public:
    // `clock` must be the one the touchpad runs on.
    EmulatedHidHost(std::unique_ptr<RegisterDevice> touchpad, platform::Clock& clock);
    ~EmulatedHidHost() override;

    bool EnumerateDevices(std::vector<std::string>& paths) override;
    std::unique_ptr<platform::HidPort> Open(const std::string& path) override;

    RegisterDevice& Touchpad() { return *m_touchpad; }
    HidFace& Face() { return m_face; }

private:
    std::unique_ptr<RegisterDevice> m_touchpad;
    HidFace m_face;
    HidFaceHost m_host;
};

}  // namespace sim
