#include "EmulatedTouchpad.h"

#include "TouchpadState.h"

namespace sim {

EmulatedTouchpad::EmulatedTouchpad(std::string path, platform::Clock& clock)
    : m_path(std::move(path)) {
    TouchpadState state;
    m_error = TouchpadState::Load(m_path, state);
    if (m_error.empty())
        m_touchpad = state.Create(clock);
}

EmulatedTouchpad::~EmulatedTouchpad() {
    Save();
}

std::string EmulatedTouchpad::Save() {
    if (!m_touchpad)
        return m_error;
    return TouchpadState::Capture(*m_touchpad).Save(m_path);
}

}  // namespace sim
