/*
 * Lays out firmware image files in memory: a zeroed buffer is sized first, then the header fields,
 * firmware and configuration are copied into place. Build and BuildContainer share WriteHeader,
 * which takes the offset its image starts at, so a sub-image is laid out like a plain file. The
 * checksum goes in last because it is computed from the finished bytes. The size functions repeat
 * the same sums without building, so a change of layout must reach them too.
 */
#include "reflash/image/ImageBuilder.h"

#include <algorithm>

#include "reflash/image/ImageChecksum.h"
#include "reflash/image/ImageFormat.h"

using namespace imageformat;

namespace {

// Copies at most room bytes. Shorter text keeps the buffer's zeros as padding, and text that fills
// the room has no terminator.
void PutText(std::vector<BYTE>& out, std::size_t at, const std::string& text, std::size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room),
                out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Grows nothing: out must already reach from base over the header, firmware and configuration.
void ImageBuilder::WriteHeader(std::vector<BYTE>& out, std::size_t base,
                               const ImageSpec& imageSpec) {
    BYTE* h = out.data() + base;
    h[kVersionOffset] = imageSpec.version;
    WriteU32(h + kFirmwareSizeOffset, static_cast<std::uint32_t>(imageSpec.firmware.size()));
    WriteU32(h + kConfigSizeOffset, static_cast<std::uint32_t>(imageSpec.config.size()));
    PutText(out, base + kProductIdOffset, imageSpec.productId, kProductIdLength);
    h[kFamilyOffset] = imageSpec.family;
    h[kRevisionOffset] = imageSpec.revision;
    // The version decides where the two protocol names start. The lockdown bytes follow them and
    // are cut at the header's end, so they cannot run into the firmware.
    const std::size_t p = ProtocolOffset(imageSpec.version);
    PutText(out, base + p, imageSpec.bootloaderProtocol, kProtocolConfigSize);
    PutText(out, base + p + kProtocolConfigSize, imageSpec.uiProtocol, kProtocolConfigSize);
    const std::size_t lockdownAt = p + 2 * kProtocolConfigSize;
    std::copy_n(imageSpec.lockdown.begin(),
                std::min(imageSpec.lockdown.size(), kHeaderSize - lockdownAt),
                out.begin() + static_cast<std::ptrdiff_t>(base + lockdownAt));
    std::copy(imageSpec.firmware.begin(), imageSpec.firmware.end(),
              out.begin() + static_cast<std::ptrdiff_t>(base + kHeaderSize));
    std::copy(
        imageSpec.config.begin(), imageSpec.config.end(),
        out.begin() + static_cast<std::ptrdiff_t>(base + kHeaderSize + imageSpec.firmware.size()));
}

std::vector<BYTE> ImageBuilder::Build(const ImageSpec& imageSpec) {
    std::vector<BYTE> out(kHeaderSize + imageSpec.firmware.size() + imageSpec.config.size(), 0);
    WriteHeader(out, 0, imageSpec);
    SetChecksum(out);
    return out;
}

std::vector<BYTE> ImageBuilder::BuildContainer(const std::vector<ImageSpec>& specs,
                                               const std::string& productId) {
    const std::size_t count = std::min<std::size_t>(specs.size(), 10);
    // The first sub-image starts behind the table, but never inside the space of a full header.
    std::size_t offset = std::max(kHeaderSize, kContainerTableOffset + count * kContainerEntrySize);
    std::vector<BYTE> out(offset, 0);
    out[kVersionOffset] = kContainerMark;
    WriteU32(out.data() + kEntryCountOffset, static_cast<std::uint32_t>(count));
    PutText(out, kProductIdOffset, productId, kProductIdLength);
    for (std::size_t i = 0; i < count; ++i) {
        const ImageSpec& imageSpec = specs[i];
        const std::size_t size = kHeaderSize + imageSpec.firmware.size() + imageSpec.config.size();
        WriteU32(out.data() + kContainerTableOffset + kContainerEntrySize * i +
                     kContainerEntryOffsetField,
                 static_cast<std::uint32_t>(offset));
        // Growing can move the buffer, so WriteHeader gets the vector and an offset instead of a
        // pointer kept from an earlier round.
        out.resize(offset + size, 0);
        WriteHeader(out, offset, imageSpec);
        offset += size;
    }
    SetChecksum(out);
    return out;
}

std::string ImageBuilder::FieldRefusal(const ImageSpec& imageSpec) {
    const struct {
        const char* name;
        const std::string& text;
        std::size_t room;
    } fields[] = {
        {"product ID", imageSpec.productId, kProductIdLength},
        {"bootloader protocol", imageSpec.bootloaderProtocol, kProtocolConfigSize},
        {"UI protocol", imageSpec.uiProtocol, kProtocolConfigSize},
    };
    for (const auto& field : fields) {
        // Lengths are in bytes and an exact fit passes: a product ID of 10 is accepted, one of 11
        // refused. Only the first text that does not fit is reported.
        if (field.text.size() > field.room)
            return std::string("the ") + field.name + " " + field.text + " has " +
                   std::to_string(field.text.size()) + " characters, an image holds " +
                   std::to_string(field.room);
    }
    return {};
}

std::uint64_t ImageBuilder::FileSize(std::uint64_t firmwareSize, std::uint64_t configSize) {
    return kHeaderSize + firmwareSize + configSize;
}

std::uint64_t ImageBuilder::ContainerFileSize(const std::vector<std::uint64_t>& imageSizes) {
    const std::size_t count = std::min<std::size_t>(imageSizes.size(), 10);
    std::uint64_t size = std::max(kHeaderSize, kContainerTableOffset + count * kContainerEntrySize);
    // These sizes already include each sub-image's own header, so only the container's front part
    // is added to them.
    for (std::size_t i = 0; i < count; ++i)
        size += imageSizes[i];
    return size;
}

void ImageBuilder::SetChecksum(std::vector<BYTE>& file) {
    // A file too short for the four checksum bytes is left as it is.
    if (file.size() < 4)
        return;
    WriteU32(file.data(), ImageFileChecksum(file.data(), file.size()));
}
