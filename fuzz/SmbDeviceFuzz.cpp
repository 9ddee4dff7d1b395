// The SMB reflash device with arbitrary driver answers. Each transfer takes
// one byte from the input: below 0x80 the emulated driver answers for real,
// 0xFF makes the call itself fail, anything else is followed by the status,
// count and data bytes of a made-up answer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzDevice.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/smb/SmbFace.h"

namespace {

class FuzzChannel : public platform::SmbChannel {
public:
    FuzzChannel(sim::SmbFace& face, fuzz::FuzzInput& input, platform::VirtualClock& clock)
        : m_face(face), m_input(input), m_clock(clock) {}
    bool Transfer(platform::SmbRequest& request) override {
        m_clock.AdvanceMicroseconds(100);
        const std::uint8_t mode = m_input.Byte();
        if (m_input.Empty() || mode == 0xFF)
            return false;
        if (mode < 0x80)
            return m_face.Answer(request);
        request.status = m_input.Byte();
        request.count = m_input.Byte();
        m_input.Bytes(request.data, sizeof request.data);
        return true;
    }

private:
    sim::SmbFace& m_face;
    fuzz::FuzzInput& m_input;
    platform::VirtualClock& m_clock;
};

class FuzzDriver : public platform::SmbDriver {
public:
    FuzzDriver(sim::SmbFace& face, fuzz::FuzzInput& input, platform::VirtualClock& clock)
        : m_face(face), m_input(input), m_clock(clock) {}
    std::unique_ptr<platform::SmbChannel> Open() override {
        return std::make_unique<FuzzChannel>(m_face, m_input, m_clock);
    }

private:
    sim::SmbFace& m_face;
    fuzz::FuzzInput& m_input;
    platform::VirtualClock& m_clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::VirtualTime time;
    fuzz::FuzzInput input(data, size);
    const sim::TouchpadParams params = fuzz::SmallTouchpad();
    sim::Touchpad touchpad(params, time.Clock());
    sim::SmbFace face(touchpad);
    FuzzDriver driver(face, input, time.Clock());
    CSMBReflashDevice device(sim::SmbFace::kDefaultBusAddress, 1, TRUE, &driver);
    fuzz::ConnectAndReflash(device, params, "SB2");
    return 0;
}
