#include "platform/SharedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/RotateNames.h"

namespace platform {

bool CreateSharedFolder(const std::string& path, std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (path.empty())
        return refuse("has no name");
    if (::mkdir(path.c_str(), 0755) == 0) {
        // The umask must not keep other users from reading the log.
        ::chmod(path.c_str(), 0755);
    } else if (errno != EEXIST) {
        return refuse(std::string("cannot be made: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return refuse(std::string("cannot be reached: ") + std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return refuse("is a symbolic link, which the log is never written through");
    if (!S_ISDIR(info.st_mode))
        return refuse("is not a folder");
    return true;
}

std::FILE* OpenRegularFileForWriting(const std::string& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            errno = S_ISDIR(existing.st_mode) ? EISDIR : EEXIST;
            return nullptr;
        }
        if (::unlink(path.c_str()) != 0)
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

std::FILE* OpenRegularFileForAppending(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        errno = EPERM;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

namespace {

// Renames without replacing what is at `to`, where the system can tell.
int RenameKeeping(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: look first.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Moves one kept file a place down. What is not a regular file is not a file
// of ours: a link is removed, a folder stays (and the name stays taken). A
// file that cannot be moved stays too.
std::string MoveAside(const std::string& from, const std::string& to, bool replace) {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0)
        return {};
    if (S_ISDIR(info.st_mode))
        return LastName(from) + " is a folder, not a log; it is left as it is";
    if (!S_ISREG(info.st_mode)) {
        ::unlink(from.c_str());
        return {};
    }
    const int moved = replace ? ::rename(from.c_str(), to.c_str()) : RenameKeeping(from, to);
    if (moved == 0)
        return {};
    return LastName(from) + " could not be moved to " + LastName(to) + " (" + std::strerror(errno) +
           "); it is kept as it is";
}

}  // namespace

std::vector<std::string> RotateFiles(const std::string& path, int keep) {
    return RotateNames(path, keep, MoveAside);
}

}  // namespace platform
