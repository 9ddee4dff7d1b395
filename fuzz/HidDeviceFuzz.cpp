// The HID reflash device with arbitrary input reports as the touchpad's
// replies. Each read takes one byte from the input: below 0x80 the emulated
// touchpad answers for real (so the run gets deep), 0xFF times out, anything
// else is followed by a length and that many bytes of a made-up report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzDevice.h"
#include "platform/HidCollectionHost.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"

namespace {

using HidWiring = fuzz::Wiring<sim::HidFace>;

// The emulated touchpad as a raw device whose input stream the fuzzer writes;
// the collection host splits it as it splits a hidraw node, so the reports
// reach the reflash device through the same filter as real ones.
class FuzzRawDevice : public platform::HidRawDevice {
public:
    explicit FuzzRawDevice(HidWiring wiring)
        : m_face(wiring.face), m_input(wiring.input), m_clock(wiring.clock) {}
    bool GetAttributes(platform::HidAttributes& attributes) override {
        return m_face.GetAttributes(attributes);
    }
    bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
        return m_face.GetReportDescriptor(descriptor);
    }
    platform::HidTransfer ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) override {
        const std::uint8_t mode = m_input.Byte();
        if (m_input.Empty() || mode == 0xFF) {
            m_clock.AdvanceMilliseconds(timeoutMs);
            return {platform::HidTransferStatus::TimedOut, 0, 0};
        }
        if (mode < 0x80)
            return m_face.ReadInput(buffer, length, timeoutMs);
        std::memset(buffer, 0, length);
        const std::size_t wanted = m_input.Byte();
        const std::size_t got = m_input.Bytes(buffer, wanted < length ? wanted : length);
        m_clock.AdvanceMicroseconds(100);
        return {platform::HidTransferStatus::Completed, static_cast<std::uint32_t>(got), 0};
    }
    platform::HidTransfer WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) override {
        return m_face.WriteOutput(buffer, length, timeoutMs);
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return m_face.SetFeature(buffer, length);
    }
    std::int64_t NowMs() override { return m_face.NowMs(); }

private:
    sim::HidFace& m_face;
    fuzz::FuzzInput& m_input;
    platform::VirtualClock& m_clock;
};

class FuzzBus : public platform::HidRawBus {
public:
    explicit FuzzBus(HidWiring wiring) : m_wiring(wiring) {}
    bool EnumerateNodes(std::vector<std::string>& nodes) override {
        nodes = {"fuzz:touchpad"};
        return true;
    }
    std::unique_ptr<platform::HidRawDevice> OpenNode(const std::string&,
                                                     platform::DeviceAccessError&) override {
        return std::make_unique<FuzzRawDevice>(m_wiring);
    }

private:
    HidWiring m_wiring;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzRun run(data, size);
    sim::HidFace face(run.touchpad, run.time.Clock());
    platform::HidCollectionHost host(
        std::make_unique<FuzzBus>(HidWiring{face, run.input, run.time.Clock()}));
    CHIDReflashDevice device(TRUE, &host);
    fuzz::ConnectAndReflash(device, run.params, "I2C");
    return 0;
}
