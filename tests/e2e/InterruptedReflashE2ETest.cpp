// A reflash cut short by SIGKILL at many points, in real time, on the emulated
// touchpad whose flash persists as it is written: the state file must stay
// loadable, the query must still answer, and reflashing again must repair the
// touchpad. This is what a user does after a crash or a pulled plug.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ProgramSandbox.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2etest::kBin;
using e2etest::Outcome;

struct Transport {
    const char* name;
    int killPoints;
    const char* touchpadOptions;
    const char* imageOptions;
};

class InterruptedReflashE2ETest : public ::testing::TestWithParam<Transport>,
                                  protected e2etest::E2ESandbox {
protected:
    std::string Reflash(const Transport& transport) const {
        return "'" + kBin + "/KorvantelReflash' /S /I " + transport.name + " new.img";
    }
};

TEST_P(InterruptedReflashE2ETest, EveryCutIsRepairedByReflashingAgain) {
    const Transport& transport = GetParam();
    const std::string sim = "'" + kBin + "/korvantel-sim'";
    const std::string create = sim + " create touchpad.state --force --unlocked " +
                               "--bootloader-id 03 " + transport.touchpadOptions;
    ASSERT_EQ(Execute(create).status, 0);
    ASSERT_EQ(
        Execute("'" + kBin + "/korimg' make --build-id 2000 " + transport.imageOptions + " new.img")
            .status,
        0);

    // One whole reflash tells how long the cuts are to be spread over.
    const Clock::time_point begin = Clock::now();
    const Outcome whole = Execute(Reflash(transport));
    const Clock::duration length = Clock::now() - begin;
    ASSERT_EQ(whole.status, 0) << whole.err;

    int cutsInBootloader = 0;
    for (int point = 0; point < transport.killPoints; ++point) {
        SCOPED_TRACE("cut " + std::to_string(point));
        // Back to the old, unlocked firmware, so lockdown is cut too.
        ASSERT_EQ(Execute(create).status, 0);
        const pid_t pid = Launch(Reflash(transport));
        std::this_thread::sleep_for(length * (2 * point + 1) / (2 * transport.killPoints));
        ::kill(pid, SIGKILL);
        Reap(pid);

        // Whole and loadable, whichever moment it was cut at.
        const Outcome show = Execute(sim + " show touchpad.state");
        ASSERT_EQ(show.status, 0) << show.err;
        if (show.out.find("bootloader, status") != std::string::npos)
            ++cutsInBootloader;
        const Outcome query =
            Execute("'" + kBin + "/KorvantelReflash' /Q /I " + std::string(transport.name));
        EXPECT_EQ(query.status, 0) << query.err;
        EXPECT_NE(query.out.find("Current FW ID:  "), std::string::npos) << query.out;

        const Outcome again = Execute(Reflash(transport));
        ASSERT_EQ(again.status, 0) << again.err;
        // As at the next power-on (SMB leaves the device for the restart).
        const Outcome after = Execute(sim + " show touchpad.state");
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
