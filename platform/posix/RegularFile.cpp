#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

FileReadResult Refusal(FileReadStatus status, int error, std::uint64_t size = 0) {
    FileReadResult result;
    result.status = status;
    result.error = error;
    result.size = size;
    return result;
}

ssize_t ReadSome(int fd, std::uint8_t* into, std::size_t count) {
    ssize_t n = 0;
    do {
        n = ::read(fd, into, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_failure = Refusal(FileReadStatus::kCannotOpen, errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        m_failure = Refusal(FileReadStatus::kCannotOpen, errno);
    } else if (!S_ISREG(info.st_mode)) {
        m_failure =
            Refusal(FileReadStatus::kNotRegularFile, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    } else {
        m_fd = fd;
        m_size = static_cast<std::uint64_t>(info.st_size);
        m_failure = Refusal(FileReadStatus::kOk, 0, m_size);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return;
    }
    ::close(fd);
}

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

FileReadResult RegularFile::ReadAll(std::uint64_t maxBytes) {
    if (m_fd < 0)
        return m_failure;
    if (m_size > maxBytes)
        return Refusal(FileReadStatus::kTooLarge, EFBIG, m_size);
    FileReadResult result;
    result.size = m_size;
    result.bytes.resize(static_cast<std::size_t>(m_size));
    std::size_t done = 0;
    while (done < result.bytes.size()) {
        const ssize_t n = ReadSome(m_fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n <= 0)
            return Refusal(FileReadStatus::kReadFailed, n < 0 ? errno : EIO, m_size);
        done += static_cast<std::size_t>(n);
    }
    // A file that grows while it is read is not the file that was measured.
    std::uint8_t extra = 0;
    if (ReadSome(m_fd, &extra, 1) != 0)
        return Refusal(FileReadStatus::kReadFailed, EIO, m_size);
    result.status = FileReadStatus::kOk;
    return result;
}

}  // namespace platform
