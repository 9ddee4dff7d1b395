/*
 * Ties a touchpad to the shared driver built over it, and has that driver call back into the
 * session when its backdoor closes.
 */
#include "EmulationSession.h"

#include "platform/Platform.h"
#include "sim/Touchpad.h"

namespace sim {

std::unique_ptr<EmulationSession> EmulationSession::Open(const std::string& statePath) {
    platform::Clock* clock = platform::DefaultPlatform().clock;
    return clock ? Open(statePath, *clock) : nullptr;
}

std::unique_ptr<EmulationSession> EmulationSession::Open(const std::string& /*statePath*/,
                                                         platform::Clock& /*clock*/) {
    return nullptr;
}

EmulationSession::EmulationSession(std::string statePath, std::unique_ptr<Touchpad> touchpad)
    : m_statePath(std::move(statePath)),
      m_touchpad(std::move(touchpad)),
      m_driver(std::make_shared<EmulatedDriver>(*m_touchpad)) {
    // The handler holds a bare pointer to this session, which is why the destructor has to take it
    // away.
    m_driver->SetBackdoorClosedHandler([this] { Save(); });
}

EmulationSession::~EmulationSession() {
    Save();
    // Driver() hands out shared ownership, so the driver can outlive the session and must not keep
    // a handler that points at it.
    m_driver->SetBackdoorClosedHandler(nullptr);
}

Touchpad& EmulationSession::Device() {
    return *m_touchpad;
}

bool EmulationSession::Save() {
    return false;
}

}  // namespace sim
