// One lens per Wayland session: a newcomer ends the copy that holds the
// session's lock and takes it over; a copy that will not end is waited for
// only so long, and the newcomer is told.
#include "platform/posix/wayland/LensHandover.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using platform::LensHandover;

TEST(LensHandoverTest, TheLockIsNamedAfterTheCompositorsSocket) {
    const struct {
        const char* display;
        const char* file;
    } cases[] = {{"wayland-1", "/run/user/1000/KorMagn-wayland-1.lock"},
                 {"", "/run/user/1000/KorMagn-wayland-0.lock"},
                 {"/tmp/sockets/wl", "/run/user/1000/KorMagn-_tmp_sockets_wl.lock"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(LensHandover::LockPath("/run/user/1000", c.display), c.file);
    }
}

// A copy that shows a lens, in a process of its own: it takes the lock and
// says so through a pipe, then waits to be ended.
class RunningCopy {
public:
    RunningCopy(const std::string& path, bool ignoresSigterm) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            if (ignoresSigterm)
                signal(SIGTERM, SIG_IGN);
            std::string detail;
            const auto held = LensHandover::Take(path, 0ms, detail);
            const char byte = held ? 'y' : 'n';
            if (write(ready[1], &byte, 1) != 1)
                _exit(2);
            for (;;)
                pause();
        }
        char byte = 0;
        m_holds = m_pid > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~RunningCopy() {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool Holds() const { return m_holds; }
    // The signal that ended it; 0 while it runs.
    int EndedBy() {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return 0;
        m_pid = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_holds = false;
};

TEST(LensHandoverTest, WithoutARunningCopyTheLockIsTakenAtOnce) {
    testsupport::TempDir temp;
    std::string detail;
    const auto handover = LensHandover::Take(temp.File("KorMagn.lock"), 0ms, detail);
    EXPECT_NE(handover, nullptr) << detail;
}

// The running copy is sent SIGTERM and the lock taken over once it has
// ended; one that ignores the signal is waited for only so long.
TEST(LensHandoverTest, TheRunningCopyIsEndedAndTheLockTakenOver) {
    const struct {
        const char* name;
        bool ignoresSigterm;
        std::chrono::milliseconds wait;
        bool taken;
        int endedBy;
    } cases[] = {{"ends on SIGTERM", false, 5s, true, SIGTERM},
                 {"ignores SIGTERM", true, 100ms, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir temp;
        const std::string path = temp.File("KorMagn.lock");
        RunningCopy running(path, c.ignoresSigterm);
        ASSERT_TRUE(running.Holds());
        std::string detail;
        const auto handover = LensHandover::Take(path, c.wait, detail);
        EXPECT_EQ(handover != nullptr, c.taken) << detail;
        EXPECT_EQ(detail, c.taken ? "" : "the magnifier already running did not end");
        EXPECT_EQ(running.EndedBy(), c.endedBy);
    }
}

TEST(LensHandoverTest, ALockThatCannotBeMadeIsSaid) {
    std::string detail;
    EXPECT_EQ(LensHandover::Take("/nonexistent/KorMagn.lock", 0ms, detail), nullptr);
    EXPECT_EQ(detail, "/nonexistent/KorMagn.lock: No such file or directory");
}

}  // namespace
