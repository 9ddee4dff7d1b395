#include "sim/EmulatedTouchpad.h"

#include "sim/TouchpadState.h"

namespace sim {

EmulatedTouchpad::EmulatedTouchpad(std::string path, platform::Clock& clock)
    : m_path(std::move(path)) {
    TouchpadState state;
    m_error = TouchpadState::Load(m_path, state);
    if (!m_error.empty())
        return;
    m_touchpad = state.Create(clock);
    // A file that cannot be written still runs; its changes are lost as before.
    if (m_touchpad)
        Save();
}

EmulatedTouchpad::~EmulatedTouchpad() {
    Save();
}

std::string EmulatedTouchpad::Save() {
    if (!m_touchpad)
        return m_error;
    // The rename gives the file a new inode, so the writer opens it afresh.
    m_writer.reset();
    const TouchpadState state = TouchpadState::Capture(*m_touchpad);
    if (std::string why = state.Save(m_path); !why.empty())
        return why;
    std::string why;
    m_writer = FlashWriteThrough::Attach(m_path, state.ToText(), *m_touchpad, why);
    return why;
}

}  // namespace sim
