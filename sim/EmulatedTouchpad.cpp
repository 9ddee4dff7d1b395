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
    // A file that cannot be written still answers, but its flash refuses
    // every change: a reflash must fail rather than report flash it lost.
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
    std::string why = state.Save(m_path);
    if (why.empty())
        m_writer = FlashWriteThrough::Attach(m_path, state.ToText(), *m_touchpad, why);
    if (!m_writer)
        WriteProtect();
    return why;
}

void EmulatedTouchpad::WriteProtect() {
    for (std::size_t i = 0; i < m_touchpad->SubDeviceCount(); ++i)
        m_touchpad->Core(i).SetFlashListener(
            [](FlashPart, std::size_t, std::size_t) { return false; });
}

}  // namespace sim
