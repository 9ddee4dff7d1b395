// The SMBus driver of emulation mode: the SMB face of the touchpad kept in a
// state file. The touchpad is written back to its file whenever the driver is
// closed, so a reflash persists even if the program never tears the driver down.
#pragma once

#include <memory>
#include <string>

#include "platform/SmbDriver.h"
#include "sim/EmulatedTouchpad.h"
#include "sim/smb/SmbFace.h"

namespace platform {
class Clock;
}

namespace sim {

class EmulatedSmbDriver : public platform::SmbDriver {
public:
    // Shares the touchpad with the other faces of the same process, so a
    // hand-over from another transport finds the device as that one left it.
    explicit EmulatedSmbDriver(std::shared_ptr<EmulatedTouchpad> touchpad);

    // Null when the state file could not be loaded (the driver cannot be
    // opened) or a channel is already open.
    std::unique_ptr<platform::SmbChannel> Open() override;

    // Only when the state file was loaded.
    SmbFace* Face() { return m_face.get(); }

private:
    class Channel;

    std::shared_ptr<EmulatedTouchpad> m_touchpad;
    std::unique_ptr<SmbFace> m_face;
};

// The driver over the state file `path`, with a touchpad of its own.
std::unique_ptr<platform::SmbDriver> CreateEmulatedSmbDriver(const std::string& path,
                                                             platform::Clock& clock);

}  // namespace sim
