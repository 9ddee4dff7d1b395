// KorvantelReflash on a terminal, reflashing the emulated touchpad in real time,
// meets real signals: one that comes while the flash is written waits for the
// reflash to end, one that comes before it ends the program at once.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

const std::string kBin = KORVANTEL_BIN_DIR;
const std::string kHeldNotice =
    "The reflash continues and cannot be interrupted. The program will end when it is over.";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

// The program on a terminal of its own: what it writes, and how it ended.
class TerminalRun {
public:
    explicit TerminalRun(const std::string& command) {
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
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

private:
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

class SignalE2ETest : public ::testing::TestWithParam<int> {
protected:
    SignalE2ETest() {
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

    testsupport::TempDir temp;
};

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
    const std::string log = Log();
    EXPECT_NE(log.find("Reflash successful"), std::string::npos) << log;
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

INSTANTIATE_TEST_SUITE_P(Signals, SignalE2ETest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
