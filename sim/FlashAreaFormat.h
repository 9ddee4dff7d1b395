// Where the emulated bootloader finds the check values of the two flash areas
// and the firmware's build ID. korimg writes them; the emulator checks them at
// every reset, so an image of random bytes is refused as a real bootloader
// refuses it.
//
// Firmware area (from its first byte, all numbers little-endian):
//   0..3   "KVFW"
//   4..7   L, the number of checked bytes that follow the check value
//   8..11  CRC-32 (zlib's) of bytes 12 .. 12+L-1
//   12..15 build ID (the firmware ID the device reports); L is at least 4
// Configuration area:
//   0..3   "KVCF"
//   4..7   L
//   8..11  CRC-32 of bytes 12 .. 12+L-1
// Bytes after 12+L are not checked, so an image shorter than the device's
// area (padded with 0xFF when written) is still valid.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::flashformat {

constexpr std::size_t kCheckedFrom = 12;
constexpr std::size_t kFirmwareHeaderSize = 16;
constexpr std::size_t kConfigHeaderSize = 12;

// Write the header into an area of `size` bytes whose contents (after the
// header) are already in place; L covers the rest of it. False when too small.
bool StampFirmware(std::uint8_t* area, std::size_t size, std::uint32_t buildId);
bool StampConfig(std::uint8_t* area, std::size_t size);

bool FirmwareValid(const std::uint8_t* area, std::size_t size);
bool ConfigValid(const std::uint8_t* area, std::size_t size);
// The build ID of a valid firmware area; 0 otherwise.
std::uint32_t FirmwareBuildId(const std::uint8_t* area, std::size_t size);

}  // namespace sim::flashformat
