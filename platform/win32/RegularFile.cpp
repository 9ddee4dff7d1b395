#include "platform/RegularFile.h"

#include <windows.h>
// windows.h first: the runtime's handle bridge needs its types.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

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
        m_failure = FileReadResult::Refused(FileReadStatus::kCannotOpen, ErrnoOf(::GetLastError()));
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
        // NUL, CON, a pipe: not files of bytes at rest.
        m_failure = FileReadResult::Refused(FileReadStatus::kNotRegularFile, EINVAL);
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        m_failure = FileReadResult::Refused(FileReadStatus::kNotRegularFile, EISDIR);
    } else {
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd >= 0) {
            m_fd = fd;
            m_size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            m_failure = FileReadResult::Refused(FileReadStatus::kOk, 0, m_size);
            return;
        }
        m_failure = FileReadResult::Refused(FileReadStatus::kCannotOpen, EMFILE);
    }
    ::CloseHandle(handle);
}

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::_close(m_fd);  // closes the handle too
}

long RegularFile::ReadSome(std::uint8_t* into, std::size_t count) {
    // The runtime reads at most an unsigned int's worth at once.
    const std::size_t chunk = std::min<std::size_t>(count, 1u << 30);
    return ::_read(m_fd, into, static_cast<unsigned>(chunk));
}

}  // namespace platform
