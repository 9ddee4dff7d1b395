#include "platform/RegularFile.h"

#include <windows.h>
// windows.h first: the runtime's handle bridge needs its types.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// The system's number for a failure the program found itself, so that the
// user reads the system's own words for it.
DWORD SystemErrorOf(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EISDIR:  // what the system says when a folder is opened as a file
            return ERROR_ACCESS_DENIED;
        case EINVAL:
            return ERROR_NOT_SUPPORTED;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case EMFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        default:
            return ERROR_READ_FAULT;
    }
}

// The system's messages end in a line break.
std::wstring_view WithoutLineEnd(std::wstring_view text) {
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    return text;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
    // Backup semantics let a folder open too, so that it is refused as a folder
    // rather than as a file that cannot be opened.
    const HANDLE handle = ::CreateFileW(
        Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        m_failure = FileReadResult::Refused(FileReadStatus::kCannotOpen, ErrnoOf(error));
        m_failure.systemError = error;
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

std::string SystemErrorText(const FileReadResult& result, std::uint16_t language) {
    const DWORD code = result.systemError != 0 ? result.systemError : SystemErrorOf(result.error);
    // The program's language first; the system's own choice where it has no
    // messages in that language (then the user's, then English).
    for (const DWORD tried : {static_cast<DWORD>(language), DWORD{0}}) {
        wchar_t* text = nullptr;
        const DWORD length =
            ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, tried, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        const std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(text, &::LocalFree);
        if (length != 0)
            return Narrow(WithoutLineEnd(std::wstring_view(text, length)));
    }
    // A system without a text for the number: the runtime's words for the failure.
    return std::strerror(result.error);
}

}  // namespace platform
