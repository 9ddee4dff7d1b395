// The built KorvantelReflash with real windows on a private X server, used
// from the keyboard and the title bar as a user does, on an emulated touchpad.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <future>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/XUser.h"
#include "tests/support/XvfbServer.h"

namespace {

using testsupport::XUser;

const std::string kBin = KORVANTEL_BIN_DIR;
const std::string kMainTitle = "Korvantel Reflash";
const std::string kConfirmTitle = "Korvantel Reflash Confirmation";

class ProgramWindowsGuiTest : public ::testing::Test {
protected:
    ProgramWindowsGuiTest() {
        // Images over the driver's component use its own protocol (PS2).
        Tool("korvantel-sim' create touchpad.state --force --layout plain --build-id 1000");
        Tool("korimg' make --build-id 2000 --boot-protocol PS2 --ui-protocol PS2 VR0002000.img");
    }

    // Runs one of the build's tools in the sandbox; its output.
    std::string Tool(const std::string& command) {
        const std::string out = temp.File("tool.out");
        const std::string line = "cd '" + temp.Path() + "' && '" + kBin + "/" + command + " >'" +
                                 out + "' 2>&1 </dev/null";
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
        return testsupport::ReadFile(out);
    }
    std::string BuildId() {
        const std::string shown = Tool("korvantel-sim' show touchpad.state");
        const auto at = shown.find("build ID ");
        return at == std::string::npos ? shown : shown.substr(at + 9, 4);
    }

    // Starts the program with windows on this test's display; its exit status
    // once it ends (-1 when it had to be stopped).
    std::future<int> Start(const std::string& arguments) {
        const std::string line = Command(arguments, 90);
        return std::async(std::launch::async, [line] {
            const int raw = std::system(line.c_str());
            return WIFEXITED(raw) && WEXITSTATUS(raw) != 124 ? WEXITSTATUS(raw) : -1;
        });
    }

    // The shell line that runs the program in this test's sandbox for at most
    // `seconds`; `display` names another X display than the test's own.
    std::string Command(const std::string& arguments, int seconds,
                        const std::string& display = "") const {
        return "cd '" + temp.Path() + "' && env -u KORVANTEL_UI LANGUAGE=en_US LC_ALL=C LANG=C" +
               (display.empty() ? "" : " DISPLAY=" + display) +
               " KORVANTEL_EMULATE=touchpad.state KORVANTEL_LOCK_DIR='" + temp.Path() +
               "' KORVANTEL_COMMON_APPDATA='" + temp.File("appdata") + "' KORVANTEL_HKLM='" +
               temp.File("hklm.reg") + "' KORVANTEL_HKCU='" + temp.File("hkcu.reg") +
               "' KORVANTEL_POWEROFF_RECORD='" + temp.File("poweroff") + "' timeout " +
               std::to_string(seconds) + " '" + kBin + "/KorvantelReflash' " + arguments + " >'" +
               temp.File("out") + "' 2>'" + temp.File("err") + "' </dev/null";
    }

    std::string Log() const {
        return testsupport::ReadFile(temp.File("appdata/Korvantel/KorReflash/KorReflash.log"));
    }

    testsupport::TempDir temp;
    // One connection for the whole program: the server resets whenever its
    // last client goes, and refuses connections while it does.
    static inline XUser& user = *new XUser();
};

enum class Gesture { Escape, CloseBox };

void Refuse(XUser& user, Window box, Gesture gesture) {
    if (gesture == Gesture::Escape)
        user.PressKey(box, XK_Escape);
    else
        user.Close(box);
}

TEST_F(ProgramWindowsGuiTest, CommandLineConfirmationRefusedByEscapeOrCloseWritesNothing) {
    ASSERT_TRUE(user.Ok());
    for (Gesture gesture : {Gesture::Escape, Gesture::CloseBox}) {
        SCOPED_TRACE(gesture == Gesture::Escape ? "Escape" : "close box");
        std::future<int> run = Start("/I HID VR0002000.img");
        const auto box = user.WaitForWindow(kConfirmTitle);
        ASSERT_TRUE(box) << testsupport::ReadFile(temp.File("err"));
        Refuse(user, *box, gesture);
        EXPECT_EQ(run.get(), 26);  // No at the confirmation
        EXPECT_EQ(BuildId(), "1000");
        EXPECT_EQ(Log().find("Reflash start"), std::string::npos);
    }
}

TEST_F(ProgramWindowsGuiTest, DialogConfirmationRefusedByEscapeOrCloseWritesNothing) {
    ASSERT_TRUE(user.Ok());
    for (Gesture gesture : {Gesture::Escape, Gesture::CloseBox}) {
        SCOPED_TRACE(gesture == Gesture::Escape ? "Escape" : "close box");
        std::future<int> run = Start("");
        const auto main = user.WaitForWindow(kMainTitle);
        ASSERT_TRUE(main) << testsupport::ReadFile(temp.File("err"));
        // Start is the default button.
        user.PressKey(*main, XK_Return);
        const auto box = user.WaitForWindow(kConfirmTitle);
        ASSERT_TRUE(box);
        Refuse(user, *box, gesture);
        ASSERT_TRUE(user.WaitUntilGone(*box));
        // No "don't touch" box: nothing starts.
        EXPECT_FALSE(user.WaitForWindow(kMainTitle, std::chrono::milliseconds(1500), *main));
        user.PressKey(*main, XK_Escape);
        EXPECT_EQ(run.get(), 0);
        EXPECT_EQ(BuildId(), "1000");
        EXPECT_EQ(Log().find("Reflash start"), std::string::npos);
    }
}

TEST_F(ProgramWindowsGuiTest, EscapeClosesTheMainDialogAfterAReflash) {
    ASSERT_TRUE(user.Ok());
    std::future<int> run = Start("");
    const auto main = user.WaitForWindow(kMainTitle);
    ASSERT_TRUE(main) << testsupport::ReadFile(temp.File("err"));
    user.PressKey(*main, XK_Return);
    const auto confirm = user.WaitForWindow(kConfirmTitle);
    ASSERT_TRUE(confirm);
    // Enter takes the confirmation's default button, Yes.
    user.PressKey(*confirm, XK_Return);
    // The "don't touch the touchpad" box has one button: Escape closes it and the reflash runs.
    const auto dontTouch = user.WaitForWindow(kMainTitle, XUser::kLimit, *main);
    ASSERT_TRUE(dontTouch);
    user.PressKey(*dontTouch, XK_Escape);
    ASSERT_TRUE(user.WaitUntilGone(*dontTouch));
    const auto outcome = user.WaitForWindow(kMainTitle, std::chrono::seconds(60), *main);
    ASSERT_TRUE(outcome) << Log();
    user.PressKey(*outcome, XK_Return);
    ASSERT_TRUE(user.WaitUntilGone(*outcome));
    user.PressKey(*main, XK_Escape);
    const bool closed = user.WaitUntilGone(*main, std::chrono::seconds(3));
    EXPECT_TRUE(closed) << "Escape did not close the main dialog";
    if (!closed)
        user.Close(*main);  // leave no program behind
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(BuildId(), "2000");
}

TEST_F(ProgramWindowsGuiTest, WindowOpensOnAServerWithNoOtherClient) {
    // A kiosk's xinit or a bare Xvfb: the server resets whenever its last
    // client goes, and refuses connections while it does.
    const testsupport::XvfbServer server(800, 600, {}, testsupport::XvfbServer::kResetWhenIdle);
    ASSERT_FALSE(server.Display().empty());
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        const int raw = std::system(Command("/L", 4, server.Display()).c_str());
        // The box waits for the user until the time runs out; none on the console.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 124) << raw;
        EXPECT_EQ(testsupport::ReadFile(temp.File("out")), "");
        EXPECT_EQ(testsupport::ReadFile(temp.File("err")), "");
    }
}

}  // namespace
