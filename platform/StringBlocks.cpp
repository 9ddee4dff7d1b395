/*
 * Packs numbered UTF-16 strings into blocks and reads single strings back out. Encoding first
 * groups the strings by block number, then writes every slot of a block in index order. A block
 * has no offset table, so decoding hops from length to length until it reaches the wanted slot.
 * Both directions put the low byte first, whatever the host's byte order.
 */
#include "platform/StringBlocks.h"

namespace platform {

namespace {

void AppendUnit(std::vector<std::uint8_t>& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

char16_t UnitAt(std::span<const std::uint8_t> bytes, std::size_t unit) {
    return static_cast<char16_t>(bytes[2 * unit] | (bytes[2 * unit + 1] << 8));
}

}  // namespace

std::map<std::uint16_t, std::vector<std::uint8_t>> EncodeStringBlocks(
    const std::map<std::uint16_t, std::u16string>& strings) {
    std::map<std::uint16_t, std::map<unsigned, const std::u16string*>> byBlock;
    // Id 35 goes to block 35 / 16 + 1 = 3 at index 3. Only pointers are kept, valid while
    // `strings` lives.
    for (const auto& [id, text] : strings)
        byBlock[StringBlockNumber(id)][StringBlockIndex(id)] = &text;

    std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;
    for (const auto& [block, members] : byBlock) {
        std::vector<std::uint8_t>& out = blocks[block];
        for (unsigned index = 0; index < kStringsPerBlock; ++index) {
            const auto it = members.find(index);
            const std::u16string empty;
            const std::u16string& text = it == members.end() ? empty : *it->second;
            AppendUnit(out, static_cast<char16_t>(text.size()));
            for (char16_t unit : text)
                AppendUnit(out, unit);
        }
    }
    return blocks;
}

std::optional<std::u16string> DecodeBlockString(std::span<const std::uint8_t> block,
                                                unsigned index) {
    // Rounds down, so an odd last byte is ignored.
    const std::size_t units = block.size() / 2;
    std::size_t pos = 0;
    for (unsigned i = 0;; ++i) {
        if (pos >= units)
            return std::nullopt;
        const std::size_t length = UnitAt(block, pos++);
        // pos is at most units here, so the subtraction cannot wrap below zero.
        if (length > units - pos)
            return std::nullopt;
        if (i == index) {
            std::u16string text(length, u'\0');
            for (std::size_t k = 0; k < length; ++k)
                text[k] = UnitAt(block, pos + k);
            return text;
        }
        pos += length;
    }
}

}  // namespace platform
