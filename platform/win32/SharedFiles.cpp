#include "platform/SharedFiles.h"

#include <windows.h>
// windows.h first: the runtime's handle bridge needs its types.
#include <fcntl.h>
#include <io.h>

#include <string>

#include "platform/RotateNames.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

bool IsReparsePoint(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool CreateSharedFolder(const std::string& path) {
    if (path.empty())
        return false;
    const std::wstring folder = Wide(path);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // A junction or link planted there must not redirect the log.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsReparsePoint(attributes);
}

std::FILE* OpenRegularFileForWriting(const std::string& path) {
    const std::wstring name = Wide(path);
    // An existing file is replaced, never truncated: another name (a hard link)
    // may share its contents. A link or a folder at the name is not ours.
    const DWORD existing = ::GetFileAttributesW(name.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (IsReparsePoint(existing) || (existing & FILE_ATTRIBUTE_DIRECTORY) ||
            !::DeleteFileW(name.c_str()))
            return nullptr;
    }
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return nullptr;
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

namespace {

// Moves one kept file a place down; what is not a plain file of ours goes.
void MoveAside(const std::string& from, const std::string& to) {
    const std::wstring source = Wide(from);
    const DWORD attributes = ::GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if (IsReparsePoint(attributes) ||
        !::MoveFileExW(source.c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        ::DeleteFileW(source.c_str());
}

}  // namespace

void RotateFiles(const std::string& path, int keep) {
    RotateNames(path, keep, MoveAside);
}

}  // namespace platform
