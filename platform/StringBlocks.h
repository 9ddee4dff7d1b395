// The string-table block form: string n lives in block n / 16 + 1 at index
// n % 16; a block holds 16 strings in order, each a little-endian 16-bit length
// in UTF-16 units followed by that many units, without terminator.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr unsigned kStringsPerBlock = 16;

inline constexpr std::uint16_t StringBlockNumber(std::uint16_t id) {
    return static_cast<std::uint16_t>(id / kStringsPerBlock + 1);
}
inline constexpr unsigned StringBlockIndex(std::uint16_t id) {
    return id % kStringsPerBlock;
}

// Builds every block that holds at least one of the strings; absent strings of
// such a block get length 0. Keys are block numbers.
std::map<std::uint16_t, std::vector<std::uint8_t>> EncodeStringBlocks(
    const std::map<std::uint16_t, std::u16string>& strings);

// String `index` of a block; none when the block ends before it.
std::optional<std::u16string> DecodeBlockString(std::span<const std::uint8_t> block,
                                                unsigned index);

}  // namespace platform
