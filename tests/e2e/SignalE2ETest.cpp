// KorvantelReflash on a terminal, reflashing the emulated touchpad in real time,
// meets real signals: one that comes while the flash is written waits for the
// reflash to end and its outcome to be told, one that comes before it ends the
// program at once. Started with its standard descriptors closed, the program
// keeps its own files off them.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

const std::string kBin = KORVANTEL_BIN_DIR;
const std::string kHeldNotice =
    "The reflash continues and cannot be interrupted. The program will end when it is over.";
const std::string kSucceeded = "Reflash succeeded.";
const std::string kFailed = "Reflash failed.";
// Logged once the flash is being written: the hold has begun.
const std::string kFlashWritten = "---->ProgramFirmware";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// The program on a terminal of its own: what it writes, and how it ended.
class TerminalRun {
public:
    // As a job, the command runs as a shell runs a foreground job: in a
    // process group of its own under a parent in the terminal's session, where
    // Ctrl-Z stops it (a session's first group, orphaned, is never stopped).
    explicit TerminalRun(const std::string& command, bool asJob = false) {
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0)
            asJob ? RunAsJob(command) : Exec(command);
    }
    ~TerminalRun() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    // Reads until `text` has been written; false when the program ended first
    // or a minute passed.
    bool WaitForOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome())
                return false;
        }
        return true;
    }
    void Type(const std::string& keys) {
        [[maybe_unused]] const ssize_t n = ::write(m_master, keys.data(), keys.size());
    }
    void Send(int signo) { ::kill(m_pid, signo); }
    pid_t Pid() const { return m_pid; }
    // Reads the rest of the output and waits for the end; the raw wait status.
    int Wait() {
        while (ReadSome()) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_ended = true;
        return status;
    }
    const std::string& Output() const { return m_output; }

    // What a key sends the terminal's foreground job.
    void SendToForeground(int signo) { ::kill(-::tcgetpgrp(m_master), signo); }

private:
    [[noreturn]] static void Exec(const std::string& command) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The session leader waits for the job as a shell does: a stopped job
    // ends it with 128 + SIGTSTP, a signal with the same signal.
    [[noreturn]] static void RunAsJob(const std::string& command) {
        ::signal(SIGTTOU, SIG_IGN);
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            ::tcsetpgrp(0, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            Exec(command);
        }
        ::setpgid(job, job);
        ::tcsetpgrp(0, job);
        int status = 0;
        ::waitpid(job, &status, WUNTRACED);
        if (WIFSTOPPED(status))
            ::_exit(128 + WSTOPSIG(status));
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            ::raise(WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
    }

    bool ReadSome() {
        char buffer[512];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false;  // the terminal closes (EIO) when the program has ended
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int m_master = -1;
    pid_t m_pid = -1;
    bool m_ended = false;
    std::string m_output;
};

// `command` in a mount namespace of its own with a fresh lock folder where that
// is possible (as root), so that other runs of the program on this machine
// cannot take the single-instance lock from under the test.
std::string WithPrivateLockFolder(const std::string& command) {
    static const bool possible =
        ::geteuid() == 0 &&
        std::system("unshare -m sh -c 'mount -t tmpfs none /run/lock' 2>/dev/null") == 0;
    if (!possible)
        return command;
    std::string quoted;
    for (char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "exec unshare -m sh -c 'mount -t tmpfs -o mode=1777 none /run/lock && " + quoted + "'";
}

// KorvantelReflash reflashing an emulated touchpad with slow transfers.
class TerminalReflash : public ::testing::Test {
protected:
    TerminalReflash() {
        fs::create_directory(Path("appdata"));
        testsupport::WriteFile(Path("hklm.reg"), "Windows Registry Editor Version 5.00\n\n");
    }

    std::string Path(const std::string& name) const { return temp.File(name); }
    std::string Log() const {
        return ReadFile(Path("appdata/Korvantel/KorReflash/KorReflash.log"));
    }
    std::string Environment() const {
        return "cd '" + temp.Path() + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY" +
               " LANGUAGE=en_US LC_ALL=C LANG=C KORVANTEL_UI=console KORVANTEL_EMULATE='" +
               Path("touchpad.state") + "' KORVANTEL_LOCK_DIR='" + temp.Path() +
               "' KORVANTEL_COMMON_APPDATA='" + Path("appdata") + "' KORVANTEL_HKLM='" +
               Path("hklm.reg") + "' KORVANTEL_HKCU='" + Path("hkcu.reg") +
               "' KORVANTEL_POWEROFF_RECORD='" + Path("poweroff") + "' ";
    }
    // Runs one of the built programs to its end; its output.
    std::string Tool(const std::string& program, const std::string& arguments) {
        const std::string out = Path("tool.out");
        const std::string line = WithPrivateLockFolder(Environment() + "'" + kBin + "/" + program +
                                                       "' " + arguments + " >'" + out + "' 2>&1");
        const int status = std::system(line.c_str());
        EXPECT_EQ(status, 0) << program << " " << arguments << ": " << ReadFile(out);
        return ReadFile(out);
    }
    void Prepare() {
        // Slow transfers make the flash take a few seconds of real time.
        Tool("korvantel-sim", "create touchpad.state --force --transfer-us 3000");
        Tool("korimg", "make --build-id 2000 fw.img");
    }
    std::string ReflashCommand() const {
        return WithPrivateLockFolder(Environment() + "'" + kBin +
                                     "/KorvantelReflash' /I HID fw.img");
    }
    std::string Query() { return Tool("KorvantelReflash", "/Q"); }
    // Waits until the log holds `text`; false when a minute passed.
    bool WaitForLog(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    testsupport::TempDir temp;
};

class SignalE2ETest : public TerminalReflash, public ::testing::WithParamInterface<int> {};

TEST_P(SignalE2ETest, SignalWhileTheFlashIsWrittenWaitsForTheReflashToEnd) {
    const int signo = GetParam();
    Prepare();
    TerminalRun run(ReflashCommand());
    ASSERT_TRUE(run.WaitForOutput("[y/N] ")) << run.Output();
    run.Type("y\n");
    // The first progress line: the flash is being written.
    ASSERT_TRUE(run.WaitForOutput(" %\r")) << run.Output();
    run.Send(signo);
    ASSERT_TRUE(run.WaitForOutput(kHeldNotice)) << run.Output();
    run.Send(signo);  // asking again changes nothing
    const int status = run.Wait();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << std::hex << status;
    EXPECT_EQ(Count(run.Output(), kHeldNotice), 1u) << run.Output();
    // The outcome is told before the program ends as the signal asked.
    EXPECT_NE(run.Output().find(kSucceeded, run.Output().find(kHeldNotice)), std::string::npos)
        << run.Output();
    const std::string log = Log();
    EXPECT_NE(log.find("Reflash successful"), std::string::npos) << log;
    EXPECT_NE(log.find("the program ends on signal " + std::to_string(signo)), std::string::npos)
        << log;
    EXPECT_NE(log.find("Signal " + std::to_string(signo) + " received while the flash is written"),
              std::string::npos)
        << log;
    EXPECT_NE(Query().find("Current FW ID:  2000"), std::string::npos);
}

TEST_P(SignalE2ETest, SignalBeforeTheFlashIsWrittenEndsTheProgramAtOnce) {
    const int signo = GetParam();
    Prepare();
    TerminalRun run(ReflashCommand());
    ASSERT_TRUE(run.WaitForOutput("[y/N] ")) << run.Output();
    run.Send(signo);
    const int status = run.Wait();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << std::hex << status;
    EXPECT_EQ(run.Output().find(kHeldNotice), std::string::npos) << run.Output();
    EXPECT_NE(Query().find("Current FW ID:  1000"), std::string::npos);
}

// Every signal that ends a program by default, from the keyboard's to the
// real-time ones.
INSTANTIATE_TEST_SUITE_P(Signals, SignalE2ETest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGPWR, SIGRTMIN),
                         [](const auto& info) {
                             const char* name = ::sigabbrev_np(info.param);
                             return name ? std::string(name) : std::to_string(info.param);
                         });

using HeldOutcomeE2ETest = TerminalReflash;

// Ctrl-Z while the flash is written does not stop it.
TEST_F(HeldOutcomeE2ETest, StopFromTheTerminalWhileTheFlashIsWrittenIsIgnored) {
    Prepare();
    TerminalRun run(ReflashCommand(), true);
    ASSERT_TRUE(run.WaitForOutput("[y/N] ")) << run.Output();
    run.Type("y\n");
    ASSERT_TRUE(run.WaitForOutput(" %\r")) << run.Output();
    run.Type("\x1a");  // Ctrl-Z
    run.SendToForeground(SIGTTIN);
    run.SendToForeground(SIGTTOU);
    ASSERT_TRUE(run.WaitForOutput(kSucceeded)) << run.Output();
    const int status = run.Wait();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::hex << status;
    EXPECT_NE(Query().find("Current FW ID:  2000"), std::string::npos);
}

// A flash that fails after a signal came still says so before the signal ends
// the program. A touchpad whose erase outlasts the bootloader's wait fails the
// reflash with 15, seconds after the signal came.
TEST_F(HeldOutcomeE2ETest, FailedFlashIsToldBeforeTheHeldSignalEndsTheProgram) {
    Tool("korvantel-sim", "create touchpad.state --force --erase-all-us 60000000");
    Tool("korimg", "make --build-id 2000 fw.img");
    TerminalRun run(
        WithPrivateLockFolder(Environment() + "'" + kBin + "/KorvantelReflash' /S /I HID fw.img"));
    ASSERT_TRUE(WaitForLog(kFlashWritten)) << Log();
    run.Send(SIGTERM);
    const int status = run.Wait();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << std::hex << status;
    const std::size_t notice = run.Output().find(kHeldNotice);
    EXPECT_NE(notice, std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find(kFailed, notice), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find(kSucceeded), std::string::npos) << run.Output();
    EXPECT_NE(Log().find("WriteFlashCommand_EraseAll failed"), std::string::npos) << Log();
}

// Started with standard input, output and error closed, the program takes the
// null device for them, so its lock, state and log files get numbers of their
// own and no console text can reach the touchpad.
TEST_F(HeldOutcomeE2ETest, ClosedStandardDescriptorsAreNeverTheProgramsOwnFiles) {
    Prepare();
    const std::string before = ReadFile(Path("touchpad.state"));
    const std::string closed = " <&- >&- 2>&-";
    EXPECT_EQ(std::system(WithPrivateLockFolder(Environment() + "'" + kBin +
                                                "/KorvantelReflash' /Q" + closed)
                              .c_str()),
              0);
    EXPECT_EQ(ReadFile(Path("touchpad.state")), before);

    TerminalRun run(WithPrivateLockFolder(Environment() + "'" + kBin +
                                          "/KorvantelReflash' /S /I HID fw.img" + closed));
    ASSERT_TRUE(WaitForLog(kFlashWritten)) << Log();
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        const fs::path target = fs::read_symlink(
            "/proc/" + std::to_string(run.Pid()) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(target, "/dev/null") << "descriptor " << fd << ": " << error.message();
    }
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::hex << status;
    EXPECT_NE(Query().find("Current FW ID:  2000"), std::string::npos);
}

}  // namespace
