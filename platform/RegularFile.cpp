// The parts of reading a regular file that every system shares.
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>

namespace platform {

FileReadResult FileReadResult::Refused(FileReadStatus status, int error, std::uint64_t size) {
    FileReadResult result;
    result.status = status;
    result.error = error;
    result.size = size;
    return result;
}

FileReadResult RegularFile::ReadAll(std::uint64_t maxBytes) {
    // A failed open is reported here from the stored result, so ReadRegularFile can call this
    // without asking IsOpen first.
    if (m_fd < 0)
        return m_failure;
    // Checked before the buffer is sized, so the bound also limits the allocation; a file of
    // exactly maxBytes passes.
    if (m_size > maxBytes)
        return FileReadResult::Refused(FileReadStatus::kTooLarge, EFBIG, m_size);
    FileReadResult result;
    result.size = m_size;
    result.bytes.resize(static_cast<std::size_t>(m_size));
    std::size_t done = 0;
    while (done < result.bytes.size()) {
        // A read may deliver less than asked: with 10 bytes measured and 4 read, the next call
        // asks for 6 at offset 4.
        const long n = ReadSome(result.bytes.data() + done, result.bytes.size() - done);
        // Zero here means the file ended before its measured size; that sets no errno, so EIO
        // stands in.
        if (n <= 0)
            return FileReadResult::Refused(FileReadStatus::kReadFailed, n < 0 ? errno : EIO,
                                           m_size);
        done += static_cast<std::size_t>(n);
    }
    // A file that grows while it is read is not the file that was measured.
    std::uint8_t extra = 0;
    if (ReadSome(&extra, 1) != 0)
        return FileReadResult::Refused(FileReadStatus::kReadFailed, EIO, m_size);
    // A new result starts as kCannotOpen, so success has to be set explicitly.
    result.status = FileReadStatus::kOk;
    return result;
}

std::string DescribeFileReadFailure(const FileReadResult& result) {
    switch (result.status) {
        case FileReadStatus::kOk:
            return "readable";
        case FileReadStatus::kNotRegularFile:
            return result.error == EISDIR ? "a folder, not a regular file" : "not a regular file";
        case FileReadStatus::kTooLarge:
            return "too large (" + std::to_string(result.size) + " bytes)";
        case FileReadStatus::kCannotOpen:
        case FileReadStatus::kReadFailed:
            break;
    }
    return std::strerror(result.error);
}

}  // namespace platform
