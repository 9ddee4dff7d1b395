/*
 * Joins a touchpad, its HID face and a host over that face into one object, and forwards the host
 * interface to the inner host.
 */
#include "sim/hid/EmulatedHidHost.h"

#include <utility>

#include "sim/hid/HidFaceSetup.h"

namespace sim {

// The face is built from *m_model and the host from m_face, so the members must stay declared in
// that order. m_state stays null here.
EmulatedHidHost::EmulatedHidHost(std::unique_ptr<RegisterDevice> touchpad, platform::Clock& clock)
    : m_model(std::move(touchpad)), m_face(*m_model, clock), m_host(m_face) {}

EmulatedHidHost::EmulatedHidHost(std::unique_ptr<EmulatedTouchpad> state, platform::Clock& clock)
    : m_state(std::move(state)), m_face(m_state->Device(), clock), m_host(m_face) {}

EmulatedHidHost::~EmulatedHidHost() = default;

bool EmulatedHidHost::EnumerateDevices(std::vector<std::string>& paths) {
    return m_host.EnumerateDevices(paths);
}

std::unique_ptr<platform::HidPort> EmulatedHidHost::Open(const std::string& path) {
    return m_host.Open(path);
}

std::unique_ptr<platform::HidHost> CreateEmulatedHidHost(const std::string& stateFile,
                                                         platform::Clock& clock,
                                                         std::string& error) {
    // The settings are loaded first, so a bad setup ends the call before the touchpad is opened.
    HidFaceSetup setup;
    error = HidFaceSetup::Load(stateFile, setup);
    if (!error.empty())
        return nullptr;
    auto state = std::make_unique<EmulatedTouchpad>(stateFile, clock);
    if (!state->Ok()) {
        error = state->Error();
        return nullptr;
    }
    auto host = std::make_unique<EmulatedHidHost>(std::move(state), clock);
    // state has been moved from by now, so the settings go in through the host. A refusal destroys
    // the host and the touchpad it owns.
    if (!setup.ApplyTo(host->Face())) {
        error = HidFaceSetup::PathFor(stateFile) + ": the report descriptor is refused";
        return nullptr;
    }
    return host;
}

}  // namespace sim
