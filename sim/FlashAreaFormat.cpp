/*
 * Writes and checks the headers of the two flash areas. Stamp and Valid do the work for both
 * kinds, which differ in magic and minimum size; the firmware functions also handle the build ID,
 * which lies inside the checked bytes.
 */
#include "sim/FlashAreaFormat.h"

#include <zlib.h>

#include <cstring>

namespace sim::flashformat {

namespace {

constexpr char kFirmwareMagic[4] = {'K', 'V', 'F', 'W'};
constexpr char kConfigMagic[4] = {'K', 'V', 'C', 'F'};

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The top byte is cast before its shift, since 0x80 or more moved up by 24 would reach the sign
// bit of int.
std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t Crc(const std::uint8_t* data, std::size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<std::uint32_t>(crc32_z(crc, data, length));
}

bool Stamp(std::uint8_t* area, std::size_t size, const char (&magic)[4], std::size_t minSize) {
    if (!area || size < minSize || size - kCheckedFrom > 0xFFFFFFFFu)
        return false;
    std::memcpy(area, magic, 4);
    const std::uint32_t length = static_cast<std::uint32_t>(size - kCheckedFrom);
    Put32(area + 4, length);
    Put32(area + 8, Crc(area + kCheckedFrom, length));
    return true;
}

bool Valid(const std::uint8_t* area, std::size_t size, const char (&magic)[4],
           std::size_t minSize) {
    if (!area || size < minSize || std::memcmp(area, magic, 4) != 0)
        return false;
    const std::uint32_t length = Get32(area + 4);
    // The stored length is bounded by the area before it is added or used for the CRC. Firmware
    // also needs its build ID covered: a length of 3 gives 12 + 3 = 15, below 16, and is refused.
    if (length > size - kCheckedFrom || kCheckedFrom + length < minSize)
        return false;
    return Get32(area + 8) == Crc(area + kCheckedFrom, length);
}

}  // namespace

bool StampFirmware(std::uint8_t* area, std::size_t size, std::uint32_t buildId) {
    if (!area || size < kFirmwareHeaderSize)
        return false;
    // Must come before Stamp, whose CRC covers these four bytes.
    Put32(area + kCheckedFrom, buildId);
    return Stamp(area, size, kFirmwareMagic, kFirmwareHeaderSize);
}

bool StampConfig(std::uint8_t* area, std::size_t size) {
    return Stamp(area, size, kConfigMagic, kConfigHeaderSize);
}

bool FirmwareValid(const std::uint8_t* area, std::size_t size) {
    return Valid(area, size, kFirmwareMagic, kFirmwareHeaderSize);
}

bool ConfigValid(const std::uint8_t* area, std::size_t size) {
    return Valid(area, size, kConfigMagic, kConfigHeaderSize);
}

std::uint32_t FirmwareBuildId(const std::uint8_t* area, std::size_t size) {
    return FirmwareValid(area, size) ? Get32(area + kCheckedFrom) : 0;
}

}  // namespace sim::flashformat
