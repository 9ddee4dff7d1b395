// Holds every signal whose default action ends the program (see HeldSignals):
// while held, a handler only notes the first signal and wakes a watcher
// thread, which tells the user once (the notice); when the hold ends, or the
// deferral around it (the outcome told), the noted signal is raised again
// with its default action, so the program ends as the signal asked and its
// exit status shows it. Meanwhile SIGPIPE is ignored, since a console that
// went away must not end the program either, and so are the terminal's stop
// signals (SIGTSTP, SIGTTIN, SIGTTOU): a stopped flash is a cut flash.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/InterruptGate.h"

namespace platform {

class PosixInterruptGate : public InterruptGate {
public:
    // `notice` runs on the watcher thread when the first signal of a hold came;
    // `beforeEnd` runs on the holding thread just before a held signal ends
    // the program.
    explicit PosixInterruptGate(std::function<void()> notice,
                                std::function<void()> beforeEnd = nullptr);
    ~PosixInterruptGate() override;
    PosixInterruptGate(const PosixInterruptGate&) = delete;
    PosixInterruptGate& operator=(const PosixInterruptGate&) = delete;

    void Hold() override;
    void Release() override;
    void Defer() override;
    void Resume() override;

    // The signal noted during the current hold, 0 when none.
    static int Pending();
    // Every signal a hold catches: each one a process can catch whose default
    // action ends it, except the faults of the program itself (SIGSEGV,
    // SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS), which mean a bug, and
    // SIGPIPE, which is ignored instead. Real-time signals included.
    static const std::vector<int>& HeldSignals();
    // The signals ignored while held.
    static const std::vector<int>& IgnoredSignals();

private:
    void Watch();
    void WaitForNotice();
    void Install();
    void Uninstall();
    void EndIfPending();

    std::function<void()> m_notice;
    std::function<void()> m_beforeEnd;
    int m_wake[2] = {-1, -1};
    std::thread m_watcher;
    std::mutex m_mutex;
    std::condition_variable m_noticeGiven;
    bool m_noticeDone = false;
    int m_depth = 0;
    int m_deferDepth = 0;
    // The handlers stay from the first hold of a deferral to its end.
    bool m_installed = false;
    struct sigaction m_previous[NSIG] = {};
    sigset_t m_previousMask{};
};

}  // namespace platform
