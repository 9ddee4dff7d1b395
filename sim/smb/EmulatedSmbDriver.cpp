/*
 * Wraps the SMB face of a touchpad so that closing a channel saves the touchpad. Open takes a
 * channel from the face and puts it inside a Channel that forwards transfers and writes the state
 * back on destruction.
 */
#include "sim/smb/EmulatedSmbDriver.h"

namespace sim {

// Writes the touchpad back to its file when the driver is closed.
class EmulatedSmbDriver::Channel : public platform::SmbChannel {
public:
    Channel(EmulatedTouchpad& touchpad, std::unique_ptr<platform::SmbChannel> inner)
        : m_touchpad(touchpad), m_inner(std::move(inner)) {}
    ~Channel() override {
        // The face's channel closes before the save, which frees the face for another Open.
        m_inner.reset();
        m_touchpad.Save();
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool Transfer(platform::SmbRequest& request) override { return m_inner->Transfer(request); }

private:
    EmulatedTouchpad& m_touchpad;
    std::unique_ptr<platform::SmbChannel> m_inner;
};

EmulatedSmbDriver::EmulatedSmbDriver(std::shared_ptr<EmulatedTouchpad> touchpad)
    : m_touchpad(std::move(touchpad)) {
    // Otherwise m_face stays null, which makes Open fail.
    if (m_touchpad && m_touchpad->Ok())
        m_face = std::make_unique<SmbFace>(m_touchpad->Device());
}

std::unique_ptr<platform::SmbChannel> EmulatedSmbDriver::Open() {
    if (!m_face)
        return nullptr;
    std::unique_ptr<platform::SmbChannel> inner = m_face->Open();
    if (!inner)
        return nullptr;
    // The channel holds a plain reference, so the touchpad must outlive it.
    return std::make_unique<Channel>(*m_touchpad, std::move(inner));
}

std::unique_ptr<platform::SmbDriver> CreateEmulatedSmbDriver(const std::string& path,
                                                             platform::Clock& clock) {
    return std::make_unique<EmulatedSmbDriver>(std::make_shared<EmulatedTouchpad>(path, clock));
}

}  // namespace sim
