#include "platform/posix/PosixInterruptGate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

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

// Signals whose default action does not end the process.
bool LeavesTheProcessAlive(int signo) {
    switch (signo) {
        case SIGCHLD:
        case SIGCONT:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGURG:
        case SIGWINCH:
            return true;
        default:
            return false;
    }
}

// Signals a hold leaves alone: those that cannot be caught, the faults of the
// program itself, and SIGPIPE, which is ignored instead.
bool LeftAlone(int signo) {
    switch (signo) {
        case SIGKILL:
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGTRAP:
        case SIGSYS:
        case SIGPIPE:
            return true;
        default:
            return false;
    }
}

std::vector<int> FindHeldSignals() {
    std::vector<int> held;
    for (int signo = 1; signo <= SIGRTMAX; ++signo) {
        // The C library keeps a few real-time signals for itself and refuses them.
        sigset_t probe;
        sigemptyset(&probe);
        if (sigaddset(&probe, signo) != 0)
            continue;
        if (signo > 31 && signo < SIGRTMIN)
            continue;
        if (!LeavesTheProcessAlive(signo) && !LeftAlone(signo))
            held.push_back(signo);
    }
    return held;
}

sigset_t HeldSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : PosixInterruptGate::HeldSignals())
        sigaddset(&set, signo);
    return set;
}

}  // namespace

const std::vector<int>& PosixInterruptGate::HeldSignals() {
    static const std::vector<int> held = FindHeldSignals();
    return held;
}

const std::vector<int>& PosixInterruptGate::IgnoredSignals() {
    static const std::vector<int> ignored = {SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};
    return ignored;
}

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

void PosixInterruptGate::Install() {
    s_pending = 0;
    m_noticeDone = false;
    struct sigaction note {};
    note.sa_handler = NoteHeldSignal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    for (int signo : HeldSignals()) {
        sigaction(signo, nullptr, &m_previous[signo]);
        // A signal ignored before (nohup) stays ignored: holding it would
        // make it end the program afterwards.
        if (m_previous[signo].sa_handler != SIG_IGN)
            sigaction(signo, &note, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signo : IgnoredSignals())
        sigaction(signo, &ignore, &m_previous[signo]);
    m_installed = true;
}

void PosixInterruptGate::Uninstall() {
    for (int signo : HeldSignals())
        sigaction(signo, &m_previous[signo], nullptr);
    for (int signo : IgnoredSignals())
        sigaction(signo, &m_previous[signo], nullptr);
    m_installed = false;
}

void PosixInterruptGate::Hold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth++ > 0)
        return;
    if (!m_installed)
        Install();
    // Keep the holding thread's own calls free of interruptions.
    const sigset_t held = HeldSet();
    pthread_sigmask(SIG_BLOCK, &held, &m_previousMask);
}

void PosixInterruptGate::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || --m_depth > 0)
            return;
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        // The outcome is still to be told: a signal keeps waiting for it.
        if (m_deferDepth > 0)
            return;
        Uninstall();
    }
    EndIfPending();
}

void PosixInterruptGate::Defer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_deferDepth;
}

void PosixInterruptGate::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deferDepth == 0 || --m_deferDepth > 0)
            return;
        // A hold that still runs carries the request out when it ends.
        if (m_depth > 0 || !m_installed)
            return;
        Uninstall();
    }
    EndIfPending();
}

void PosixInterruptGate::WaitForNotice() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_noticeGiven.wait_for(lock, kNoticeLimit, [this] { return m_noticeDone; });
}

void PosixInterruptGate::EndIfPending() {
    const int signo = s_pending;
    if (signo == 0)
        return;
    // The user was told the program would end after the reflash: it does now.
    if (m_watcher.joinable())
        WaitForNotice();
    if (m_beforeEnd)
        m_beforeEnd();
    // What was told must not stay in a buffer the signal throws away.
    std::fflush(nullptr);
    ::signal(signo, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signo);
}

}  // namespace platform
