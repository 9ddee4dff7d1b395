// KorvantelReflash run as a program on an emulated touchpad: its boxes (on the
// console), its exit status, its log and the touchpad's state afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

const std::string kBin = KORVANTEL_BIN_DIR;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ReflashE2ETest : public ::testing::Test {
protected:
    ReflashE2ETest() {
        fs::create_directory(Path("appdata"));
        testsupport::WriteFile(Path("hklm.reg"),
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\"
                               "Parameters]\n\"RMIBusAddress\"=dword:0000002c\n");
    }

    std::string Path(const std::string& name) const { return temp.File(name); }
    std::string Log() const {
        return ReadFile(Path("appdata/Korvantel/KorReflash/KorReflash.log"));
    }

    // Runs a command in the sandbox folder with the sandbox's environment.
    Outcome Run(const std::string& command, const std::string& tag = "run") {
        const std::string out = Path(tag + ".out");
        const std::string err = Path(tag + ".err");
        const std::string line =
            "cd '" + temp.Path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY" +
            " LANGUAGE=en_US LC_ALL=C LANG=C KORVANTEL_UI=console" + " KORVANTEL_EMULATE='" +
            Path("touchpad.state") + "'" + " KORVANTEL_COMMON_APPDATA='" + Path("appdata") + "'" +
            " KORVANTEL_HKLM='" + Path("hklm.reg") + "'" + " KORVANTEL_HKCU='" + Path("hkcu.reg") +
            "'" + " KORVANTEL_POWEROFF_RECORD='" + Path("poweroff") + "' " + command + " >'" + out +
            "' 2>'" + err + "' </dev/null";
        const int raw = std::system(line.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = ReadFile(out);
        outcome.err = ReadFile(err);
        return outcome;
    }
    Outcome Reflash(const std::string& arguments, const std::string& tag = "run") {
        return Run("'" + kBin + "/KorvantelReflash' " + arguments, tag);
    }
    void CreateTouchpad(const std::string& options = "") {
        const Outcome made =
            Run("'" + kBin + "/korvantel-sim' create touchpad.state --force " + options);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void MakeImage(const std::string& name, const std::string& options) {
        const Outcome made = Run("'" + kBin + "/korimg' make " + options + " '" + name + "'");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string ShowTouchpad() {
        return Run("'" + kBin + "/korvantel-sim' show touchpad.state").out;
    }

    testsupport::TempDir temp;
};

TEST_F(ReflashE2ETest, QueryShowsTheBuildIdOfTheEmulatedTouchpad) {
    CreateTouchpad("--build-id 1234");
    const Outcome query = Reflash("/Q");
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_NE(query.err.find("Korvantel Reflash\nCurrent FW ID:  1234\n"), std::string::npos)
        << query.err;
    EXPECT_TRUE(fs::is_regular_file(Path("appdata/Korvantel/KorReflash/KorReflash.log")));
}

TEST_F(ReflashE2ETest, SilentReflashOverHidWritesTheNewFirmware) {
    CreateTouchpad();
    MakeImage("VR0002000.img", "--build-id 2000");
    const Outcome reflash = Reflash("/S /I HID VR0002000.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.err.find("Reflash succeeded."), std::string::npos) << reflash.err;
    EXPECT_EQ(reflash.err.find("Proceed with reflashing?"), std::string::npos);
    EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("Reflash version: 17.0.8.2 13Aug13"), std::string::npos);
    EXPECT_NE(log.find("CReflashDevice::Reflash: Reflash successful"), std::string::npos) << log;
    EXPECT_NE(Reflash("/Q").err.find("Current FW ID:  2000"), std::string::npos);
}

TEST_F(ReflashE2ETest, SilentReflashOverSmbWritesTheNewFirmware) {
    CreateTouchpad("--transfer-us 1");
    MakeImage("fw smb.img", "--build-id 3000 --boot-protocol SB2 --ui-protocol SB2");
    const Outcome reflash = Reflash("/S /I SMB 'fw smb.img'");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.err.find("Reflash succeeded.Please reboot"), std::string::npos)
        << reflash.err;
    EXPECT_NE(ShowTouchpad().find("build ID 3000"), std::string::npos);
    EXPECT_NE(Log().find("Device:          Korvantel TouchPad on SMB Port"), std::string::npos);
}

// A transport that asks for a restart leaves the touchpad in its bootloader; the
// firmware is checked at the next power-on, which refuses one without check values.
TEST_F(ReflashE2ETest, FirmwareWithoutCheckValuesIsRefusedAtTheNextStart) {
    CreateTouchpad();
    MakeImage("raw.img", "--raw --build-id 5000");
    const Outcome reflash = Reflash("/S /I HID raw.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.err.find("Please reboot the system"), std::string::npos) << reflash.err;
    const std::string state = ShowTouchpad();
    EXPECT_NE(state.find("device 0: bootloader"), std::string::npos) << state;
    EXPECT_EQ(state.find("build ID 5000"), std::string::npos) << state;
}

TEST_F(ReflashE2ETest, ConfirmationUnansweredOffATerminalWritesNothing) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    const Outcome reflash = Reflash("/I HID fw.img");
    EXPECT_EQ(reflash.status, 1);
    EXPECT_NE(reflash.err.find("Korvantel Reflash Confirmation\nDevice TM4417-001 will be "
                               "reflashed with "),
              std::string::npos)
        << reflash.err;
    EXPECT_NE(ShowTouchpad().find("build ID 1000"), std::string::npos);
}

TEST_F(ReflashE2ETest, ForcedShutdownAfterTheReflash) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    const Outcome reflash = Reflash("/S /F /I HID fw.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    // The power-off is recorded, never carried out; a refusal shows its message instead.
    const bool recorded = !ReadFile(Path("poweroff")).empty();
    const bool refused = reflash.err.find("Auto Shutdown Fail!") != std::string::npos;
    EXPECT_NE(recorded, refused) << reflash.err;
}

TEST_F(ReflashE2ETest, RefusedTargetCheckWritesNothing) {
    CreateTouchpad("--board-id 4417");
    MakeImage("fw.img", "--build-id 2000");
    const Outcome reflash = Reflash("/T BD4418 /S /I HID fw.img");
    EXPECT_EQ(reflash.status, 1);
    EXPECT_NE(reflash.err.find("No Supported TP.\r\nCurrent Board ID:4417, Expect Board ID:4418."),
              std::string::npos)
        << reflash.err;
    EXPECT_NE(ShowTouchpad().find("build ID 1000"), std::string::npos);
}

TEST_F(ReflashE2ETest, ImageWithoutAnInterfaceGoesToTheDialogOverTheDriverApi) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    // On the console the window cannot open: the program says so and writes nothing.
    const Outcome dialog = Reflash("/S fw.img");
    EXPECT_EQ(dialog.status, 1);
    EXPECT_NE(dialog.err.find("The Korvantel Reflash window is not available in console mode"),
              std::string::npos)
        << dialog.err;
    EXPECT_NE(ShowTouchpad().find("build ID 1000"), std::string::npos);
}

TEST_F(ReflashE2ETest, DiagnosticInformation) {
    CreateTouchpad();
    const Outcome info = Reflash("/L");
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(
        info.err.find("Korvantel TouchPad Reflash Application\nVersion 17.0.8.2 - 08/13/13\n\n"
                      "Current firmware image:\n   None\n\nNew firmware image(s):\n   None"),
        std::string::npos)
        << info.err;
}

TEST_F(ReflashE2ETest, ArgumentErrorShowsUsageAndOpensNoLog) {
    CreateTouchpad();
    const Outcome error = Reflash("/I hid");
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.err.find("Korvantel Reflash Usage\n/I unsupported interface: hid.\n\n"
                             "Usage: KorvatnelReflash [options] [image file]"),
              std::string::npos)
        << error.err;
    EXPECT_FALSE(fs::exists(Path("appdata/Korvantel")));
}

TEST_F(ReflashE2ETest, SecondCopyEndsSilentlyWhileOneRuns) {
    // Slow transfers keep the first copy busy for a few seconds.
    CreateTouchpad("--transfer-us 20000");
    MakeImage("fw.img", "--build-id 2000");
    std::thread first([&] { EXPECT_EQ(Reflash("/S /I HID fw.img", "first").status, 0); });
    // Wait until the first copy is writing its log (it holds the marker by then).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("Reflash start") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Outcome second = Reflash("/Q", "second");
    first.join();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, "");
    // The first copy's log was not touched by the second.
    const std::string log = Log();
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find("Reflash start"), std::string::npos);
    EXPECT_NE(log.find("Reflash successful"), std::string::npos);
}

}  // namespace
