// Where the parts of an image file lie, checked against the file's size before
// anything of it is used: the container table and, for every sub-image, its
// header, firmware and configuration. A file that passes can be flashed device
// after device without running off its end half-way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Lib/KorTypes.h"

namespace imageformat {

// Sub-images a container may hold: one per device of a reflash.
constexpr std::uint32_t kMaxContainerEntries = 10;

// The largest image file that is read at all. Firmware and configuration are
// block size x block count of a device, with 16-bit counts and, on these
// touchpads, blocks of at most 32 bytes: ten sub-images of that stay below
// 41 MiB. The bound keeps a huge or endless file from being read into memory;
// no size in the format can describe more than 4 GiB anyway.
constexpr std::uint64_t kMaxImageFileSize = 64ULL * 1024 * 1024;

// Why an image file of `size` bytes is refused unread, in the words of the
// reader's log ("too large (N bytes)"); empty when its size is allowed. The
// reader, the catalogue and the image tool all hold a file to this bound.
std::string ImageFileSizeRefusal(std::uint64_t size);

enum class LayoutFault {
    kNone,
    kTooManyEntries,     // the container claims more sub-images than a reflash takes
    kTableOutsideFile,   // the entry table runs past the end of the file
    kHeaderOutsideFile,  // a sub-image's header runs past the end
    kVersionZero,        // a sub-image of a container has image version 0
    kDataOutsideFile,    // firmware and configuration run past the end
};

struct ImageLayout {
    LayoutFault fault = LayoutFault::kNone;
    std::uint32_t entryCount = 0;  // the container's declared count
    std::uint32_t entry = 0;       // the entry at fault
    std::uint64_t end = 0;         // where the faulty part ends
    std::uint64_t fileSize = 0;
    // The sub-image offsets in order (one, 0, for a plain image); empty on a fault.
    std::vector<std::uint32_t> offsets;

    bool Ok() const { return fault == LayoutFault::kNone; }
    // What is wrong, as one line without a line break.
    std::string Describe() const;

private:
    std::string PastTheEnd(const std::string& what) const;
};

// Checks a file whose header and checksum were already accepted (at least the
// header's size).
ImageLayout CheckImageLayout(const BYTE* file, std::uint64_t size);

}  // namespace imageformat
