// Real signals against the gate, each run in a child process of its own, since
// the gate's last word is to end the process as the signal asks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/PosixInterruptGate.h"

namespace {

// A child that ran changes either exitCode or signal. Both keep their defaults when the pipe could
// not be made.
struct ChildEnd {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    std::string said;   // what it wrote on its pipe
};

// Runs `body` in a child that reports on `report` and exits 0 when it returns.
ChildEnd RunChild(const std::function<void(int report)>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Signals that dump core end the child without leaving one behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::close(pipeEnds[0]);
        // Test assertions in the child would not reach the parent, so the body reports through the
        // pipe. The _exit after it skips the exit handlers and buffered output inherited from the
        // parent.
        body(pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildEnd end;
    char buffer[64];
    ssize_t got = 0;
    // Reading ends when the child's copy of the write end closes, which happens at the latest when
    // it dies. The parent had to close its own copy first, or this loop would never finish.
    // Waiting for the child before reading could block both once the pipe filled up.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        end.said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

void Say(int fd, const char* text) {
    // Written straight to the descriptor, without a buffer, so the text survives even if a signal
    // ends the process right after.
    [[maybe_unused]] const ssize_t written = ::write(fd, text, std::strlen(text));
}

// Polls for up to ten seconds, because a notice may come some time after kill returns. The count
// must equal `wanted`, so one that has already passed it counts as a failure.
bool WaitFor(const std::atomic<int>& value, int wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (value.load() != wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return value.load() == wanted;
}

class InterruptGateTest : public ::testing::TestWithParam<int> {};

// The signal waits for the hold to end, is told once however often it comes,
// and then ends the process as it asked.
TEST_P(InterruptGateTest, HeldSignalIsToldOnceAndEndsTheProcessWhenTheHoldEnds) {
    const int signo = GetParam();
    const ChildEnd end = RunChild([signo](int report) {
        std::atomic<int> notices{0};
        // The counter is declared before the gate, whose callback refers to it, so the gate is
        // destroyed first.
        platform::PosixInterruptGate gate([&] { ++notices; });
        {
            platform::InterruptHold hold(&gate);
            ::kill(::getpid(), signo);
            // Waiting for the notice makes sure that `signo` was taken before SIGTERM is sent. The
            // process must then end by `signo`, the first signal, and not by the later one.
            if (!WaitFor(notices, 1))
                Say(report, "no notice;");
            ::kill(::getpid(), SIGTERM);
            // Leaves time for a wrong second notice to arrive before the count is read.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Say(report, notices.load() == 1 ? "told once;" : "told again;");
            Say(report, "still alive;");
        }
        // Reached only if the end of the hold failed to end the process; the text would then spoil
        // the comparison below.
        Say(report, "survived the end of the hold;");
    });
    EXPECT_EQ(end.said, "told once;still alive;");
    EXPECT_EQ(end.signal, signo);
}

TEST_P(InterruptGateTest, OutsideAHoldTheSignalEndsTheProcessAtOnce) {
    const int signo = GetParam();
    const ChildEnd end = RunChild([signo](int report) {
        std::atomic<int> notices{0};
        // An empty hold comes first, so this also checks that the gate gives the signal its
        // default action back afterwards.
        platform::PosixInterruptGate gate([&] { ++notices; });
        { platform::InterruptHold hold(&gate); }
        ::kill(::getpid(), signo);
        // The signal should end the process before this sleep is over.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Say(report, "survived;");
    });
    EXPECT_EQ(end.said, "");
    EXPECT_EQ(end.signal, signo);
}

// A deferral around the hold: the hold's end carries out nothing, a second
// signal after it is held too, and the deferral's end ends the process.
TEST_P(InterruptGateTest, DeferredSignalEndsTheProcessOnlyWhenTheOutcomeIsTold) {
    const int signo = GetParam();
    const ChildEnd end = RunChild([signo](int report) {
        std::atomic<int> notices{0};
        platform::PosixInterruptGate gate([&] { ++notices; });
        {
            // Declared outside the hold's block, so it is destroyed after the hold and has the
            // last say on the pending signal.
            platform::DeferredInterrupts tellFirst(&gate);
            {
                platform::InterruptHold hold(&gate);
                ::kill(::getpid(), signo);
                WaitFor(notices, 1);
            }
            Say(report, "flash over;");
            ::kill(::getpid(), signo);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Gets through only if the second signal, sent after the hold ended, was kept back as
            // well.
            Say(report, "outcome told;");
        }
        Say(report, "survived the deferral;");
    });
    EXPECT_EQ(end.said, "flash over;outcome told;");
    EXPECT_EQ(end.signal, signo);
}

TEST_P(InterruptGateTest, DeferralWithoutAHoldLeavesTheSignalAlone) {
    const int signo = GetParam();
    const ChildEnd end = RunChild([signo](int report) {
        platform::PosixInterruptGate gate(nullptr);
        // With no hold ever begun the deferral must keep nothing back, so the signal ends the
        // process at once.
        platform::DeferredInterrupts tellFirst(&gate);
        ::kill(::getpid(), signo);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Say(report, "survived;");
    });
    EXPECT_EQ(end.said, "");
    EXPECT_EQ(end.signal, signo);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptGateTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGABRT, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                                           SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX),
                         [](const auto& info) {
                             // There is no abbreviation for real-time signals, so the result is
                             // null and the number serves instead, as in "RT34" for signal 34.
                             const char* name = ::sigabbrev_np(info.param);
                             return name ? std::string(name) : "RT" + std::to_string(info.param);
                         });

bool Has(const std::vector<int>& signals, int signo) {
    return std::find(signals.begin(), signals.end(), signo) != signals.end();
}

TEST(InterruptGateSetTest, HoldsWhatEndsTheProgramButNotItsOwnFaults) {
    const std::vector<int>& held = platform::PosixInterruptGate::HeldSignals();
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        EXPECT_TRUE(Has(held, signo)) << signo;
    // SIGKILL and SIGSTOP cannot be caught at all, and a fault such as SIGSEGV comes from the
    // running instruction, so putting it off would not let the program go on.
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGKILL, SIGSTOP, SIGPIPE,
                      SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU})
        EXPECT_FALSE(Has(held, signo)) << ::sigabbrev_np(signo);
    // Every other classic signal ends a program by default, so it is held.
    const std::vector<int> others = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT,   SIGUSR1,
                                     SIGUSR2, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
                                     SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR};
    for (int signo : others)
        EXPECT_TRUE(Has(held, signo)) << ::sigabbrev_np(signo);
    // With each expected signal found above, an equal count rules out extras and duplicates. If
    // the real-time range is 34 to 64, that is 15 + 31 = 46.
    EXPECT_EQ(held.size(), others.size() + static_cast<std::size_t>(SIGRTMAX - SIGRTMIN + 1));
}

TEST(InterruptGateQuietTest, StopsFromTheTerminalAreIgnoredOnlyWhileHeld) {
    const ChildEnd end = RunChild([](int report) {
        platform::PosixInterruptGate gate(nullptr);
        {
            // Were the stops not ignored, the child could halt here with its pipe still open and
            // the parent would go on waiting for it.
            platform::InterruptHold hold(&gate);
            for (int signo : {SIGTSTP, SIGTTIN, SIGTTOU})
                ::kill(::getpid(), signo);
            Say(report, "not stopped;");
            struct sigaction now {};
            // A null new action makes sigaction report the current one without changing it.
            sigaction(SIGTSTP, nullptr, &now);
            Say(report, now.sa_handler == SIG_IGN ? "ignored;" : "not ignored;");
        }
        struct sigaction after {};
        sigaction(SIGTSTP, nullptr, &after);
        Say(report, after.sa_handler == SIG_DFL ? "default again;" : "not default;");
    });
    EXPECT_EQ(end.said, "not stopped;ignored;default again;");
    EXPECT_EQ(end.exitCode, 0);
}

// Started under nohup, a hang-up must not end the program after the hold.
TEST(InterruptGateQuietTest, SignalIgnoredBeforeTheHoldStaysIgnored) {
    const ChildEnd end = RunChild([](int report) {
        ::signal(SIGHUP, SIG_IGN);
        // Made after SIGHUP was set to be ignored, so the hold meets that setting and has to leave
        // it in force when it ends.
        platform::PosixInterruptGate gate(nullptr);
        {
            platform::InterruptHold hold(&gate);
            ::kill(::getpid(), SIGHUP);
        }
        Say(report, "survived;");
    });
    EXPECT_EQ(end.said, "survived;");
    EXPECT_EQ(end.exitCode, 0);
}

TEST(InterruptGateQuietTest, HoldWithoutSignalEndsQuietlyAndNestedHoldsWaitForTheOutermost) {
    const ChildEnd end = RunChild([](int report) {
        std::atomic<int> notices{0};
        platform::PosixInterruptGate gate([&] { ++notices; });
        { platform::InterruptHold hold(&gate); }
        Say(report, "quiet;");
        // Lives until the lambda returns, so the SIGINT caught under the inner hold ends the
        // process after "inner ended;" and before RunChild's _exit(0).
        platform::InterruptHold outer(&gate);
        {
            platform::InterruptHold inner(&gate);
            ::kill(::getpid(), SIGINT);
            WaitFor(notices, 1);
        }
        Say(report, "inner ended;");
    });
    EXPECT_EQ(end.said, "quiet;inner ended;");
    EXPECT_EQ(end.signal, SIGINT);
}

TEST(InterruptGateQuietTest, ConsoleThatWentAwayDoesNotEndTheHold) {
    const ChildEnd end = RunChild([](int report) {
        platform::PosixInterruptGate gate(nullptr);
        platform::InterruptHold hold(&gate);
        int gone[2];
        if (::pipe(gone) != 0)
            return;
        ::close(gone[0]);
        // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default.
        // Getting EPIPE back shows that the hold keeps this from happening, so a lost console
        // turns into an ordinary write error.
        const bool failed = ::write(gone[1], "x", 1) < 0 && errno == EPIPE;
        Say(report, failed ? "write failed;" : "write did not fail;");
    });
    EXPECT_EQ(end.said, "write failed;");
    EXPECT_EQ(end.exitCode, 0);
}

}  // namespace
