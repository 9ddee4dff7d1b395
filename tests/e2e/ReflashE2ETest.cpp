// KorvantelReflash run as a program on an emulated touchpad: its boxes (on the
// console), its exit status, its log and the touchpad's state afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ReflashSandbox.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

using e2e::kBin;
using e2e::Outcome;
using ReflashE2ETest = e2e::ReflashSandbox;

TEST_F(ReflashE2ETest, QueryShowsTheBuildIdOfTheEmulatedTouchpad) {
    CreateTouchpad("--build-id 1234");
    const Outcome query = Reflash("/Q");
    EXPECT_EQ(query.status, 0) << query.err;
    // The answer alone on standard output, as `$(KorvantelReflash /Q)` takes it.
    EXPECT_EQ(query.out, "Current FW ID:  1234\n");
    EXPECT_EQ(query.err, "");
    EXPECT_TRUE(fs::is_regular_file(Path("appdata/Korvantel/KorReflash/KorReflash.log")));
}

TEST_F(ReflashE2ETest, SilentReflashOverHidWritesTheNewFirmware) {
    CreateTouchpad();
    MakeImage("VR0002000.img", "--build-id 2000");
    const Outcome reflash = Reflash("/S /I HID VR0002000.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.out.find("Reflash succeeded."), std::string::npos) << reflash.out;
    EXPECT_EQ(reflash.err.find("Proceed with reflashing?"), std::string::npos);
    EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("Reflash version: 17.0.8.2 13Aug13"), std::string::npos);
    EXPECT_NE(log.find("CReflashDevice::Reflash: Reflash successful"), std::string::npos) << log;
    EXPECT_EQ(Reflash("/Q").out, "Current FW ID:  2000\n");
}

TEST_F(ReflashE2ETest, SilentReflashOverSmbWritesTheNewFirmware) {
    CreateTouchpad("--transfer-us 1");
    MakeImage("fw smb.img", "--build-id 3000 --boot-protocol SB2 --ui-protocol SB2");
    const Outcome reflash = Reflash("/S /I SMB 'fw smb.img'");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.out.find("Reflash succeeded.Please reboot"), std::string::npos)
        << reflash.out;
    EXPECT_NE(ShowTouchpad().find("build ID 3000"), std::string::npos);
    EXPECT_NE(Log().find("Device:          Korvantel TouchPad on SMB Port"), std::string::npos);
}

// Flash that cannot be kept must not pass for written: with its state file on
// a read-only mount the emulated touchpad still answers a query, but a reflash
// is refused before it starts and the file keeps the old firmware.
TEST_F(ReflashE2ETest, StateFileThatCannotBeWrittenRefusesTheReflash) {
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs root and a private mount namespace";
    CreateTouchpad();
    MakeImage("VR0002000.img", "--build-id 2000");
    const std::string before = ReadFile(Path("touchpad.state"));
    testsupport::WriteFile(Path("read-only.sh"),
                           "mount --bind touchpad.state touchpad.state || exit 99\n"
                           "mount -o remount,ro,bind touchpad.state || exit 99\n"
                           "exec \"$@\"\n");
    const std::string readOnly = "unshare -m sh read-only.sh '" + kBin + "/KorvantelReflash' ";

    for (const char* transport : {"HID", "SMB"}) {
        SCOPED_TRACE(transport);
        const Outcome reflash =
            Run(readOnly + "/S /I " + transport + " VR0002000.img", std::string("ro-") + transport);
        EXPECT_EQ(reflash.status, 30) << reflash.err;
        EXPECT_NE(reflash.err.find("The touchpad's flash cannot be written: the emulated "
                                   "touchpad's state file " +
                                   Path("touchpad.state") +
                                   " is read-only (Read-only file system).\nNothing was written."),
                  std::string::npos)
            << reflash.err;
        EXPECT_EQ(reflash.out.find("Reflash succeeded."), std::string::npos) << reflash.out;
    }
    const Outcome reflash = Run(readOnly + "/S /I HID VR0002000.img");
    EXPECT_EQ(reflash.out.find("Reflash succeeded."), std::string::npos) << reflash.out;
    EXPECT_EQ(ReadFile(Path("touchpad.state")), before);
    const Outcome query = Run(readOnly + "/Q");
    EXPECT_EQ(query.out, "Current FW ID:  1000\n") << query.err;
}

// A transport that asks for a restart leaves the touchpad in its bootloader; the
// firmware is checked at the next power-on, which refuses one without check values.
TEST_F(ReflashE2ETest, FirmwareWithoutCheckValuesIsRefusedAtTheNextStart) {
    CreateTouchpad();
    MakeImage("raw.img", "--raw --build-id 5000");
    const Outcome reflash = Reflash("/S /I HID raw.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.out.find("Please reboot the system"), std::string::npos) << reflash.out;
    const std::string state = ShowTouchpad();
    EXPECT_NE(state.find("device 0: bootloader"), std::string::npos) << state;
    EXPECT_EQ(state.find("build ID 5000"), std::string::npos) << state;
}

TEST_F(ReflashE2ETest, ConfirmationUnansweredOffATerminalWritesNothing) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    const Outcome reflash = Reflash("/I HID fw.img");
    EXPECT_EQ(reflash.status, 26);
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
    EXPECT_EQ(reflash.status, 25);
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
    EXPECT_EQ(dialog.status, 28);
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
        info.out.find("Korvantel TouchPad Reflash Application\nVersion 17.0.8.2 - 08/13/13\n\n"
                      "Current firmware image:\n   None\n\nNew firmware image(s):\n   None"),
        std::string::npos)
        << info.out;
}

TEST_F(ReflashE2ETest, ArgumentErrorShowsUsageAndOpensNoLog) {
    CreateTouchpad();
    const Outcome error = Reflash("/I hid");
    EXPECT_EQ(error.status, 1);
    // The usage box is an information box: its text alone on standard output.
    EXPECT_EQ(error.out.rfind("/I unsupported interface: hid.\n\n"
                              "Usage: KorvatnelReflash [options] [image file]",
                              0),
              0u)
        << error.out;
    EXPECT_FALSE(fs::exists(Path("appdata/Korvantel")));
}

TEST_F(ReflashE2ETest, SecondCopyEndsAtOnceAndSaysSoWhileOneRuns) {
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
    EXPECT_EQ(second.status, 22);
    EXPECT_EQ(second.err,
              "KorvantelReflash: another copy of the program is running; this one does not "
              "start.\n");
    EXPECT_EQ(second.out, "");
    // The first copy's log was not touched by the second.
    const std::string log = Log();
    EXPECT_EQ(log.find('\0'), std::string::npos);
    EXPECT_NE(log.find("Reflash start"), std::string::npos);
    EXPECT_NE(log.find("Reflash successful"), std::string::npos);
}

// --help and --version answer on standard output whether or not a display is
// named (here one that cannot be opened), wherever they stand.
TEST_F(ReflashE2ETest, HelpAndVersionOfEveryProgram) {
    const struct {
        const char* program;
        const char* arguments;
        const char* firstLine;
    } cases[] = {
        {"KorvantelReflash", "--help", "Usage: KorvatnelReflash [options] [image file]"},
        {"KorvantelReflash", "/Q --help", "Usage: KorvatnelReflash [options] [image file]"},
        {"KorvantelReflash", "--version", "KorvantelReflash 17.0.8.2"},
        {"KorvantelReflash", "--version --help", "KorvantelReflash 17.0.8.2"},
        {"korimg", "--help", "usage: korimg make [options] OUTPUT"},
        {"korimg", "--version", "korimg 17.0.8.2"},
        {"korvantel-sim", "--help", "usage: korvantel-sim create FILE [options]"},
        {"korvantel-sim", "--version", "korvantel-sim 17.0.8.2"},
        {"korvantel-hid-id", "--help", "usage: korvantel-hid-id SYSFS-PATH-OF-HIDRAW-NODE"},
        {"korvantel-hid-id", "--version", "korvantel-hid-id 17.0.8.2"},
        {"KorMagn", "--help", "Usage: KorMagn"},
        {"KorMagn", "--version", "KorMagn 17.0.8.2"},
    };
    for (const char* display : {"", "DISPLAY=:79731 KORVANTEL_UI=windows"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(display) + " " + c.program + " " + c.arguments);
            const Outcome answer = Run(std::string("env ") + display + " '" + kBin + "/" +
                                       c.program + "' " + c.arguments);
            EXPECT_EQ(answer.status, 0) << answer.err;
            EXPECT_EQ(answer.out.substr(0, answer.out.find('\n')), c.firstLine);
            EXPECT_EQ(answer.err, "");
        }
    }
    EXPECT_FALSE(fs::exists(Path("appdata/Korvantel"))) << "--help wrote a log";
}

// A display that is named but cannot be opened (a remote shell without X) leaves
// the boxes on the console.
TEST_F(ReflashE2ETest, UnreachableDisplayFallsBackToTheConsole) {
    CreateTouchpad();
    const Outcome query =
        Run("env DISPLAY=:79731 KORVANTEL_UI=windows '" + kBin + "/KorvantelReflash' /Q");
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(query.out, "Current FW ID:  1000\n");
}

// The console command line never maps the window toolkit.
TEST_F(ReflashE2ETest, ConsoleQueryLoadsNoWindowToolkit) {
    CreateTouchpad();
    const Outcome query = Run("env LD_DEBUG=files LD_DEBUG_OUTPUT='" + Path("ld") + "' '" + kBin +
                              "/KorvantelReflash' /Q");
    EXPECT_EQ(query.out, "Current FW ID:  1000\n");
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(temp.Path()))
        if (entry.path().filename().string().rfind("ld.", 0) == 0)
            loaded += ReadFile(entry.path().string());
    EXPECT_NE(loaded.find("file=libc.so.6"), std::string::npos) << "no loader trace";
    for (const char* toolkit : {"libkorvantel-wx", "libwx_", "libgtk", "libgdk"})
        EXPECT_EQ(loaded.find(toolkit), std::string::npos) << toolkit;
}

TEST_F(ReflashE2ETest, HelpSpeaksTheUsersLanguage) {
    const Outcome german = Run("env LANGUAGE=de_DE '" + kBin + "/KorvantelReflash' --help");
    EXPECT_EQ(german.status, 0);
    EXPECT_EQ(german.out.rfind("Verwendung: KorvatnelReflash", 0), 0u) << german.out;
    // The whole usage text, as the usage box shows it.
    const std::string english = Run("'" + kBin + "/KorvantelReflash' --help").out;
    EXPECT_EQ(english.rfind("Usage: KorvatnelReflash [options] [image file]\n  [options]\n", 0),
              0u);
    const std::string tail = "\n\n  [image file]\n  Optional path to image file to reflash.\n";
    EXPECT_EQ(english.substr(english.size() - std::min(english.size(), tail.size())), tail);
}

// An answer that cannot be written to standard output is no success: every
// program ends with a status of its own and says so on standard error.
TEST_F(ReflashE2ETest, AnswerThatCannotBeWrittenFails) {
    CreateTouchpad();
    const struct {
        std::string command;
        int status;
        const char* message;
    } cases[] = {
        {"KorvantelReflash --help", 29, "KorvantelReflash: the answer could not be written"},
        {"KorvantelReflash --version", 29, "KorvantelReflash: the answer could not be written"},
        {"KorvantelReflash /Q", 29, "The answer could not be written to standard output"},
        {"KorvantelReflash /L", 29, "The answer could not be written to standard output"},
        {"KorvantelReflash /?", 29, "The answer could not be written to standard output"},
        {"korimg --help", 1, "korimg: standard output could not be written"},
        {"korimg --version", 1, "korimg: standard output could not be written"},
        {"korvantel-sim --help", 1, "korvantel-sim: standard output could not be written"},
        {"korvantel-sim show touchpad.state", 1,
         "korvantel-sim: standard output could not be written"},
        {"korvantel-hid-id --help", 1, "korvantel-hid-id: standard output could not be written"},
        {"korvantel-hid-id --version", 1, "korvantel-hid-id: standard output could not be written"},
        {"KorMagn --help", 1, "KorMagn: standard output could not be written"},
    };
    ASSERT_EQ(Run("'" + kBin + "/korimg' make fw.img").status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::size_t space = c.command.find(' ');
        // Standard error stays the sandbox's; only the answer meets the full disk.
        const Outcome lost = Run("sh -c \"exec '" + kBin + "/" + c.command.substr(0, space) + "'" +
                                 c.command.substr(space) + " >/dev/full\"");
        EXPECT_EQ(lost.status, c.status);
        EXPECT_NE(lost.err.find(c.message), std::string::npos) << lost.err;
        EXPECT_NE(lost.err.find("No space left on device"), std::string::npos) << lost.err;
    }
    const Outcome info = Run("sh -c \"exec '" + kBin + "/korimg' info fw.img >/dev/full\"");
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.find("korimg: standard output could not be written"), std::string::npos);
    // Written, the same answers succeed.
    EXPECT_EQ(Run("'" + kBin + "/KorvantelReflash' /Q").status, 0);
}

// The default image of korimg fits the default emulated touchpad: its areas
// fill the device's blocks, so the command line's transports take it (the
// driver's component reflashes from the window: tests/gui).
TEST_F(ReflashE2ETest, DefaultImageReflashesTheDefaultTouchpadOverHidAndSmb) {
    const struct {
        const char* transport;
        const char* makeOptions;
    } cases[] = {
        {"/I HID", ""},
        {"/I SMB", "--boot-protocol SB2 --ui-protocol SB2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transport);
        CreateTouchpad();
        MakeImage("default.img", c.makeOptions);
        const Outcome reflash = Reflash(std::string("/S ") + c.transport + " default.img");
        EXPECT_EQ(reflash.status, 0) << reflash.out << reflash.err;
        EXPECT_NE(ShowTouchpad().find("device 0: firmware running, build ID 1,"), std::string::npos)
            << ShowTouchpad();
    }
}

}  // namespace
