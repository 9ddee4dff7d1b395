// The firmware image reader of the reflash device: loading and verifying a
// file, checking one device's sub-image against its flash, and logging where
// an image came from.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "Lib/Trace.h"
#include "platform/Environment.h"
#include "platform/FileTimes.h"
#include "platform/RegularFile.h"
#include "platform/TextConvert.h"
#include "platform/Utf8Path.h"
#include "reflash/engine/ReflashDevice.h"
#include "reflash/image/ImageChecksum.h"
#include "reflash/image/ImageFormat.h"
#include "reflash/image/ImageLayout.h"

using namespace imageformat;

namespace {

// Seconds from 1601 (the file-time epoch) to 1970.
constexpr std::int64_t kFileTimeEpochOffset = 11'644'473'600LL;

struct UtcParts {
    int year, month, day, hour, minute, second;
};

UtcParts ToUtc(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_days days{floor<std::chrono::days>(sys_seconds{std::chrono::seconds{seconds}})};
    const year_month_day ymd{days};
    const std::int64_t inDay =
        seconds - duration_cast<std::chrono::seconds>(days.time_since_epoch()).count();
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(inDay / 3600),
            static_cast<int>(inDay / 60 % 60),
            static_cast<int>(inDay % 60)};
}

bool ReadWholeFile(const char* path, std::unique_ptr<BYTE[]>& buffer, DWORD& size,
                   TraceScope& scope) {
    // A Windows-style path (as a catalogue or command line may give) opens too.
    platform::FileReadResult file =
        platform::ReadRegularFile(platform::NativePath(path), kMaxImageFileSize);
    if (!file.Ok()) {
        TRACE_MSG(scope, TRACE_LOG, "Unable to open image file %s\n", path);
        TRACE_MSG(scope, TRACE_LOG, "  Reason: %s\n",
                  platform::DescribeFileReadFailure(file).c_str());
        return false;
    }
    TRACE_MSG(scope, TRACE_LOG, "Image file information:\n");
    // The bound keeps the size within 32 bits.
    size = static_cast<DWORD>(file.bytes.size());
    TRACE_MSG(scope, TRACE_LOG, "  Size: \t%lu\n", static_cast<unsigned long>(size));
    buffer = std::make_unique<BYTE[]>(size ? size : 1);
    if (size)
        std::memcpy(buffer.get(), file.bytes.data(), size);
    return true;
}

// A time as whole seconds since 1970 and as a file time (100 ns units since 1601).
struct FileTimeParts {
    std::int64_t seconds;
    std::uint64_t fileTime;
};

FileTimeParts SplitTime(std::int64_t nanoseconds) {
    const std::int64_t seconds =
        nanoseconds / 1'000'000'000 - (nanoseconds % 1'000'000'000 < 0 ? 1 : 0);
    const std::int64_t rest = nanoseconds - seconds * 1'000'000'000;
    return {seconds, static_cast<std::uint64_t>(seconds + kFileTimeEpochOffset) * 10'000'000ULL +
                         static_cast<std::uint64_t>(rest / 100)};
}

// The blocks of `blockSize` bytes that `size` bytes fill, the last one perhaps
// partly; none when the block size is 0.
std::uint64_t BlocksFilled(DWORD size, WORD blockSize) {
    return blockSize ? (static_cast<std::uint64_t>(size) + blockSize - 1) / blockSize : 0;
}

// True when an image area of `size` bytes fills exactly the device's blocks.
bool FillsBlocks(DWORD size, WORD blockSize, WORD blockCount) {
    return (size == 0 || blockSize != 0) && BlocksFilled(size, blockSize) == blockCount;
}

void TraceBlocks(DWORD size, WORD blockSize, WORD blockCount) {
    TRACE_LINE(TRACE_LOG, "  The device has %u blocks of %u bytes, the image fills %llu\n",
               static_cast<unsigned>(blockCount), static_cast<unsigned>(blockSize),
               static_cast<unsigned long long>(BlocksFilled(size, blockSize)));
}

}  // namespace

static_assert(kMaxContainerEntries <= CReflashDevice::kMaxImageDescriptors);

DWORD CReflashDevice::ReadFirmwareImgFromFile(const char* path, const BYTE* image, DWORD size) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ReadFirmwareImgFromFile");
    // Descriptors point into the buffer: none survive its replacement.
    m_dwImageDescriptorCount = 0;
    if (path) {
        m_pImageBuffer.reset();
        m_dwImageSize = 0;
        std::unique_ptr<BYTE[]> buffer;
        DWORD fileSize = 0;
        if (!ReadWholeFile(path, buffer, fileSize, scope))
            return 5;
        m_pImageBuffer = std::move(buffer);
        m_dwImageSize = fileSize;
    } else {
        m_pImageBuffer = std::make_unique<BYTE[]>(size ? size : 1);
        if (image && size)
            std::memcpy(m_pImageBuffer.get(), image, size);
        m_dwImageSize = image ? size : 0;
    }
    if (m_dwImageSize < kHeaderSize) {
        TRACE_MSG(scope, TRACE_LOG, "Firmware image file %s is missing header\n",
                  path ? path : "(null)");
        m_pImageBuffer.reset();
        m_dwImageSize = 0;
        return 6;
    }
    const BYTE* file = m_pImageBuffer.get();
    const std::uint32_t stored = ReadU32(file + kChecksumOffset);
    TRACE_LINE(TRACE_LOG, "  Checksum: \t0x%X\n", stored);
    const std::uint32_t computed = ImageFileChecksum(file, m_dwImageSize);
    if (stored != computed) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Firmware image checksum verification failed, saw 0x%08X, calculated 0x%08X\n",
                  stored, computed);
        return 6;
    }
    m_byFileImageVersion = file[kVersionOffset];
    // Every sub-image must lie inside the file before the first device is
    // touched: a fault found at the second device would leave the first half done.
    const ImageLayout layout = CheckImageLayout(file, m_dwImageSize);
    if (!layout.Ok()) {
        TRACE_MSG(scope, TRACE_LOG, "%s\n", layout.Describe().c_str());
        return 6;
    }
    for (std::uint32_t offset : layout.offsets) {
        ImageDescriptor& descriptor = m_imageDescriptors[m_dwImageDescriptorCount++];
        descriptor = ImageDescriptor{};
        descriptor.subImageOffset = offset;
    }
    return 0;
}

DWORD CReflashDevice::ReadFirmwareImageForDevice(RMIDeviceInfo& record,
                                                 ImageDescriptor& descriptor) {
    TRACE_SCOPE(scope, TRACE_LOG, "ReadFirmwareImageForDevice");
    TRACE_LINE(TRACE_LOG, "========== Image Details ==========\n");
    const DWORD base = descriptor.subImageOffset;
    if (!m_pImageBuffer || static_cast<std::uint64_t>(base) + kHeaderSize > m_dwImageSize)
        return 6;
    const BYTE* image = m_pImageBuffer.get() + base;
    descriptor.firmwareSize = ReadU32(image + kFirmwareSizeOffset);
    descriptor.configSize = ReadU32(image + kConfigSizeOffset);
    // Every block the device reports is written. An image that leaves whole
    // blocks of an area empty was not made for this device; padding them would
    // write what the image does not carry, for hours when a damaged device
    // reports a huge geometry. Only the last block may be partly filled.
    if (!FillsBlocks(descriptor.firmwareSize, record.firmwareBlockSize,
                     record.firmwareBlockCount)) {
        TRACE_LINE(TRACE_LOG,
                   "Firmware image size verfication failed, size in image %d did not match "
                   "device size %d\n",
                   static_cast<int>(descriptor.firmwareSize),
                   static_cast<int>(FirmwareAreaSize(record)));
        TraceBlocks(descriptor.firmwareSize, record.firmwareBlockSize, record.firmwareBlockCount);
        return 6;
    }
    if (!FillsBlocks(descriptor.configSize, record.configBlockSize, record.configBlockCount)) {
        TRACE_LINE(TRACE_LOG,
                   "Configuration size verfication failed, size in image %d did not match "
                   "device size %d\n",
                   static_cast<int>(descriptor.configSize),
                   static_cast<int>(ConfigAreaSize(record)));
        TraceBlocks(descriptor.configSize, record.configBlockSize, record.configBlockCount);
        return 6;
    }
    // Each block goes out in one register write (with its command, in a
    // combined write). A block longer than the transport carries would fail
    // after the erase, or go out cut short and seem written.
    const DWORD longestBlock = std::max(record.firmwareBlockSize, record.configBlockSize);
    const DWORD longestWrite = std::min<DWORD>(LongestRegisterWrite(), 0xFFFF);
    if (longestBlock + (m_bCombinedWrite ? 1u : 0u) > longestWrite) {
        TRACE_LINE(TRACE_LOG, "Blocks of %u bytes are too long for one transfer\n",
                   static_cast<unsigned>(longestBlock));
        TRACE_LINE(TRACE_LOG, "  This connection writes at most %u bytes at once%s\n",
                   static_cast<unsigned>(longestWrite),
                   m_bCombinedWrite ? ", a block with its command" : "");
        return 6;
    }
    TRACE_LINE(TRACE_LOG, "  FW size: \t0x%X\n", descriptor.firmwareSize);
    TRACE_LINE(TRACE_LOG, "  Config size: \t0x%X\n", descriptor.configSize);
    // The data must lie inside the file: a header may claim more than it carries.
    const std::uint64_t end = static_cast<std::uint64_t>(base) + kHeaderSize +
                              descriptor.firmwareSize + descriptor.configSize;
    if (end > m_dwImageSize) {
        TRACE_LINE(TRACE_LOG, "Image data ends at 0x%llX, past the end of the file (0x%X)\n",
                   static_cast<unsigned long long>(end), m_dwImageSize);
        return 6;
    }
    const BYTE version = image[kVersionOffset];
    if (version == 0) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Version 0 image files not support by this version of Flashmere which "
                  "supports\n");
        return 6;
    }
    char product[kProductIdLength + 1] = {};
    std::memcpy(product, image + kProductIdOffset, kProductIdLength);
    TRACE_LINE(TRACE_LOG, "  Version:   \t%d\n", version);
    TRACE_LINE(TRACE_LOG, "  Product ID:\t%s\n", product);
    TRACE_LINE(TRACE_LOG, "  Family:    \t$%02X\n", image[kFamilyOffset]);
    TRACE_LINE(TRACE_LOG, "  Revision:  \t$%02X\n", image[kRevisionOffset]);
    TRACE_LINE(TRACE_LOG, "===================================\n\n");
    const std::size_t p = ProtocolOffset(version);
    if (!ReadCommunicationDetails(image + p)) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Version %d image file error reading bootloader protocol configuration\n",
                  version);
        return 6;
    }
    if (!ReadCommunicationDetails(image + p + kProtocolConfigSize)) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Version %d image file error reading UI protocol configuration\n", version);
        return 6;
    }
    descriptor.imageVersion = version;
    descriptor.firmwareData = image + kHeaderSize;
    descriptor.configData = image + kHeaderSize + descriptor.firmwareSize;
    descriptor.lockdownData = image + p + 2 * kProtocolConfigSize;
    return 0;
}

void CReflashDevice::LogFileInfo(const WideString& path) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "LogFileInfo");
    const std::string native = platform::NativePath(kortext::Utf16ToUtf8(path));
    const std::optional<platform::FileTimes> times = platform::GetFileTimes(native);
    if (!times)
        return;
    const FileTimeParts created = SplitTime(times->created);
    const FileTimeParts modified = SplitTime(times->modified);
    const UtcParts c = ToUtc(created.seconds);
    const UtcParts m = ToUtc(modified.seconds);
    const std::string name = platform::Utf8FileName(native);
    TRACE_MSG(scope, TRACE_DETAIL, "File: %s\n", name.c_str());
    TRACE_MSG(scope, TRACE_DETAIL, "  Size: %8d\n", static_cast<int>(times->size & 0xFFFFFFFF));
    TRACE_MSG(scope, TRACE_DETAIL, "  Create: %02d/%02d/%04d  %02d:%02d:%02d [%08X:%08X]\n",
              c.month, c.day, c.year, c.hour, c.minute, c.second,
              static_cast<unsigned>(created.fileTime >> 32),
              static_cast<unsigned>(created.fileTime & 0xFFFFFFFF));
    TRACE_MSG(scope, TRACE_DETAIL, "  Modify: %02d/%02d/%04d  %02d:%02d:%02d \n", m.month, m.day,
              m.year, m.hour, m.minute, m.second);
}

void CReflashDevice::LogImageInfo(const WideString& name, DWORD size, const WideString& date) {
    TRACE_LINE(TRACE_LOG, "File: %s\n", kortext::Utf16ToUtf8(name).c_str());
    TRACE_LINE(TRACE_LOG, "  Size: %8lu\n", static_cast<unsigned long>(size));
    TRACE_LINE(TRACE_LOG, "  Date: %s\n\n", kortext::Utf16ToUtf8(date).c_str());
}
