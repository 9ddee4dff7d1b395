#include "platform/posix/PosixProcess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {

constexpr std::string_view kGlobalPrefix = "Global\\";
// Readable by every account: flock needs no more, and nobody can write it.
constexpr mode_t kLockFileMode = 0644;
constexpr int kOpenTries = 3;

class FileLockMutex : public NamedMutex {
public:
    explicit FileLockMutex(int fd) : m_fd(fd) {}
    ~FileLockMutex() override { ::close(m_fd); }  // closing drops the lock

private:
    int m_fd;
};

// The one folder of the machine-wide locks, for every account and every
// environment: a lock that moved with TMPDIR or with the account would let two
// copies write the same touchpad. The package makes it at boot (tmpfiles.d).
constexpr const char* kMachineLockFolder = "/run/lock/korvantel";
constexpr mode_t kMachineLockFolderMode = 01777;

// Root makes the folder where the package's boot-time entry has not, exactly
// as that entry would; any other account leaves a missing folder missing.
void MakeMachineLockFolder() {
    if (::geteuid() != 0)
        return;
    if (::mkdir(kMachineLockFolder, kMachineLockFolderMode) == 0)
        ::chmod(kMachineLockFolder, kMachineLockFolderMode);  // whatever the umask
}

// Tests point the machine-wide locks at a folder of their own, so that they
// and a real run never meet. Only in emulation: for real touchpads no setting
// can move the lock.
std::string MachineLockFolder() {
    const char* emulated = std::getenv("KORVANTEL_EMULATE");
    const char* own = std::getenv("KORVANTEL_LOCK_DIR");
    if (emulated && *emulated && own && *own)
        return own;
    return kMachineLockFolder;
}

bool WritableFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK) == 0;
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

// A folder where nobody but root and this account can remove or replace our
// lock file: owned by one of them, and sticky when others may write to it.
// Never through a link, which anyone could plant where the folder belongs.
bool SafeLockFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return false;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersWrite || (st.st_mode & S_ISVTX) != 0;
}

// A folder only this account can reach.
bool PrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Only a plain file under one name will do: a FIFO would block, a device could
// be anything, and a hard link could be someone else's file under our name.
int KeepIfPlainFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
        return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
}

// Opens the lock file, making it when it is missing; never through a link.
// An existing file is opened without O_CREAT, which the kernel refuses for
// another account's file in a sticky folder (protected_regular).
int OpenLockFile(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        if (fd >= 0)
            return KeepIfPlainFile(fd);
        if (errno != ENOENT)
            return -1;
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kLockFileMode);
        if (fd >= 0) {
            ::fchmod(fd, kLockFileMode);  // whatever the umask, every account may open it
            return KeepIfPlainFile(fd);
        }
        if (errno != EEXIST)
            return -1;
        // Made by someone else in between: open theirs.
    }
    return -1;
}

}  // namespace

PosixProcess::PosixProcess(std::string lockFolder, std::string sessionFolder)
    : m_lockFolder(std::move(lockFolder)), m_sessionFolder(std::move(sessionFolder)) {
    if (m_lockFolder.empty())
        m_lockFolder = MachineLockFolder();
}

std::string PosixProcess::SessionFolder() const {
    if (!m_sessionFolder.empty())
        return m_sessionFolder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && PrivateFolder(runtime))
        return runtime;
    const std::string usual = "/run/user/" + std::to_string(::geteuid());
    if (PrivateFolder(usual))
        return usual;
    // Without a runtime folder: one of our own, made private, in the temporary folder.
    const std::string own = TempFolder() + "/korvantel-" + std::to_string(::geteuid());
    ::mkdir(own.c_str(), 0700);
    return own;
}

std::string PosixProcess::LockFilePath(std::string_view name) const {
    const bool global = name.substr(0, kGlobalPrefix.size()) == kGlobalPrefix;
    std::string file = "korvantel-";
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '{' ||
                           c == '}';
        file.push_back(plain ? c : '_');
    }
    return (global ? m_lockFolder : SessionFolder()) + "/" + file + ".lock";
}

std::unique_ptr<NamedMutex> PosixProcess::CreateNamedMutex(std::string_view name,
                                                           bool& alreadyExists) {
    alreadyExists = false;
    const std::string path = LockFilePath(name);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const bool global = name.substr(0, kGlobalPrefix.size()) == kGlobalPrefix;
    if (global && folder == kMachineLockFolder)
        MakeMachineLockFolder();
    if (global ? !SafeLockFolder(folder) : !PrivateFolder(folder))
        return nullptr;
    const int fd = OpenLockFile(path);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(fd);
            return nullptr;
        }
        // Like a mutex opened by a second process: the handle exists, ownership is elsewhere.
        alreadyExists = true;
    }
    return std::make_unique<FileLockMutex>(fd);
}

std::uint32_t PosixProcess::ParentProcessId() {
    return static_cast<std::uint32_t>(::getppid());
}

std::string PosixProcess::CommonAppDataFolder() {
    const char* overridden = std::getenv("KORVANTEL_COMMON_APPDATA");
    if (overridden && *overridden)
        return overridden;
    if (WritableFolder("/var/log"))
        return "/var/log";
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state)
        return state;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : TempFolder().c_str()) + "/.local/state";
}

std::string PosixProcess::ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

bool PosixProcess::AttachParentConsole() {
    return ::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO);
}

}  // namespace platform
