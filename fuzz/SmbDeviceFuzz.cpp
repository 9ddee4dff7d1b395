// The SMB reflash device with arbitrary driver answers. Each transfer takes
// one byte from the input: below 0x80 the emulated driver answers for real,
// 0xFF makes the call itself fail, anything else is followed by the status,
// count and data bytes of a made-up answer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzDevice.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/smb/SmbFace.h"

namespace {

using SmbWiring = fuzz::Wiring<sim::SmbFace>;

class FuzzChannel : public platform::SmbChannel {
public:
    explicit FuzzChannel(SmbWiring wiring)
        : m_face(wiring.face), m_input(wiring.input), m_clock(wiring.clock) {}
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
    explicit FuzzDriver(SmbWiring wiring) : m_wiring(wiring) {}
    std::unique_ptr<platform::SmbChannel> Open() override {
        return std::make_unique<FuzzChannel>(m_wiring);
    }

private:
    SmbWiring m_wiring;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzRun run(data, size);
    sim::SmbFace face(run.touchpad);
    FuzzDriver driver({face, run.input, run.time.Clock()});
    CSMBReflashDevice device(sim::SmbFace::kDefaultBusAddress, 1, TRUE, &driver);
    fuzz::ConnectAndReflash(device, run.params, "SB2");
    return 0;
}
