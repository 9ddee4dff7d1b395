#include "platform/posix/PosixInterruptGate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

namespace {

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kWakeSignal = 1;
constexpr char kWakeQuit = 0;
// A notice that hangs (a console that blocks) must not keep the program alive.
constexpr auto kNoticeLimit = std::chrono::seconds(5);

// Written by the handler, so plain async-signal-safe types only.
volatile sig_atomic_t s_pending = 0;
volatile sig_atomic_t s_wakeFd = -1;

extern "C" void NoteHeldSignal(int signo) {
    const int savedErrno = errno;
    if (s_pending == 0) {
        s_pending = signo;
        const char wake = kWakeSignal;
        [[maybe_unused]] const ssize_t written = ::write(s_wakeFd, &wake, 1);
    }
    errno = savedErrno;
}

sigset_t HeldSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : kHeldSignals)
        sigaddset(&set, signo);
    return set;
}

}  // namespace

PosixInterruptGate::PosixInterruptGate(std::function<void()> notice,
                                       std::function<void()> beforeEnd)
    : m_notice(std::move(notice)), m_beforeEnd(std::move(beforeEnd)) {
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    s_wakeFd = m_wake[1];
    if (m_wake[0] >= 0)
        m_watcher = std::thread([this] { Watch(); });
}

PosixInterruptGate::~PosixInterruptGate() {
    if (m_watcher.joinable()) {
        const char quit = kWakeQuit;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &quit, 1);
        m_watcher.join();
    }
    s_wakeFd = -1;
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

int PosixInterruptGate::Pending() {
    return s_pending;
}

void PosixInterruptGate::Watch() {
    // The signals go to this thread rather than to the one writing the flash,
    // whose device calls would otherwise be interrupted.
    const sigset_t held = HeldSet();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    for (;;) {
        char wake = kWakeQuit;
        const ssize_t got = ::read(m_wake[0], &wake, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || wake == kWakeQuit)
            return;
        if (m_notice)
            m_notice();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_noticeDone = true;
        }
        m_noticeGiven.notify_all();
    }
}

void PosixInterruptGate::Hold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth++ > 0)
        return;
    s_pending = 0;
    m_noticeDone = false;
    struct sigaction action {};
    action.sa_handler = NoteHeldSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(kHeldSignals[i], &action, &m_previous[i]);
    // A console that went away (a pipe whose reader ended with the same Ctrl-C)
    // must not end the program mid-write either: its writes just fail.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &m_previousPipe);
    // Keep the holding thread's own calls free of interruptions.
    const sigset_t held = HeldSet();
    pthread_sigmask(SIG_BLOCK, &held, &m_previousMask);
}

void PosixInterruptGate::WaitForNotice() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_noticeGiven.wait_for(lock, kNoticeLimit, [this] { return m_noticeDone; });
}

void PosixInterruptGate::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || --m_depth > 0)
            return;
        for (int i = 0; i < 3; ++i)
            sigaction(kHeldSignals[i], &m_previous[i], nullptr);
        sigaction(SIGPIPE, &m_previousPipe, nullptr);
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    }
    const int signo = s_pending;
    if (signo == 0)
        return;
    // The user was told the program would end after the reflash: it does now.
    if (m_watcher.joinable())
        WaitForNotice();
    if (m_beforeEnd)
        m_beforeEnd();
    ::signal(signo, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signo);
}

}  // namespace platform
