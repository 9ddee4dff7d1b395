// A reflash cut short by SIGKILL at many points, in real time, on the emulated
// touchpad whose flash persists as it is written: the state file must stay
// loadable, the query must still answer, and reflashing again must repair the
// touchpad. This is what a user does after a crash or a pulled plug.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBin = KORVANTEL_BIN_DIR;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

struct Transport {
    const char* name;
    int killPoints;
    const char* touchpadOptions;
    const char* imageOptions;
};

class InterruptedReflashE2ETest : public ::testing::TestWithParam<Transport> {
protected:
    InterruptedReflashE2ETest() {
        fs::create_directory(Path("appdata"));
        testsupport::WriteFile(Path("hklm.reg"),
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\"
                               "Parameters]\n\"RMIBusAddress\"=dword:0000002c\n");
    }

    std::string Path(const std::string& name) const { return m_temp.File(name); }

    // The shell line that runs `command` in the sandbox, with stderr kept.
    std::string Line(const std::string& command) const {
        return "cd '" + m_temp.Path() + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY" +
               " LANGUAGE=en_US LC_ALL=C LANG=C KORVANTEL_UI=console KORVANTEL_EMULATE='" +
               Path("touchpad.state") + "' KORVANTEL_COMMON_APPDATA='" + Path("appdata") +
               "' KORVANTEL_HKLM='" + Path("hklm.reg") + "' KORVANTEL_HKCU='" + Path("hkcu.reg") +
               "' KORVANTEL_POWEROFF_RECORD='" + Path("poweroff") + "' " + command + " 2>'" +
               Path("err") + "' >'" + Path("out") + "' </dev/null";
    }

    // Starts `command`; the shell execs, so the pid is the program's own.
    pid_t Start(const std::string& command) const {
        const std::string line = Line(command);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    Outcome Finish(pid_t pid) const {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = testsupport::ReadFile(Path("out"));
        outcome.err = testsupport::ReadFile(Path("err"));
        return outcome;
    }

    Outcome Run(const std::string& command) const { return Finish(Start(command)); }

    std::string Reflash(const Transport& transport) const {
        return "'" + kBin + "/KorvantelReflash' /S /I " + transport.name + " new.img";
    }

    testsupport::TempDir m_temp;
};

TEST_P(InterruptedReflashE2ETest, EveryCutIsRepairedByReflashingAgain) {
    const Transport& transport = GetParam();
    const std::string sim = "'" + kBin + "/korvantel-sim'";
    const std::string create = sim + " create touchpad.state --force --unlocked " +
                               "--bootloader-id 03 " + transport.touchpadOptions;
    ASSERT_EQ(Run(create).status, 0);
    ASSERT_EQ(
        Run("'" + kBin + "/korimg' make --build-id 2000 " + transport.imageOptions + " new.img")
            .status,
        0);

    // One whole reflash tells how long the cuts are to be spread over.
    const Clock::time_point begin = Clock::now();
    const Outcome whole = Run(Reflash(transport));
    const Clock::duration length = Clock::now() - begin;
    ASSERT_EQ(whole.status, 0) << whole.err;

    int cutsInBootloader = 0;
    for (int point = 0; point < transport.killPoints; ++point) {
        SCOPED_TRACE("cut " + std::to_string(point));
        // Back to the old, unlocked firmware, so lockdown is cut too.
        ASSERT_EQ(Run(create).status, 0);
        const pid_t pid = Start(Reflash(transport));
        std::this_thread::sleep_for(length * (2 * point + 1) / (2 * transport.killPoints));
        ::kill(pid, SIGKILL);
        Finish(pid);

        // Whole and loadable, whichever moment it was cut at.
        const Outcome show = Run(sim + " show touchpad.state");
        ASSERT_EQ(show.status, 0) << show.err;
        if (show.out.find("bootloader, status") != std::string::npos)
            ++cutsInBootloader;
        const Outcome query =
            Run("'" + kBin + "/KorvantelReflash' /Q /I " + std::string(transport.name));
        EXPECT_EQ(query.status, 0) << query.err;
        EXPECT_NE(query.err.find("Current FW ID:  "), std::string::npos) << query.err;

        const Outcome again = Run(Reflash(transport));
        ASSERT_EQ(again.status, 0) << again.err;
        // As at the next power-on (SMB leaves the device for the restart).
        const Outcome after = Run(sim + " show touchpad.state");
        EXPECT_NE(after.out.find("device 0: firmware running, build ID 2000,"), std::string::npos)
            << after.out;
    }
    // Many cuts landed inside the writing, not only before or after it.
    EXPECT_GE(cutsInBootloader, transport.killPoints / 4);
}

INSTANTIATE_TEST_SUITE_P(Transports, InterruptedReflashE2ETest,
                         ::testing::Values(Transport{"HID", 20, "", ""},
                                           Transport{"SMB", 10, "--transfer-us 1",
                                                     "--boot-protocol SB2 --ui-protocol SB2"}),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
