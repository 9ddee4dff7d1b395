#include "platform/SharedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/RotateNames.h"

namespace platform {

bool CreateSharedFolder(const std::string& path) {
    if (path.empty())
        return false;
    if (::mkdir(path.c_str(), 0755) == 0) {
        // The umask must not keep other users from reading the log.
        ::chmod(path.c_str(), 0755);
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::FILE* OpenRegularFileForWriting(const std::string& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) || ::unlink(path.c_str()) != 0)
            return nullptr;
    }
    // O_EXCL: whatever appears at the name after it was freed is not ours to write.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    // The umask must not keep other users from reading the log.
    ::fchmod(fd, 0644);
    std::FILE* file = ::fdopen(fd, "w");
    if (!file)
        ::close(fd);
    return file;
}

namespace {

// Moves one kept file a place down. What is not a regular file is not a file
// of ours: it is removed (a folder stays, and the name stays taken).
void MoveAside(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return;
    if (!S_ISREG(info.st_mode) || ::rename(from.c_str(), to.c_str()) != 0)
        ::unlink(from.c_str());
}

}  // namespace

void RotateFiles(const std::string& path, int keep) {
    RotateNames(path, keep, MoveAside);
}

}  // namespace platform
