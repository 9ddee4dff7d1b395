#include "ImageBuilder.h"

#include <algorithm>

#include "ImageChecksum.h"
#include "ImageFormat.h"

using namespace imageformat;

namespace {

void PutText(std::vector<BYTE>& out, std::size_t at, const std::string& text, std::size_t room) {
    std::copy_n(text.begin(), std::min(text.size(), room),
                out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

void ImageBuilder::WriteHeader(std::vector<BYTE>& out, std::size_t base, const ImageSpec& spec) {
    BYTE* h = out.data() + base;
    h[kVersionOffset] = spec.version;
    WriteU32(h + kFirmwareSizeOffset, static_cast<std::uint32_t>(spec.firmware.size()));
    WriteU32(h + kConfigSizeOffset, static_cast<std::uint32_t>(spec.config.size()));
    PutText(out, base + kProductIdOffset, spec.productId, kProductIdLength);
    h[kFamilyOffset] = spec.family;
    h[kRevisionOffset] = spec.revision;
    const std::size_t p = ProtocolOffset(spec.version);
    PutText(out, base + p, spec.bootloaderProtocol, kProtocolConfigSize);
    PutText(out, base + p + kProtocolConfigSize, spec.uiProtocol, kProtocolConfigSize);
    const std::size_t lockdownAt = p + 2 * kProtocolConfigSize;
    std::copy_n(spec.lockdown.begin(), std::min(spec.lockdown.size(), kHeaderSize - lockdownAt),
                out.begin() + static_cast<std::ptrdiff_t>(base + lockdownAt));
    std::copy(spec.firmware.begin(), spec.firmware.end(),
              out.begin() + static_cast<std::ptrdiff_t>(base + kHeaderSize));
    std::copy(spec.config.begin(), spec.config.end(),
              out.begin() + static_cast<std::ptrdiff_t>(base + kHeaderSize + spec.firmware.size()));
}

std::vector<BYTE> ImageBuilder::Build(const ImageSpec& spec) {
    std::vector<BYTE> out(kHeaderSize + spec.firmware.size() + spec.config.size(), 0);
    WriteHeader(out, 0, spec);
    SetChecksum(out);
    return out;
}

std::vector<BYTE> ImageBuilder::BuildContainer(const std::vector<ImageSpec>& specs,
                                               const std::string& productId) {
    const std::size_t count = std::min<std::size_t>(specs.size(), 10);
    std::size_t offset = std::max(kHeaderSize, kContainerTableOffset + count * kContainerEntrySize);
    std::vector<BYTE> out(offset, 0);
    out[kVersionOffset] = kContainerMark;
    WriteU32(out.data() + kEntryCountOffset, static_cast<std::uint32_t>(count));
    PutText(out, kProductIdOffset, productId, kProductIdLength);
    for (std::size_t i = 0; i < count; ++i) {
        const ImageSpec& spec = specs[i];
        const std::size_t size = kHeaderSize + spec.firmware.size() + spec.config.size();
        WriteU32(out.data() + kContainerTableOffset + kContainerEntrySize * i +
                     kContainerEntryOffsetField,
                 static_cast<std::uint32_t>(offset));
        out.resize(offset + size, 0);
        WriteHeader(out, offset, spec);
        offset += size;
    }
    SetChecksum(out);
    return out;
}

void ImageBuilder::SetChecksum(std::vector<BYTE>& file) {
    if (file.size() < 4)
        return;
    WriteU32(file.data(), ImageFileChecksum(file.data(), file.size()));
}
