#include "PosixProcess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {

class FileLockMutex : public NamedMutex {
public:
    explicit FileLockMutex(int fd) : m_fd(fd) {}
    ~FileLockMutex() override { ::close(m_fd); }  // closing drops the lock

private:
    int m_fd;
};

bool WritableFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK) == 0;
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

}  // namespace

PosixProcess::PosixProcess(std::string lockFolder) : m_lockFolder(std::move(lockFolder)) {
    if (m_lockFolder.empty())
        m_lockFolder = WritableFolder("/run/lock") ? "/run/lock" : TempFolder();
}

std::string PosixProcess::LockFilePath(std::string_view name) const {
    std::string file = "korvantel-";
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '{' ||
                           c == '}';
        file.push_back(plain ? c : '_');
    }
    return m_lockFolder + "/" + file + ".lock";
}

std::unique_ptr<NamedMutex> PosixProcess::CreateNamedMutex(std::string_view name,
                                                           bool& alreadyExists) {
    alreadyExists = false;
    const std::string path = LockFilePath(name);
    // O_NOFOLLOW: the lock folder is shared, a planted link must not redirect us.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        alreadyExists = (errno == EWOULDBLOCK);
        // Like a mutex opened by a second process: the handle exists, ownership is elsewhere.
        return std::make_unique<FileLockMutex>(fd);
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
