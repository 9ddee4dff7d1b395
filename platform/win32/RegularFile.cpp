#include "platform/RegularFile.h"

#include <windows.h>
// windows.h first: the runtime's handle bridge needs its types.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

FileReadResult Refusal(FileReadStatus status, int error, std::uint64_t size = 0) {
    FileReadResult result;
    result.status = status;
    result.error = error;
    result.size = size;
    return result;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
    // Backup semantics let a folder open too, so that it is refused as a folder
    // rather than as a file that cannot be opened.
    const HANDLE handle = ::CreateFileW(
        Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_failure = Refusal(FileReadStatus::kCannotOpen, ErrnoOf(::GetLastError()));
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
        // NUL, CON, a pipe: not files of bytes at rest.
        m_failure = Refusal(FileReadStatus::kNotRegularFile, EINVAL);
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        m_failure = Refusal(FileReadStatus::kNotRegularFile, EISDIR);
    } else {
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd >= 0) {
            m_fd = fd;
            m_size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            m_failure = Refusal(FileReadStatus::kOk, 0, m_size);
            return;
        }
        m_failure = Refusal(FileReadStatus::kCannotOpen, EMFILE);
    }
    ::CloseHandle(handle);
}

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::_close(m_fd);  // closes the handle too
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
        const std::size_t chunk = std::min<std::size_t>(result.bytes.size() - done, 1u << 30);
        const int n = ::_read(m_fd, result.bytes.data() + done, static_cast<unsigned>(chunk));
        if (n <= 0)
            return Refusal(FileReadStatus::kReadFailed, n < 0 ? errno : EIO, m_size);
        done += static_cast<std::size_t>(n);
    }
    // A file that grows while it is read is not the file that was measured.
    std::uint8_t extra = 0;
    if (::_read(m_fd, &extra, 1) != 0)
        return Refusal(FileReadStatus::kReadFailed, EIO, m_size);
    result.status = FileReadStatus::kOk;
    return result;
}

}  // namespace platform
