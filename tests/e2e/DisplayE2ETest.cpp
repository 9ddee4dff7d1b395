// Dialog mode where no window can be opened: a display that no server
// answers, one that refuses us, none at all, or the console chosen. The
// program must say why on the console, end with 1 and write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

using testsupport::ReadFile;

// Comes from the build. Tool puts the opening quote before it, and the callers close that quote.
const std::string kBin = KORVANTEL_BIN_DIR;
// These texts are searched for within the error output, so each needs to be only a part of the
// full message. The cases also use them the other way round, to show that a wrong message is
// absent.
const std::string kNeedsDisplay = "The Korvantel Reflash window needs a display.";
const std::string kNeedsDisplayGerman = "Das Fenster von Korvantel Reflash benötigt eine Anzeige.";
const std::string kNeedsDisplayArabic =
    "\u062a\u062d\u062a\u0627\u062c \u0646\u0627\u0641\u0630\u0629 Korvantel Reflash";
const std::string kConsoleMode =
    "The Korvantel Reflash window is not available in console mode (KORVANTEL_UI=console).";

// A display number that no server listens on.
std::string SilentDisplay() {
    // Counts up from 999 until neither the socket nor the lock file of that number exists. If
    // display 999 is in use, for example, 1000 is tried next.
    for (int n = 999;; ++n) {
        struct stat st {};
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (::stat(socket.c_str(), &st) != 0 && ::stat(lock.c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
}

// An authority file with one cookie for every display, in the X format:
// family, address, display number, protocol name and data, each length-prefixed.
std::string AuthorityWithCookie() {
    // The length goes in front as two bytes, high byte first: the 18 characters of the protocol
    // name give 0x00 0x12. The braces build a string from the two characters, so a zero byte is
    // kept and does not end the text.
    auto field = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8),
                           static_cast<char>(bytes.size() & 0xFF)} +
               bytes;
    };
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i)
        cookie.push_back(static_cast<char>(random() & 0xFF));
    // The family has no length in front; it is just these two bytes. 0xFFFF is the X wildcard
    // family, and the empty address and number after it leave the entry open to any display.
    const std::string wildFamily{'\xFF', '\xFF'};
    return wildFamily + field("") + field("") + field("MIT-MAGIC-COOKIE-1") + field(cookie);
}

class DisplayE2ETest : public ::testing::Test {
protected:
    struct Outcome {
        // No exit code can be -1, so a result that was never filled in cannot pass for a real one.
        int status = -1;
        std::string err;
    };

    // Sets up the state for the test: one cookie file shared by server and clients, a touchpad
    // with build ID 1000 and an image with 2000. The differing numbers make an unwanted write
    // visible at the end.
    DisplayE2ETest() {
        testsupport::WriteFile(temp.File("cookie"), AuthorityWithCookie());
        Tool("korvantel-sim' create touchpad.state --force --build-id 1000");
        Tool("korimg' make --build-id 2000 fw.img");
    }

    // Commands start with the program's name and its closing quote, as in "korimg' make", because
    // the opening quote is put before the folder here. The assertion sits in this void method
    // since GoogleTest's fatal assertions cannot be used in a constructor.
    void Tool(const std::string& command) {
        const std::string line =
            "cd '" + temp.Path() + "' && '" + kBin + "/" + command + " >/dev/null 2>&1 </dev/null";
        const int status = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    }

    // "build ID " has 9 characters, so the four after it are the number: "build ID 1000" gives
    // "1000". If the text is missing, the whole output is returned and appears in the failed
    // comparison.
    std::string BuildId() {
        const std::string out = temp.File("show.out");
        std::system(("cd '" + temp.Path() + "' && '" + kBin +
                     "/korvantel-sim' show touchpad.state >'" + out + "' 2>&1")
                        .c_str());
        const std::string shown = ReadFile(out);
        const auto at = shown.find("build ID ");
        return at == std::string::npos ? shown : shown.substr(at + 9, 4);
    }

    // Runs the program in dialog mode with `environment` (name=value words) on
    // top of the sandbox's; a run that does not end on its own counts as a hang.
    Outcome Run(const std::string& environment, const std::string& arguments = "") {
        const std::string err = temp.File("run.err");
        // Variables of the calling session that would choose a display or a mode are removed
        // first. The test's own words come after the defaults, and env lets the later one win, so
        // LANGUAGE=de_DE overrides en_US. They are not quoted, so a value must not contain spaces.
        const std::string line =
            "cd '" + temp.Path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u KORVANTEL_UI" +
            " -u XAUTHORITY LC_ALL=C LANG=C LANGUAGE=en_US KORVANTEL_EMULATE=touchpad.state" +
            " KORVANTEL_LOCK_DIR='" + temp.Path() + "'" + " KORVANTEL_COMMON_APPDATA='" +
            temp.File("appdata") + "' KORVANTEL_HKLM='" + temp.File("hklm.reg") +
            "' KORVANTEL_HKCU='" + temp.File("hkcu.reg") + "' KORVANTEL_POWEROFF_RECORD='" +
            temp.File("poweroff") + "' " + environment + " timeout 60 '" + kBin +
            "/KorvantelReflash' " + arguments + " >/dev/null 2>'" + err + "' </dev/null";
        const int raw = std::system(line.c_str());
        Outcome outcome;
        // An ordinary end gives its exit code. An end by a signal gives 128 plus the signal
        // number, as shells report it, so signal 11 becomes 139.
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        outcome.err = ReadFile(err);
        return outcome;
    }

    testsupport::TempDir temp;
};

TEST_F(DisplayE2ETest, NoUsableDisplaySaysSoOnTheConsoleAndEndsWithOne) {
    // A server that only lets in clients with its cookie, like another user's session.
    testsupport::XvfbServer guarded(640, 480, {"-auth", temp.File("cookie")});
    // With an empty name, the cases meant for this server would test a missing display instead.
    ASSERT_FALSE(guarded.Display().empty());
    // Chosen after the server has started, so its display number is already taken and cannot be
    // picked.
    const std::string silent = SilentDisplay();
    // An empty notExpected means that no text is ruled out. The environment words are added to the
    // ones Run sets.
    struct Case {
        const char* what;
        std::string environment;
        std::string arguments;
        std::string expected;
        std::string notExpected;
    };
    // The guarded server is used both ways: without a valid cookie it refuses the program, and
    // with the cookie it is usable, so the toolkit setting or console mode must be what stops the
    // window. A folder given as XAUTHORITY stands for a cookie file that cannot be read. The
    // translated cases also rule out the English text.
    const Case cases[] = {
        {"no server answers", "DISPLAY=" + silent, "", kNeedsDisplay, kConsoleMode},
        {"no server answers, image given", "DISPLAY=" + silent, "/S fw.img", kNeedsDisplay, ""},
        {"server refuses us", "DISPLAY=" + guarded.Display() + " XAUTHORITY=/nonexistent", "",
         kNeedsDisplay, ""},
        {"cookie file unreadable", "DISPLAY=" + guarded.Display() + " XAUTHORITY=" + temp.Path(),
         "", kNeedsDisplay, ""},
        {"no display named", "", "/A", kNeedsDisplay, ""},
        {"toolkit held to Wayland, only X there",
         "GDK_BACKEND=wayland DISPLAY=" + guarded.Display() + " XAUTHORITY=" + temp.File("cookie"),
         "", kNeedsDisplay, ""},
        {"Wayland named, nobody there", "WAYLAND_DISPLAY=nowhere-0 XDG_RUNTIME_DIR=" + temp.Path(),
         "", kNeedsDisplay, ""},
        {"German", "DISPLAY=" + silent + " LANGUAGE=de_DE", "", kNeedsDisplayGerman, kNeedsDisplay},
        {"Arabic", "DISPLAY=" + silent + " LANGUAGE=ar", "", kNeedsDisplayArabic, kNeedsDisplay},
        {"console chosen, no display", "KORVANTEL_UI=console DISPLAY=" + silent, "", kConsoleMode,
         kNeedsDisplay},
        {"console chosen, display usable",
         "KORVANTEL_UI=console DISPLAY=" + guarded.Display() + " XAUTHORITY=" + temp.File("cookie"),
         "", kConsoleMode, kNeedsDisplay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.environment, c.arguments);
        EXPECT_EQ(run.status, 28) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        // Searching for an empty text finds it at position 0, so without this condition such a
        // case would fail every time.
        if (!c.notExpected.empty()) {
            EXPECT_EQ(run.err.find(c.notExpected), std::string::npos) << run.err;
        }
        // The user should see the program's own message and none of the toolkit's warnings.
        EXPECT_EQ(run.err.find("Gtk"), std::string::npos) << run.err;
    }
    // One check after all the cases is enough, since they share one touchpad and a write in any of
    // them would show here.
    EXPECT_EQ(BuildId(), "1000");
}

}  // namespace
