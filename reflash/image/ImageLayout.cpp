#include "ImageLayout.h"

#include <cstdio>

#include "ImageFormat.h"

namespace imageformat {

namespace {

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
    end = base + kHeaderSize;
    if (end > size)
        return LayoutFault::kHeaderOutsideFile;
    const BYTE* image = file + base;
    if (inContainer && image[kVersionOffset] == 0)
        return LayoutFault::kVersionZero;
    end += static_cast<std::uint64_t>(ReadU32(image + kFirmwareSizeOffset)) +
           ReadU32(image + kConfigSizeOffset);
    return end > size ? LayoutFault::kDataOutsideFile : LayoutFault::kNone;
}

}  // namespace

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
    layout.entryCount = ReadU32(file + kEntryCountOffset);
    if (layout.entryCount > kMaxContainerEntries)
        return Fault(layout, LayoutFault::kTooManyEntries, 0, 0);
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
    char text[192];
    const auto endValue = static_cast<unsigned long long>(end);
    const auto sizeValue = static_cast<unsigned long long>(fileSize);
    switch (fault) {
        case LayoutFault::kNone:
            return "image layout is sound";
        case LayoutFault::kTooManyEntries:
            std::snprintf(text, sizeof text, "Image container holds %u entries, at most %u fit",
                          entryCount, kMaxContainerEntries);
            break;
        case LayoutFault::kTableOutsideFile:
            std::snprintf(text, sizeof text,
                          "Image container table of %u entries ends at 0x%llX, past the end of the "
                          "file (0x%llX)",
                          entryCount, endValue, sizeValue);
            break;
        case LayoutFault::kHeaderOutsideFile:
            std::snprintf(text, sizeof text,
                          "Image %u header ends at 0x%llX, past the end of the file (0x%llX)",
                          entry, endValue, sizeValue);
            break;
        case LayoutFault::kVersionZero:
            std::snprintf(text, sizeof text, "Image %u has image version 0", entry);
            break;
        case LayoutFault::kDataOutsideFile:
            std::snprintf(text, sizeof text,
                          "Image %u firmware and configuration end at 0x%llX, past the end of the "
                          "file (0x%llX)",
                          entry, endValue, sizeValue);
            break;
    }
    return text;
}

}  // namespace imageformat
