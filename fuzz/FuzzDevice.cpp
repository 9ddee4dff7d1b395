/*
 * Builds the firmware image from the same parameters that shape the emulated touchpad, so its
 * firmware and config areas match the device's block counts. ConnectAndReflash drives a device
 * through connecting and then reflashing that image, while FuzzInput hands out the answers until
 * its bytes run out. VirtualTime swaps the clock pointer in the shared default platform, so its
 * lifetimes must nest, never interleave.
 */
#include "fuzz/FuzzDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"
#include "reflash/image/ImageBuilder.h"
#include "sim/FlashAreaFormat.h"

namespace fuzz {

std::size_t FuzzInput::Bytes(std::uint8_t* out, std::size_t length) {
    // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes, position 8 and
    // length 5, n is 2.
    const std::size_t n = std::min(length, m_size - std::min(m_position, m_size));
    if (n > 0)
        std::memcpy(out, m_data + m_position, n);
    m_position += n;
    return n;
}

// The old pointer is saved before the body replaces it, and the destructor puts it back before
// m_clock dies.
VirtualTime::VirtualTime() : m_saved(platform::DefaultPlatform().clock) {
    platform::DefaultPlatform().clock = &m_clock;
}

VirtualTime::~VirtualTime() {
    platform::DefaultPlatform().clock = m_saved;
}

void Report(const char* step, DWORD result) {
    if (std::getenv("KORVANTEL_FUZZ_VERBOSE"))
        std::fprintf(stderr, "  %s: %u\n", step, static_cast<unsigned>(result));
}

sim::TouchpadParams SmallTouchpad() {
    sim::TouchpadParams params;
    params.blockSize = 16;
    params.firmwareBlockCount = 4;
    params.configBlockCount = 1;
    params.layout = sim::F34Layout::Plain;
    params.bootloaderId[1] = '3';
    params.unlocked = true;
    params.timing.transferUs = 100;
    return params;
}

std::vector<BYTE> ImageFor(const sim::TouchpadParams& params, std::uint32_t buildId,
                           const char* protocol) {
    ImageSpec contents;
    contents.bootloaderProtocol = protocol;
    contents.uiProtocol = protocol;
    // Whole blocks only: SmallTouchpad gives 16 * 4 = 64 firmware bytes and 16 config bytes.
    contents.firmware.assign(static_cast<std::size_t>(params.blockSize) * params.firmwareBlockCount,
                             0x11);
    contents.config.assign(static_cast<std::size_t>(params.blockSize) * params.configBlockCount,
                           0x22);
    // Stamping writes into the filled buffers, so it must follow the fills and precede Build.
    sim::flashformat::StampFirmware(contents.firmware.data(), contents.firmware.size(), buildId);
    sim::flashformat::StampConfig(contents.config.data(), contents.config.size());
    contents.lockdown.assign(80, 0x5A);
    return ImageBuilder::Build(contents);
}

void ConnectAndReflash(CReflashDevice& device, const sim::TouchpadParams& params,
                       const char* protocol) {
    const DWORD connected = device.Connect();
    Report("connect", connected);
    if (connected != 0)
        return;
    const std::vector<BYTE> image = ImageFor(params, 2000, protocol);
    DWORD id = 0;
    Report("reflash", device.Reflash(u"", &id, image.data(), static_cast<DWORD>(image.size()),
                                     u"f.img", u"", FALSE));
}

}  // namespace fuzz
