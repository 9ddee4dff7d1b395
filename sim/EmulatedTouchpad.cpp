#include "sim/EmulatedTouchpad.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim/TouchpadState.h"

namespace sim {

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

EmulatedTouchpad::EmulatedTouchpad(std::string path, platform::Clock& clock)
    : m_path(std::move(path)) {
    TouchpadState state;
    m_error = TouchpadState::Load(m_path, state);
    if (!m_error.empty())
        return;
    m_touchpad = state.Create(clock);
    if (!m_touchpad)
        return;
    // A file its owner made read-only stays as it is: renaming a new state
    // over it would make it writable behind the owner's back.
    if (std::fstream probe(m_path, std::ios::in | std::ios::out | std::ios::binary); !probe) {
        m_readOnly = m_path + " is read-only (" + std::strerror(errno) + ")";
        WriteProtect();
        return;
    }
    // A file already in the written form is kept as it is: another copy of the
    // touchpad (the driver's in a second module) may have it open, and
    // replacing the file would cut that copy's writes off.
    const std::string text = state.ToText();
    std::string why;
    if (ReadWhole(m_path) == text)
        m_writer = FlashWriteThrough::Attach(m_path, text, *m_touchpad, why);
    // A file that cannot be written still answers, but its flash refuses
    // every change: a reflash must fail rather than report flash it lost.
    if (!m_writer)
        Save();
}

EmulatedTouchpad::~EmulatedTouchpad() {
    Save();
}

std::string EmulatedTouchpad::Save() {
    if (!m_touchpad)
        return m_error;
    if (!m_readOnly.empty())
        return m_readOnly;
    // Every change is in the file already. Writing the model again would put
    // back what another copy of the touchpad has changed since.
    if (m_writer && m_writer->Ok())
        return {};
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
