// The touchpad of a state file, for the transport faces' emulation mode: loads
// the file into a running model and writes the model back when asked and when
// it goes away, so flash, lock state and IDs persist between processes.
#pragma once

#include <memory>
#include <string>

#include "Touchpad.h"

namespace sim {

class EmulatedTouchpad {
public:
    EmulatedTouchpad(std::string path, platform::Clock& clock);
    ~EmulatedTouchpad();
    EmulatedTouchpad(const EmulatedTouchpad&) = delete;
    EmulatedTouchpad& operator=(const EmulatedTouchpad&) = delete;

    // False when the file could not be loaded; Error() says why.
    bool Ok() const { return m_touchpad != nullptr; }
    const std::string& Error() const { return m_error; }
    // Only when Ok().
    Touchpad& Device() { return *m_touchpad; }
    // Writes the model back; empty on success, else the reason.
    std::string Save();

private:
    std::string m_path;
    std::string m_error;
    std::unique_ptr<Touchpad> m_touchpad;
};

}  // namespace sim
