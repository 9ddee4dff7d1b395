// Every exit status of the built program that a script tells apart, each one
// reached as a user would, on an emulated touchpad that every refusal leaves
// byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/ReflashSandbox.h"

namespace e2e {
namespace {

const std::string kLockFile = "lock/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock";

// Runs the rest of the command in a mount namespace of its own whose power
// supplies are one battery at 5 %, discharging.
const std::string kLowBattery =
    "unshare -m sh -c 'mount -t tmpfs none /sys/class/power_supply &&"
    " mkdir /sys/class/power_supply/BAT0 && cd /sys/class/power_supply/BAT0 &&"
    " echo Battery >type && echo 1 >present && echo 5 >capacity &&"
    " echo Discharging >status && cd \"$0\" && exec \"$@\"' \"$PWD\" ";

class ExitStatusE2ETest : public ReflashSandbox {
protected:
    void SetUp() override {
        CreateTouchpad("--build-id 1000");
        MakeImage("VR0002000.img", "--build-id 2000");
    }
    std::string Program() const { return "'" + kBin + "/KorvantelReflash' "; }
};

TEST_F(ExitStatusE2ETest, EveryRefusalHasItsOwnStatusAndLeavesTheTouchpadAlone) {
    struct Case {
        const char* what;
        std::string command;  // after the sandbox's environment
        int status;
        std::string text;  // what the console shows (information on standard output)
    };
    const std::string image = " /I HID VR0002000.img";
    const Case cases[] = {
        {"argument error", Program() + "/X", 1, "ERROR: Invalid argument: /X"},
        {"unreadable board ID", Program() + "/S /T BDxxxx" + image, 1,
         "ERROR: Invalid argument: BDxxxx"},
        {"board ID 0", Program() + "/S /T BD0" + image, 1, "ERROR: Invalid argument: BD0"},
        {"board ID beyond 32 bits", Program() + "/S /T BD4294967296" + image, 1,
         "ERROR: Invalid argument: BD4294967296"},
        {"unreadable Varnel ID", Program() + "/S /T BD4417 /P VRx" + image, 1,
         "ERROR: Invalid argument: VRx"},
        {"image file not readable with /S", Program() + "/S /I HID typo.img", 5,
         "Error opening image file:\n   typo.img\n"},
        {"another copy runs", "flock '" + kLockFile + "' " + Program() + "/S" + image, 22,
         "KorvantelReflash: another copy of the program is running; this one does not start.\n"},
        // A folder where the lock file belongs: the lock cannot be used.
        {"run lock unusable", Program() + "/S" + image, 23, "because its run lock cannot be used."},
        {"firmware already current", Program() + "/S /T BD4417 /P VR0001000" + image, 24,
         "FW no need to update."},
        {"wrong board", Program() + "/S /T BD1234" + image, 25, "No Supported TP."},
        {"No at the confirmation (no terminal)", Program() + image, 26,
         "Korvantel Reflash Confirmation"},
        {"battery too low", kLowBattery + Program() + "/S" + image, 27, "Battery life is low."},
        {"no window in console mode", Program(), 28, "not available in console mode"},
    };
    const std::string before = ReadFile(Path("touchpad.state"));
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path(kLockFile));
        if (c.status == 23)
            fs::create_directory(Path(kLockFile));
        if (c.status == 27 && std::system("unshare -m true 2>/dev/null") != 0) {
            std::cout << "skipped " << c.what << ": no private mount namespace\n";
            continue;
        }
        const Outcome run = Run(c.command);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((run.err + run.out).find(c.text), std::string::npos) << run.err << run.out;
        EXPECT_EQ(ReadFile(Path("touchpad.state")), before);
    }
    fs::remove_all(Path(kLockFile));

    // The same touchpad, nothing in the way: success, 0.
    const Outcome run = Reflash("/S" + image);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ShowTouchpad().find("2000"), std::string::npos);
}

// A second copy that is not on the console (a display named) ends without a
// word, as on Windows, but still with its own status.
TEST_F(ExitStatusE2ETest, SecondCopyWithADisplayIsSilentButTellsByItsStatus) {
    const Outcome run =
        Run("flock '" + kLockFile + "' env -u KORVANTEL_UI DISPLAY=:12345 " + Program() + "/Q");
    EXPECT_EQ(run.status, 22);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace e2e
