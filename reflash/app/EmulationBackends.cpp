/*
 * Builds emulated HID, SMBus and component backends over one emulated touchpad and puts them into
 * a platform. Open loads the HID setup and the driver's state file, and the constructor then
 * creates the faces on the driver's device, so a register written through one face is seen by the
 * others. Install comes after a successful Open, and SaveState passes the request on to the
 * driver.
 */
#include "reflash/app/EmulationBackends.h"

#include "platform/Platform.h"
#include "sim/Touchpad.h"
#include "sim/api/EmulatedComponentLoader.h"
#include "sim/api/EmulatedDriver.h"
#include "sim/hid/EmulatedHidHost.h"
#include "sim/hid/HidFaceSetup.h"
#include "sim/smb/SmbFace.h"

namespace {

// The session owns the touchpad; the HID host wants one of its own, so it gets
// this stand-in that passes every access on.
class SharedTouchpad : public sim::RegisterDevice {
public:
    explicit SharedTouchpad(sim::RegisterDevice& device) : m_device(device) {}

    bool ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        return m_device.ReadRegisters(address, data, length);
    }
    bool WriteRegisters(std::uint16_t address, const std::uint8_t* data,
                        std::size_t length) override {
        return m_device.WriteRegisters(address, data, length);
    }
    std::uint8_t CurrentPage() const override { return m_device.CurrentPage(); }
    bool WaitForAttention(std::uint32_t timeoutMs) override {
        return m_device.WaitForAttention(timeoutMs);
    }
    bool AttentionPending() const override { return m_device.AttentionPending(); }
    std::size_t SubDeviceCount() const override { return m_device.SubDeviceCount(); }

private:
    sim::RegisterDevice& m_device;
};

}  // namespace

std::unique_ptr<EmulationBackends> EmulationBackends::Open(const std::string& statePath,
                                                           std::string& error) {
    platform::Clock* clock = platform::DefaultPlatform().clock;
    if (!clock)
        return nullptr;
    sim::HidFaceSetup hid;
    // The HID setup is read first, so a faulty one ends the opening before the state file is
    // opened as a driver.
    error = sim::HidFaceSetup::Load(statePath, hid);
    if (!error.empty())
        return nullptr;
    auto driver = sim::EmulatedDriver::OpenStateFile(statePath, *clock, &error);
    if (!driver)
        return nullptr;
    std::unique_ptr<EmulationBackends> backends(new EmulationBackends(std::move(driver)));
    // The setup can be applied only now, as the face it changes is created by the constructor. A
    // refusal destroys the backends, driver included.
    if (!hid.ApplyTo(backends->m_hid->Face())) {
        error = sim::HidFaceSetup::PathFor(statePath) + ": the report descriptor is refused";
        return nullptr;
    }
    return backends;
}

EmulationBackends::EmulationBackends(std::shared_ptr<sim::EmulatedDriver> driver)
    : m_driver(std::move(driver)) {
    // The driver must be in place before this line, since both faces are built on its device. The
    // clock is dereferenced unchecked below because Open has already ruled out null.
    sim::Touchpad& touchpad = m_driver->Device();
    m_hid = std::make_unique<sim::EmulatedHidHost>(std::make_unique<SharedTouchpad>(touchpad),
                                                   *platform::DefaultPlatform().clock);
    m_smb = std::make_unique<sim::SmbFace>(touchpad);
    m_components = std::make_unique<sim::EmulatedComponentLoader>(m_driver);
}

EmulationBackends::~EmulationBackends() {
    // The faces go before the driver that writes the touchpad back.
    m_components.reset();
    m_smb.reset();
    m_hid.reset();
}

// The platform gets borrowed pointers, so this object must outlive their use through `target`.
void EmulationBackends::Install(platform::Platform& target) {
    target.hid = m_hid.get();
    target.smb = m_smb.get();
    target.components = m_components.get();
}

std::string EmulationBackends::ReadOnlyReason() const {
    const std::string why = m_driver->StateFileReadOnly();
    // An empty reason passes through without the prefix, so callers can test the result for
    // emptiness.
    return why.empty() ? why : "the emulated touchpad's state file " + why;
}

void EmulationBackends::SaveState() {
    m_driver->SaveState();
}
