// Holds SIGINT, SIGTERM and SIGHUP: while held, a handler only notes the first
// signal and wakes a watcher thread, which tells the user once (the notice);
// when the hold ends, the noted signal is raised again with its default
// action, so the program ends as the signal asked and its exit status shows it.
// SIGPIPE is ignored meanwhile: a console that went away must not end it either.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

    // The signal noted during the current hold, 0 when none.
    static int Pending();

private:
    void Watch();
    void WaitForNotice();

    std::function<void()> m_notice;
    std::function<void()> m_beforeEnd;
    int m_wake[2] = {-1, -1};
    std::thread m_watcher;
    std::mutex m_mutex;
    std::condition_variable m_noticeGiven;
    bool m_noticeDone = false;
    int m_depth = 0;
    struct sigaction m_previous[3] = {};
    struct sigaction m_previousPipe = {};
    sigset_t m_previousMask{};
};

}  // namespace platform
