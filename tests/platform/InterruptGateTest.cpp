// Real signals against the gate, each run in a child process of its own, since
// the gate's last word is to end the process as the signal asks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/posix/PosixInterruptGate.h"

namespace {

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
        ::close(pipeEnds[0]);
        body(pipeEnds[1]);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildEnd end;
    char buffer[64];
    ssize_t got = 0;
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
    [[maybe_unused]] const ssize_t written = ::write(fd, text, std::strlen(text));
}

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
        platform::PosixInterruptGate gate([&] { ++notices; });
        {
            platform::InterruptHold hold(&gate);
            ::kill(::getpid(), signo);
            if (!WaitFor(notices, 1))
                Say(report, "no notice;");
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Say(report, notices.load() == 1 ? "told once;" : "told again;");
            Say(report, "still alive;");
        }
        Say(report, "survived the end of the hold;");
    });
    EXPECT_EQ(end.said, "told once;still alive;");
    EXPECT_EQ(end.signal, signo);
}

TEST_P(InterruptGateTest, OutsideAHoldTheSignalEndsTheProcessAtOnce) {
    const int signo = GetParam();
    const ChildEnd end = RunChild([signo](int report) {
        std::atomic<int> notices{0};
        platform::PosixInterruptGate gate([&] { ++notices; });
        { platform::InterruptHold hold(&gate); }
        ::kill(::getpid(), signo);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        Say(report, "survived;");
    });
    EXPECT_EQ(end.said, "");
    EXPECT_EQ(end.signal, signo);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptGateTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

TEST(InterruptGateQuietTest, HoldWithoutSignalEndsQuietlyAndNestedHoldsWaitForTheOutermost) {
    const ChildEnd end = RunChild([](int report) {
        std::atomic<int> notices{0};
        platform::PosixInterruptGate gate([&] { ++notices; });
        { platform::InterruptHold hold(&gate); }
        Say(report, "quiet;");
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
        const bool failed = ::write(gone[1], "x", 1) < 0 && errno == EPIPE;
        Say(report, failed ? "write failed;" : "write did not fail;");
    });
    EXPECT_EQ(end.said, "write failed;");
    EXPECT_EQ(end.exitCode, 0);
}

}  // namespace
