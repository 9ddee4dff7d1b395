/*
 * Opens a path for reading and keeps the descriptor only if fstat shows a regular file; otherwise
 * m_failure holds the reason and the descriptor is closed. ReadSome reads from the kept
 * descriptor, and the destructor closes it.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

RegularFile::RegularFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_failure = FileReadResult::Refused(FileReadStatus::kCannotOpen, errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        m_failure = FileReadResult::Refused(FileReadStatus::kCannotOpen, errno);
    } else if (!S_ISREG(info.st_mode)) {
        m_failure = FileReadResult::Refused(FileReadStatus::kNotRegularFile,
                                            S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    } else {
        m_fd = fd;
        m_size = static_cast<std::uint64_t>(info.st_size);
        // Refused also builds the success state: kOk, error 0 and the size seen at opening, which
        // does not follow later growth.
        m_failure = FileReadResult::Refused(FileReadStatus::kOk, 0, m_size);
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

long RegularFile::ReadSome(std::uint8_t* into, std::size_t count) {
    ssize_t n = 0;
    // A read interrupted by a signal before any byte came is tried again; 0 means end of file, and
    // a negative result leaves its reason in errno.
    do {
        n = ::read(m_fd, into, count);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

// The C library has its texts in one language only.
std::string SystemErrorText(const FileReadResult& result, std::uint16_t /*language*/) {
    return std::strerror(result.error);
}

}  // namespace platform
