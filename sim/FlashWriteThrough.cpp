/*
 * Mirrors flash changes of a running touchpad into its state file. Attach finds where each
 * device's values start in the text, opens the file and registers a listener on every core. A
 * change then calls Write, which reads the new contents back from the core, and Put overwrites the
 * same characters in place. The first failed write clears m_ok for good, and from then on every
 * listener call returns false.
 */
#include "sim/FlashWriteThrough.h"

#include <optional>

#include "sim/Touchpad.h"

namespace sim {

namespace {

// The position just after `prefix` at the start of a line, if there is one.
std::optional<std::size_t> ValueAfter(const std::string& text, const std::string& prefix) {
    // The leading newline ties the match to the start of a line, so a prefix on the text's very
    // first line is not found.
    const std::size_t at = text.find("\n" + prefix);
    if (at == std::string::npos)
        return std::nullopt;
    return at + 1 + prefix.size();
}

std::string HexOf(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text(length * 2, '0');
    for (std::size_t i = 0; i < length; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

std::unique_ptr<FlashWriteThrough> FlashWriteThrough::Attach(const std::string& path,
                                                             const std::string& text,
                                                             Touchpad& touchpad,
                                                             std::string& error) {
    std::vector<Places> places;
    for (std::size_t i = 0; i < touchpad.SubDeviceCount(); ++i) {
        const std::string device = "device " + std::to_string(i) + " ";
        const auto lock = ValueAfter(text, device + "unlocked ");
        const auto firmware = ValueAfter(text, device + "firmware ");
        const auto config = ValueAfter(text, device + "config ");
        if (!lock || !firmware || !config) {
            error = path + ": device " + std::to_string(i) + " has no place for its flash";
            return nullptr;
        }
        places.push_back({*lock, *firmware, *config});
    }
    std::unique_ptr<FlashWriteThrough> writer(new FlashWriteThrough(touchpad, std::move(places)));
    // Opening for both reading and writing keeps the existing contents and fails when the file
    // does not exist.
    writer->m_file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!writer->m_file) {
        error = "cannot write " + path;
        return nullptr;
    }
    // The listeners capture the writer's heap address, which stays the same when the unique_ptr is
    // moved to the caller.
    for (std::size_t i = 0; i < touchpad.SubDeviceCount(); ++i) {
        touchpad.Core(i).SetFlashListener(
            [w = writer.get(), i](FlashPart part, std::size_t offset, std::size_t length) {
                return w->Write(i, part, offset, length);
            });
    }
    return writer;
}

FlashWriteThrough::FlashWriteThrough(Touchpad& touchpad, std::vector<Places> places)
    : m_touchpad(touchpad), m_places(std::move(places)) {}

// The listeners hold a raw pointer to this object, so they are removed here; the touchpad must
// still be alive.
FlashWriteThrough::~FlashWriteThrough() {
    for (std::size_t i = 0; i < m_places.size(); ++i)
        m_touchpad.Core(i).SetFlashListener(nullptr);
}

// The listener passes only a place, so the core must hold the new bytes before it calls. Each byte
// takes two hex digits: offset 16 with length 2 rewrites the four characters from firmware + 32.
bool FlashWriteThrough::Write(std::size_t device, FlashPart part, std::size_t offset,
                              std::size_t length) {
    const Places& places = m_places[device];
    const TouchpadCore& core = m_touchpad.Core(device);
    switch (part) {
        case FlashPart::LockState:
            Put(places.lock, core.Unlocked() ? "1" : "0");
            break;
        case FlashPart::Firmware:
            Put(places.firmware + 2 * offset, HexOf(core.Firmware().data() + offset, length));
            break;
        case FlashPart::Config:
            Put(places.config + 2 * offset, HexOf(core.Config().data() + offset, length));
            break;
    }
    return m_ok;
}

void FlashWriteThrough::Put(std::size_t position, const std::string& text) {
    if (!m_ok)
        return;
    // Flushed at once: what the device has written must be in the file
    // before the next register access, whenever the process is stopped.
    m_file.seekp(static_cast<std::streamoff>(position));
    m_file.write(text.data(), static_cast<std::streamsize>(text.size()));
    m_file.flush();
    m_ok = static_cast<bool>(m_file);
}

}  // namespace sim
