// A record lock (fcntl), not flock: the system tells a newcomer which process
// holds it, so no process number is kept in the file where it could go stale.
#include "platform/posix/wayland/LensHandover.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace platform {

namespace {

struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

bool TryLock(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// The process that holds the lock; 0 when none does or it cannot be told
// (a holder in another PID namespace is shown as 0).
pid_t Holder(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return 0;
    return lock.l_pid > 0 ? lock.l_pid : 0;
}

}  // namespace

std::string LensHandover::LockPath(const std::string& folder, const std::string& display) {
    std::string name = display.empty() ? "wayland-0" : display;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return folder + "/KorMagn-" + name + ".lock";
}

std::unique_ptr<LensHandover> LensHandover::Take(const std::string& path,
                                                 std::chrono::milliseconds wait,
                                                 std::string& detail) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        detail = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<LensHandover> handover(new LensHandover(fd));
    // Each holder is ended once: another newcomer may take the lock first,
    // and is then the copy to end.
    pid_t ended = 0;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (TryLock(fd))
            return handover;
        if (const pid_t holder = Holder(fd); holder != 0 && holder != ended) {
            ::kill(holder, SIGTERM);
            ended = holder;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    detail = "the magnifier already running did not end";
    return nullptr;
}

LensHandover::~LensHandover() {
    ::close(m_fd);
}

}  // namespace platform
