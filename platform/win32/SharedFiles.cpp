#include "platform/SharedFiles.h"

#include <windows.h>
// windows.h first: the runtime's handle bridge needs its types.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/RotateNames.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

bool IsReparsePoint(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The runtime's error number for the system's last error, so that callers
// describe a failure the same way on both systems.
int ErrnoOfLastError() {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

std::string DescribeLastError() {
    const int error = ErrnoOfLastError();
    return error == EIO ? "error " + std::to_string(::GetLastError()) : std::strerror(error);
}

std::FILE* FailWith(int error) {
    errno = error;
    return nullptr;
}

}  // namespace

bool CreateSharedFolder(const std::string& path, std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (path.empty())
        return refuse("has no name");
    const std::wstring folder = Wide(path);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return refuse("cannot be made: " + DescribeLastError());
    // A junction or link planted there must not redirect the log.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refuse("cannot be reached: " + DescribeLastError());
    if (IsReparsePoint(attributes))
        return refuse("is a symbolic link or junction, which the log is never written through");
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse("is not a folder");
    return true;
}

std::FILE* OpenRegularFileForWriting(const std::string& path) {
    const std::wstring name = Wide(path);
    // An existing file is replaced, never truncated: another name (a hard link)
    // may share its contents. A link or a folder at the name is not ours.
    const DWORD existing = ::GetFileAttributesW(name.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (IsReparsePoint(existing))
            return FailWith(EEXIST);
        if (existing & FILE_ATTRIBUTE_DIRECTORY)
            return FailWith(EISDIR);
        if (!::DeleteFileW(name.c_str()))
            return FailWith(ErrnoOfLastError());
    }
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FailWith(ErrnoOfLastError());
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return FailWith(EINVAL);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "w");
    if (!file)
        ::_close(fd);  // closes the handle too
    return file;
}

std::FILE* OpenRegularFileForAppending(const std::string& path) {
    const std::wstring name = Wide(path);
    const HANDLE handle =
        ::CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return FailWith(ErrnoOfLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        IsReparsePoint(info.dwFileAttributes) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1) {
        ::CloseHandle(handle);
        return FailWith(EPERM);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "a");
    if (!file)
        ::_close(fd);  // closes the handle too
    return file;
}

namespace {

// Moves one kept file a place down: a link goes, a folder stays (the name
// stays taken), and a file that cannot be moved (held open, a folder in its
// way) stays too.
std::string MoveAside(const std::string& from, const std::string& to, bool replace) {
    const std::wstring source = Wide(from);
    const DWORD attributes = ::GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (IsReparsePoint(attributes)) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            ::RemoveDirectoryW(source.c_str());
        else
            ::DeleteFileW(source.c_str());
        return {};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return LastName(from) + " is a folder, not a log; it is left as it is";
    if (::MoveFileExW(source.c_str(), Wide(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return {};
    return LastName(from) + " could not be moved to " + LastName(to) + " (" + DescribeLastError() +
           "); it is kept as it is";
}

}  // namespace

std::vector<std::string> RotateFiles(const std::string& path, int keep) {
    return RotateNames(path, keep, MoveAside);
}

}  // namespace platform
