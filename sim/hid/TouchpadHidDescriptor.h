// The emulated touchpad's HID report descriptor: a mouse-compatible pointer
// collection and the vendor collection carrying the register reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

extern const std::uint8_t kTouchpadHidDescriptor[];
extern const std::size_t kTouchpadHidDescriptorSize;

}  // namespace sim
