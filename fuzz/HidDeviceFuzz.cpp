// The HID reflash device with arbitrary input reports as the touchpad's
// replies. Each read takes one byte from the input: below 0x80 the emulated
// touchpad answers for real (so the run gets deep), 0xFF times out, anything
// else is followed by a length and that many bytes of a made-up report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzDevice.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"

namespace {

using HidWiring = fuzz::Wiring<sim::HidFace>;

class FuzzPort : public platform::HidPort {
public:
    explicit FuzzPort(HidWiring wiring)
        : m_face(wiring.face), m_input(wiring.input), m_clock(wiring.clock) {}
    bool GetAttributes(platform::HidAttributes& attributes) override {
        return m_face.GetAttributes(attributes);
    }
    bool GetCaps(platform::HidCaps& caps) override { return m_face.GetCaps(caps); }
    platform::HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t timeoutMs) override {
        const std::uint8_t mode = m_input.Byte();
        if (m_input.Empty() || mode == 0xFF) {
            m_clock.AdvanceMilliseconds(timeoutMs);
            return {platform::HidTransferStatus::TimedOut, 0, 0};
        }
        if (mode < 0x80)
            return m_face.ReadReport(buffer, length, timeoutMs);
        std::memset(buffer, 0, length);
        const std::size_t wanted = m_input.Byte();
        const std::size_t got = m_input.Bytes(buffer, wanted < length ? wanted : length);
        m_clock.AdvanceMicroseconds(100);
        return {platform::HidTransferStatus::Completed,
                static_cast<std::uint32_t>(got > 0 ? length : 0), 0};
    }
    platform::HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) override {
        return m_face.WriteReport(buffer, length, timeoutMs);
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return m_face.SetFeature(buffer, length);
    }

private:
    sim::HidFace& m_face;
    fuzz::FuzzInput& m_input;
    platform::VirtualClock& m_clock;
};

class FuzzHost : public platform::HidHost {
public:
    explicit FuzzHost(HidWiring wiring) : m_wiring(wiring) {}
    bool EnumerateDevices(std::vector<std::string>& paths) override {
        paths = {"fuzz:touchpad"};
        return true;
    }
    std::unique_ptr<platform::HidPort> Open(const std::string&) override {
        return std::make_unique<FuzzPort>(m_wiring);
    }

private:
    HidWiring m_wiring;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzRun run(data, size);
    sim::HidFace face(run.touchpad, run.time.Clock());
    FuzzHost host({face, run.input, run.time.Clock()});
    CHIDReflashDevice device(TRUE, &host);
    fuzz::ConnectAndReflash(device, run.params, "I2C");
    return 0;
}
