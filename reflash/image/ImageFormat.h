// The layout of a firmware image file: header offsets, the version-dependent
// protocol and lockdown area, and the container table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Lib/KorTypes.h"

namespace imageformat {

constexpr std::size_t kHeaderSize = 0x100;
constexpr std::size_t kChecksumOffset = 0x00;
constexpr std::size_t kVersionOffset = 0x07;
constexpr std::size_t kFirmwareSizeOffset = 0x08;
constexpr std::size_t kConfigSizeOffset = 0x0C;
constexpr std::size_t kEntryCountOffset = 0x0C;
constexpr std::size_t kProductIdOffset = 0x10;
constexpr std::size_t kProductIdLength = 10;
constexpr std::size_t kFamilyOffset = 0x1E;
constexpr std::size_t kRevisionOffset = 0x1F;
constexpr std::size_t kProtocolConfigSize = 16;
constexpr std::size_t kLockdownBlockSize = 16;
constexpr BYTE kContainerMark = 0xF0;
constexpr std::size_t kContainerTableOffset = 0xA0;
constexpr std::size_t kContainerEntrySize = 48;
constexpr std::size_t kContainerEntryOffsetField = 0x10;

// Where the bootloader protocol configuration starts (the UI protocol follows
// 16 bytes later, the lockdown data 32 bytes later), by image version.
constexpr std::size_t ProtocolOffset(unsigned version) {
    return version <= 2 ? 0xB0 : version <= 4 ? 0xA0 : 0x90;
}
// Lockdown data blocks of 16 bytes carried by an image of this version.
constexpr unsigned LockdownBlocks(unsigned version) {
    return version <= 2 ? 3 : version <= 4 ? 4 : 5;
}

inline std::uint32_t ReadU32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void WriteU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace imageformat
