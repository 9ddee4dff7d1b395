// The checksum of a firmware image file: a Fletcher-32 over 16-bit
// little-endian words, seeded with 0xFFFF in both sums.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Lib/KorTypes.h"

// `words` points at 2 * count bytes, read as little-endian words.
std::uint32_t ImageChecksum(const BYTE* words, std::size_t count);

// The checksum a file of `size` bytes must carry at offset 0: it covers the
// words from offset 4, ((size - 4) mod 65536) / 2 of them, so a file longer
// than 65,539 bytes is covered only in part and an odd last byte never is.
std::uint32_t ImageFileChecksum(const BYTE* file, std::size_t size);
// How many words ImageFileChecksum covers.
std::size_t ImageChecksumWordCount(std::size_t size);
