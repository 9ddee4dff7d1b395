// What the transport fuzz targets share: the input as a stream of answers, a
// virtual clock in the default platform (so a 5-second wait costs nothing),
// a small emulated touchpad and an image that fits it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Lib/KorTypes.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/engine/ReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/TouchpadParams.h"

namespace fuzz {

// The fuzzer's bytes, taken from the front as a device's answers.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_position >= m_size; }
    // The next byte, or 0 when none is left.
    std::uint8_t Byte() { return Empty() ? 0 : m_data[m_position++]; }
    // Copies up to `length` bytes; gives the number copied.
    std::size_t Bytes(std::uint8_t* out, std::size_t length);

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Installs a fresh virtual clock as the default platform's for one input.
class VirtualTime {
public:
    VirtualTime();
    ~VirtualTime();
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;
    platform::VirtualClock& Clock() { return m_clock; }

private:
    platform::VirtualClock m_clock;
    platform::Clock* m_saved;
};

// With KORVANTEL_FUZZ_VERBOSE set, prints how far an input got (for checking
// that a seed reaches what it is meant to).
void Report(const char* step, DWORD result);

// A small touchpad every transport can reflash.
sim::TouchpadParams SmallTouchpad();
// A valid plain image for `params` with the given build ID.
std::vector<BYTE> ImageFor(const sim::TouchpadParams& params, std::uint32_t buildId,
                           const char* protocol = "I2C");

// One input's run: virtual time, the input as answers, a small touchpad.
struct FuzzRun {
    FuzzRun(const std::uint8_t* data, std::size_t size)
        : input(data, size), params(SmallTouchpad()), touchpad(params, time.Clock()) {}
    VirtualTime time;
    FuzzInput input;
    const sim::TouchpadParams params;
    sim::Touchpad touchpad;
};

// What a stand-in for a transport's face needs: the emulated face for real
// answers, the input for made-up ones, and the clock that transfers cost.
template <typename Face>
struct Wiring {
    Face& face;
    FuzzInput& input;
    platform::VirtualClock& clock;
};

// Connects the device and, when that works, reflashes a fitting image.
void ConnectAndReflash(CReflashDevice& device, const sim::TouchpadParams& params,
                       const char* protocol);

}  // namespace fuzz
