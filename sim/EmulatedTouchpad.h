// The touchpad of a state file, for the transport faces' emulation mode: loads
// the file into a running model, rewrites it in the canonical form and from
// then on writes every flash change into it as it happens, so flash, lock
// state and IDs persist between processes, even when one is killed mid-write.
#pragma once

#include <memory>
#include <string>

#include "sim/FlashWriteThrough.h"
#include "sim/Touchpad.h"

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
    // Why the file cannot be written (read-only, immutable, on a read-only
    // mount); empty when it can. Such a touchpad answers, but its flash
    // refuses every change and the file is never replaced.
    const std::string& ReadOnlyReason() const { return m_readOnly; }
    // Writes the whole model back; empty on success, else the reason, and
    // the flash then refuses every change.
    std::string Save();

private:
    void WriteProtect();

    // The member order matters: the writer listens to the touchpad, so it
    // must go first.
    std::string m_path;
    std::string m_error;
    std::string m_readOnly;
    std::unique_ptr<Touchpad> m_touchpad;
    std::unique_ptr<FlashWriteThrough> m_writer;
};

}  // namespace sim
