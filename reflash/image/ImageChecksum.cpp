/*
 * Folds the file's words, from offset 4 on, into two running sums and packs them into one 32-bit
 * value.
 */
#include "reflash/image/ImageChecksum.h"

std::uint32_t ImageChecksum(const BYTE* words, std::size_t count) {
    std::uint32_t sum1 = 0xFFFF;
    std::uint32_t sum2 = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t w = words[2 * i] | (static_cast<std::uint32_t>(words[2 * i + 1]) << 8);
        sum1 += w;
        sum2 += sum1;
        // Folding the carry back each round keeps the sums from outgrowing 32 bits: 0x1FFFE
        // becomes 0xFFFE + 1 = 0xFFFF.
        sum1 = (sum1 & 0xFFFF) + (sum1 >> 16);
        sum2 = (sum2 & 0xFFFF) + (sum2 >> 16);
    }
    return (sum2 << 16) | sum1;
}

std::size_t ImageChecksumWordCount(std::size_t size) {
    // Without this, size 2 would wrap to 65,534 and count 32,767 words.
    if (size < 4)
        return 0;
    return static_cast<std::uint16_t>(size - 4) >> 1;
}

std::uint32_t ImageFileChecksum(const BYTE* file, std::size_t size) {
    return ImageChecksum(file + 4, ImageChecksumWordCount(size));
}
