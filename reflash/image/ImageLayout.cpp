/*
 * Walks the header fields of an image file and proves that each part they point to ends within the
 * file, stopping at the first fault. A plain image is treated as a single sub-image at offset 0,
 * while a container has its entry table checked first and then the sub-image behind each entry.
 * The result carries either the accepted offsets or the fault with the numbers that Describe turns
 * into a log line.
 */
#include "reflash/image/ImageLayout.h"

#include <cerrno>
#include <cstdio>

#include "platform/RegularFile.h"
#include "reflash/image/ImageFormat.h"

namespace imageformat {

namespace {

// Drops the offsets accepted before the fault, so a caller cannot use part of a container. The
// copy keeps entryCount and fileSize, which the message needs.
ImageLayout Fault(ImageLayout layout, LayoutFault fault, std::uint32_t entry, std::uint64_t end) {
    layout.fault = fault;
    layout.entry = entry;
    layout.end = end;
    layout.offsets.clear();
    return layout;
}

// Checks the sub-image at `base`; the version is checked only inside a
// container, where a plain image's own check would come too late.
LayoutFault CheckSubImage(const BYTE* file, std::uint64_t size, std::uint64_t base,
                          bool inContainer, std::uint64_t& end) {
    // Set before the test so that a fault reports where the header would have ended; the fields
    // below may be read only once it passes.
    end = base + kHeaderSize;
    if (end > size)
        return LayoutFault::kHeaderOutsideFile;
    const BYTE* image = file + base;
    if (inContainer && image[kVersionOffset] == 0)
        return LayoutFault::kVersionZero;
    // Summed in 64 bits, since two large 32-bit sizes could wrap and seem to fit. At base 0,
    // firmware 0x1000 and configuration 0x200 end at 0x1300.
    end += static_cast<std::uint64_t>(ReadU32(image + kFirmwareSizeOffset)) +
           ReadU32(image + kConfigSizeOffset);
    return end > size ? LayoutFault::kDataOutsideFile : LayoutFault::kNone;
}

}  // namespace

std::string ImageFileSizeRefusal(std::uint64_t size) {
    if (size <= kMaxImageFileSize)
        return {};
    return platform::DescribeFileReadFailure(
        platform::FileReadResult::Refused(platform::FileReadStatus::kTooLarge, EFBIG, size));
}

ImageLayout CheckImageLayout(const BYTE* file, std::uint64_t size) {
    ImageLayout layout;
    layout.fileSize = size;
    std::uint64_t end = 0;
    if (file[kVersionOffset] != kContainerMark) {
        const LayoutFault fault = CheckSubImage(file, size, 0, false, end);
        if (fault != LayoutFault::kNone)
            return Fault(layout, fault, 0, end);
        layout.offsets.push_back(0);
        return layout;
    }
    // In a container the word at 0x0C is the entry count; in a plain image the same word is the
    // configuration size.
    layout.entryCount = ReadU32(file + kEntryCountOffset);
    if (layout.entryCount > kMaxContainerEntries)
        return Fault(layout, LayoutFault::kTooManyEntries, 0, 0);
    // The header's 256 bytes hold only two entries (160 + 2 * 48); ten end at 640. The table must
    // therefore be checked before the loop reads it.
    end =
        kContainerTableOffset + static_cast<std::uint64_t>(layout.entryCount) * kContainerEntrySize;
    if (end > size)
        return Fault(layout, LayoutFault::kTableOutsideFile, 0, end);
    for (std::uint32_t i = 0; i < layout.entryCount; ++i) {
        const std::uint32_t offset = ReadU32(file + kContainerTableOffset +
                                             kContainerEntrySize * i + kContainerEntryOffsetField);
        const LayoutFault fault = CheckSubImage(file, size, offset, true, end);
        if (fault != LayoutFault::kNone)
            return Fault(layout, fault, i, end);
        layout.offsets.push_back(offset);
    }
    return layout;
}

std::string ImageLayout::Describe() const {
    const std::string image = "Image " + std::to_string(entry);
    switch (fault) {
        case LayoutFault::kNone:
            return "image layout is sound";
        case LayoutFault::kTooManyEntries:
            return "Image container holds " + std::to_string(entryCount) + " entries, at most " +
                   std::to_string(kMaxContainerEntries) + " fit";
        case LayoutFault::kTableOutsideFile:
            return PastTheEnd("Image container table of " + std::to_string(entryCount) +
                              " entries ends");
        case LayoutFault::kHeaderOutsideFile:
            return PastTheEnd(image + " header ends");
        case LayoutFault::kVersionZero:
            return image + " has image version 0";
        case LayoutFault::kDataOutsideFile:
            return PastTheEnd(image + " firmware and configuration end");
    }
    return {};
}

std::string ImageLayout::PastTheEnd(const std::string& what) const {
    // Two numbers of 16 hex digits need 70 bytes here with the terminator, so the text is not cut.
    char where[96];
    std::snprintf(where, sizeof where, " at 0x%llX, past the end of the file (0x%llX)",
                  static_cast<unsigned long long>(end), static_cast<unsigned long long>(fileSize));
    return what + where;
}

}  // namespace imageformat
