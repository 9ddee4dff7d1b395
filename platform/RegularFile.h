// Reading a whole file that must be a regular file of a bounded size: a device,
// a FIFO or a folder named as a file is refused before anything is read, and a
// size is never cut to fewer bits than the file system reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileReadStatus {
    kOk,
    kCannotOpen,      // missing, no permission, ...
    kNotRegularFile,  // a folder, a device, a FIFO, a socket
    kTooLarge,        // above the caller's bound
    kReadFailed,      // an error, a short read or growth while reading
};

struct FileReadResult {
    FileReadStatus status = FileReadStatus::kCannotOpen;
    // The system's error number behind a failure (EISDIR for a folder, EINVAL for
    // any other kind of special file, EFBIG for a file above the bound).
    int error = 0;
    // The system's own number for the failure where it differs from `error`
    // (GetLastError's on Windows), else 0.
    std::uint32_t systemError = 0;
    // The size the file system reports, also when the file is refused as too large.
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;

    bool Ok() const { return status == FileReadStatus::kOk; }
    // A result without bytes.
    static FileReadResult Refused(FileReadStatus status, int error, std::uint64_t size = 0);
};

// An open regular file. Opening never blocks, even on a FIFO; links are
// followed, and the file they reach must be regular.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool IsOpen() const { return m_fd >= 0; }
    // Why the file is not open (status and error), or its size when it is.
    const FileReadResult& Failure() const { return m_failure; }
    // Reads the whole file; one above `maxBytes` is refused unread.
    FileReadResult ReadAll(std::uint64_t maxBytes);

private:
    // Reads up to `count` bytes: the number read, 0 at the end, or -1 with errno set.
    long ReadSome(std::uint8_t* into, std::size_t count);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    FileReadResult m_failure;
};

inline FileReadResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    RegularFile file(path);
    return file.ReadAll(maxBytes);
}

// A short English description of a failure, for logs and tools.
std::string DescribeFileReadFailure(const FileReadResult& result);

// The system's own message for a failure, as the user is shown it: in
// `language` (a Windows language identifier, 0 for the user's own) where the
// system has its messages in that language.
std::string SystemErrorText(const FileReadResult& result, std::uint16_t language);

}  // namespace platform
