// The emulated touchpad's state file as a user may point at it by mistake: a
// folder, a FIFO, a device that never ends. The programs must say what is
// wrong and end, neither hang nor crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/ProgramSandbox.h"

namespace {

using e2etest::kBin;
using e2etest::Outcome;

class StateFileE2ETest : public ::testing::Test, protected e2etest::E2ESandbox {};

TEST_F(StateFileE2ETest, SpecialFilesAreRefusedWithAMessage) {
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder"));
    for (const std::string& state : {Path("folder"), Path("pipe"), std::string("/dev/zero")}) {
        SCOPED_TRACE(state);
        // A hang would be ended by the time limit and fail the status check.
        const Outcome query =
            Execute("timeout 60 '" + kBin + "/KorvantelReflash' /Q /I HID", state);
        EXPECT_EQ(query.status, 1);
        EXPECT_NE(query.err.find("not a regular file"), std::string::npos) << query.err;
        const Outcome show =
            Execute("timeout 60 '" + kBin + "/korvantel-sim' show '" + state + "'");
        EXPECT_EQ(show.status, 1);
        EXPECT_NE(show.err.find("not a regular file"), std::string::npos) << show.err;
    }
}

}  // namespace
