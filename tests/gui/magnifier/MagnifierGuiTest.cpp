// KorMagn on a private X server: the lens shows the pattern beneath it enlarged,
// pixel for pixel, follows the pointer and the wheel, and leaves the screen as it was.
// Before Xlib, whose macros clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LensModel.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

using testsupport::LensModel;
using testsupport::PatternPixel;

// The server, the painted pattern and the pixel comparison share these sizes.
// MagnifierHugeLensTest also expects an oversized lens to shrink to exactly them.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Runs the magnifier as a separate process and judges it only from outside. XTest supplies the
// pointer, buttons and keys, and XGetImage reads back the whole screen, which must equal the
// painted pattern with the LensModel's prediction laid over it. The server and connection are
// static and shared by a suite's tests, so buttons, windows or focus left behind by one test reach
// the next. The process and its settings files belong to a single test.
class MagnifierGuiTest : public ::testing::Test {
protected:
    // The derived fixtures inherit this and use the same statics, so each suite that runs starts
    // its own server and overwrites both pointers.
    static void SetUpTestSuite() {
        s_server = new testsupport::XvfbServer(kScreenWidth, kScreenHeight);
        s_display = XOpenDisplay(s_server->Display().c_str());
        if (s_display)
            PaintPatternOnRoot();
    }
    static void TearDownTestSuite() {
        // The connection must close while the server still runs, because XCloseDisplay talks to it
        // and Xlib's default handler for a lost connection exits the whole test program.
        if (s_display)
            XCloseDisplay(s_display);
        delete s_server;
    }

    void SetUp() override {
        ASSERT_NE(s_display, nullptr) << "Xvfb did not start";
        // Repaints the root from its background pixmap, which wipes anything an earlier test left
        // drawn there.
        XClearWindow(s_display, Root());
        XSync(s_display, False);
    }

    void TearDown() override {
        // The pid is positive only while a child has not been reaped. The check matters because
        // kill with -1 would signal every process this user may signal. Waiting afterwards keeps
        // the old program from drawing into the next test.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    static Window Root() { return DefaultRootWindow(s_display); }

    // The pattern is the root's background, so it is also what an exposed root shows.
    static void PaintPatternOnRoot() {
        const int screen = DefaultScreen(s_display);
        Pixmap pixmap = XCreatePixmap(s_display, Root(), kScreenWidth, kScreenHeight,
                                      static_cast<unsigned>(DefaultDepth(s_display, screen)));
        // The new pixmap's contents are undefined. It is read only to obtain an image with the
        // server's depth and byte layout, and the loop then overwrites every pixel.
        XImage* image =
            XGetImage(s_display, pixmap, 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                XPutPixel(image, x, y, PatternPixel(x, y));
        GC gc = XCreateGC(s_display, pixmap, 0, nullptr);
        XPutImage(s_display, pixmap, gc, image, 0, 0, 0, 0, kScreenWidth, kScreenHeight);
        XFreeGC(s_display, gc);
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(s_display, Root(), pixmap);
        // The server keeps the pixmap for as long as the root uses it as background, so the
        // client's handle can go at once.
        XFreePixmap(s_display, pixmap);
        // Setting a background does not repaint a window; the pattern appears only with this
        // clear.
        XClearWindow(s_display, Root());
        XSync(s_display, False);
    }

    // What the screen shows without a lens: the pattern, and a window if one is up.
    static std::uint32_t Clean(std::int32_t x, std::int32_t y) {
        // Mismatches itself asks only for points on the screen, so this branch serves
        // LensModel::Expected, which receives this function as its source of pixels. Beyond the
        // screen's edge the lens is expected to show black.
        if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight)
            return 0;
        // With s_window empty no x is both at least 0 and below 0, so the pattern counts
        // everywhere.
        if (x >= s_window.left && x < s_window.right && y >= s_window.top && y < s_window.bottom)
            return s_windowColour;
        return PatternPixel(x, y);
    }

    // Pixels of the whole screen that differ from the pattern with this lens on it.
    static int Mismatches(const LensModel* lens) {
        // Reading the root includes the visible windows on top of it, so a lens is captured along
        // with any other window.
        XImage* image =
            XGetImage(s_display, Root(), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
        int wrong = 0;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                std::uint32_t want = Clean(x, y);
                if (lens) {
                    // Position within the lens. Since x and y stay on the screen, the part of a
                    // lens beyond an edge is not compared.
                    const int i = x - lens->Left();
                    const int j = y - lens->Top();
                    if (i >= 0 && j >= 0 && i < lens->width && j < lens->height)
                        want = lens->Expected(i, j, Clean);
                }
                // Only the low 24 bits of the screen's pixel are kept, so an expected colour must
                // have a zero top byte, as 0x00C000 has.
                wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != want;
            }
        XDestroyImage(image);
        return wrong;
    }

    // Waits until the screen shows the lens (or, null, the bare pattern).
    static int SettlesOn(const LensModel* lens) {
        int wrong = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The program draws in its own time, so a single comparison would race with it. The screen
        // is compared at least once, and after ten seconds the last count of wrong pixels is
        // returned for the test to report.
        while ((wrong = Mismatches(lens)) != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return wrong;
    }

    static void MovePointer(int x, int y) {
        // The sync ensures the server has processed the motion, not that the magnifier has reacted
        // to it; callers use SettlesOn for that.
        XTestFakeMotionEvent(s_display, DefaultScreen(s_display), x, y, CurrentTime);
        XSync(s_display, False);
    }

    static void Button(unsigned button, bool press) {
        XTestFakeButtonEvent(s_display, button, press, CurrentTime);
        XSync(s_display, False);
    }

    static void Click() {
        Button(1, true);
        Button(1, false);
    }

    // The buttons the pointer holds now, as a client sees them.
    static unsigned ButtonsDown() {
        Window rootReturn, childReturn;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        XQueryPointer(s_display, Root(), &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY,
                      &mask);
        // The mask also carries modifiers such as Control, which are dropped here.
        return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
    }

    // Another window takes the focus, as a click on it would give it.
    static Window TakeFocus() {
        XSetWindowAttributes attributes{};
        // Keeps a window manager out of the mapping, so the window is viewable when it is given
        // the focus; XSetInputFocus fails with BadMatch otherwise.
        attributes.override_redirect = True;
        // No background is set, so the server leaves the pixels beneath as they were and
        // whole-screen comparisons still hold while the window is up. The caller destroys it.
        const Window other =
            XCreateWindow(s_display, Root(), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(s_display, other);
        XSync(s_display, False);
        XSetInputFocus(s_display, other, RevertToPointerRoot, CurrentTime);
        XSync(s_display, False);
        return other;
    }

    static void Key(KeySym key, bool press) {
        // XTest takes keycodes, so the symbol is looked up in the server's keyboard map first.
        XTestFakeKeyEvent(s_display, XKeysymToKeycode(s_display, key), press, CurrentTime);
        XSync(s_display, False);
    }

    // Starts the program with these registry settings, replacing those of an earlier start in the
    // same test. Empty settings leave just the file's header, and the tests then expect a 200 by
    // 100 lens at zoom 2. The new pid overwrites m_pid, so a child still running must have its pid
    // saved first.
    void StartMagnifier(const std::string& settings, const std::string& extraEnv = "") {
        const std::string hkcu = m_temp.File("hkcu.reg");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the program starts.
        std::ofstream(hkcu) << "REGEDIT4\n\n" << settings;
        // This is the child's entire environment; nothing is inherited from the test.
        std::vector<std::string> env = {"DISPLAY=" + s_server->Display(), "KORVANTEL_HKCU=" + hkcu,
                                        "KORVANTEL_HKLM=" + m_temp.File("hklm.reg")};
        if (!extraEnv.empty())
            env.push_back(extraEnv);
        std::vector<char*> envp;
        // The pointers refer to the strings inside env, so env must not grow or change from here
        // until the spawn.
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char program[] = KORMAGN_PATH;
        char* argv[] = {program, nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, program, nullptr, nullptr, argv, envp.data()), 0);
    }

    // A click ends the magnifier, which leaves the screen as it was and no button down.
    void ClickEndsCleanly() {
        Click();
        EXPECT_EQ(WaitForExit(), 0);
        EXPECT_EQ(ButtonsDown(), 0u);
        // Compared once, without settling: the screen must already be restored when the process is
        // gone.
        EXPECT_EQ(Mismatches(nullptr), 0);
    }

    // The program's exit status, or -1 when it did not end in time.
    int WaitForExit() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            // WNOHANG keeps a hung program from blocking the test; on a timeout m_pid stays set
            // and TearDown ends the child.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Once reaped, the pid may be reused by another process, so TearDown must not
                // signal it.
                m_pid = -1;
                // Death by a signal gives -1, so an expected status of 0 also proves that the
                // program ended by a normal exit.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Right and bottom are exclusive: 380 to 440 covers columns 380 to 439, 60 in all.
    struct Area {
        int left, top, right, bottom;
    };
    static testsupport::XvfbServer* s_server;
    static Display* s_display;
    // Static because Clean is passed on as a plain function without an object. It outlives a test,
    // so whoever sets it must empty it again.
    static Area s_window;
    static std::uint32_t s_windowColour;
    testsupport::TempDir m_temp;
    pid_t m_pid = -1;
};

testsupport::XvfbServer* MagnifierGuiTest::s_server = nullptr;
Display* MagnifierGuiTest::s_display = nullptr;
MagnifierGuiTest::Area MagnifierGuiTest::s_window{};
std::uint32_t MagnifierGuiTest::s_windowColour = 0;

TEST_F(MagnifierGuiTest, TheLensFollowsThePointerAndTheReleaseRestoresTheScreen) {
    MovePointer(500, 400);
    StartMagnifier("");

    // The model takes width, height, zoom and the pointer's x and y.
    const LensModel first{200, 100, 2, 500, 400};
    EXPECT_EQ(SettlesOn(&first), 0);

    // A move of 23 and -9 pixels is smaller than the lens, so its old and new places overlap. The
    // later jump of -463 columns exceeds its width of 200, so there they do not.
    MovePointer(523, 391);
    const LensModel moved{200, 100, 2, 523, 391};
    EXPECT_EQ(SettlesOn(&moved), 0);

    MovePointer(60, 700);  // a jump, with the lens past the screen's left edge
    const LensModel jumped{200, 100, 2, 60, 700};
    EXPECT_EQ(SettlesOn(&jumped), 0);

    ClickEndsCleanly();
}

TEST_F(MagnifierGuiTest, SettingsAndTheControlWheelSetTheLensAndEscapeEndsIt) {
    MovePointer(300, 250);
    StartMagnifier(
        "[HKEY_CURRENT_USER\\Software\\Korvantel\\KorTPEnh\\Magnifier]\n"
        "\"Width\"=dword:00000097\n\"Height\"=dword:0000005b\n\"Zoom\"=dword:00000003\n");

    // The hexadecimal settings 97 and 5b are 151 and 91. Neither divides evenly by the zoom: 151
    // is 50 * 3 + 1, and at zoom 4 it is 37 * 4 + 3, so the lens ends in a partly shown source
    // pixel.
    const LensModel lens{151, 91, 3, 300, 250};
    EXPECT_EQ(SettlesOn(&lens), 0);

    // Button 4 is one wheel notch up. With Control held it raises the zoom from 3 to 4 and leaves
    // the lens's size and place alone.
    Key(XK_Control_L, true);
    Button(4, true);
    Button(4, false);
    Key(XK_Control_L, false);
    const LensModel zoomed{151, 91, 4, 300, 250};
    EXPECT_EQ(SettlesOn(&zoomed), 0);

    Key(XK_Escape, true);
    Key(XK_Escape, false);
    EXPECT_EQ(WaitForExit(), 0);
    // This test sent no release of button 1, so a button still down would be the magnifier's own
    // press.
    EXPECT_EQ(ButtonsDown(), 0u);
    EXPECT_EQ(Mismatches(nullptr), 0);
}

TEST_F(MagnifierGuiTest, WithoutSharedMemoryTheLensIsTheSame) {
    MovePointer(700, 20);  // past the top edge: captures take the partial path too
    StartMagnifier("", "KORVANTEL_NO_XSHM=1");

    const LensModel lens{200, 100, 2, 700, 20};
    EXPECT_EQ(SettlesOn(&lens), 0);
    MovePointer(705, 24);
    const LensModel moved{200, 100, 2, 705, 24};
    EXPECT_EQ(SettlesOn(&moved), 0);

    ClickEndsCleanly();
}

TEST_F(MagnifierGuiTest, AnotherWindowTakingTheFocusEndsTheMagnifier) {
    MovePointer(400, 300);
    StartMagnifier("");
    const LensModel lens{200, 100, 2, 400, 300};
    EXPECT_EQ(SettlesOn(&lens), 0);

    const Window other = TakeFocus();

    EXPECT_EQ(WaitForExit(), 0);
    XDestroyWindow(s_display, other);
    XSync(s_display, False);
    EXPECT_EQ(ButtonsDown(), 0u);
    EXPECT_EQ(SettlesOn(nullptr), 0);
}

TEST_F(MagnifierGuiTest, WindowsOnTheScreenAreMagnifiedAndPaintedOver) {
    // Set before any comparison, since Clean reads it. At zoom 2 the lens enlarges 100 by 50
    // pixels, more than the window's 60 by 40, so it must show both window and pattern.
    s_window = {380, 280, 440, 320};
    s_windowColour = 0x00C000;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = s_windowColour;
    const Window other = XCreateWindow(
        s_display, Root(), s_window.left, s_window.top, s_window.right - s_window.left,
        s_window.bottom - s_window.top, 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(s_display, other);
    XSync(s_display, False);

    MovePointer(400, 300);
    StartMagnifier("");
    const LensModel lens{200, 100, 2, 400, 300};
    EXPECT_EQ(SettlesOn(&lens), 0);

    // The window is still up and s_window still set, so the restored screen must include the
    // window as well as the pattern.
    ClickEndsCleanly();

    XDestroyWindow(s_display, other);
    XSync(s_display, False);
    s_window = {};
}

enum class Way { Click, Escape, FocusLoss, EngineFailure, Signal };

// One row of the table: how to end the program and the status WaitForExit must then return. The
// signal number is read only for Way::Signal.
struct WayOut {
    const char* name;
    Way way;
    int signal;
    int exitCode;
    friend void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }
};

class MagnifierWayOutTest : public MagnifierGuiTest, public ::testing::WithParamInterface<WayOut> {
protected:
    void End(const WayOut& way) {
        switch (way.way) {
            case Way::Click:
                Click();
                break;
            case Way::Escape:
                Key(XK_Escape, true);
                Key(XK_Escape, false);
                break;
            case Way::FocusLoss:
                m_other = TakeFocus();
                break;
            case Way::EngineFailure:
                break;  // its zoom setting fails the first press
            case Way::Signal:
                kill(m_pid, way.signal);
                break;
        }
    }
    // Destroying the window here rather than in End keeps it up while the next magnifier starts,
    // which must then show its lens despite it. The destructor runs before the suite closes the
    // display.
    ~MagnifierWayOutTest() override {
        if (m_other) {
            XDestroyWindow(s_display, m_other);
            XSync(s_display, False);
        }
    }
    Window m_other = 0;
};

// Each way out leaves the pointer's buttons as they were, so the next magnifier
// gets its press and shows its lens.
TEST_P(MagnifierWayOutTest, LeavesNoButtonDownAndTheNextMagnifierShowsItsLens) {
    const WayOut& way = GetParam();
    const bool failing = way.way == Way::EngineFailure;
    MovePointer(600, 500);
    StartMagnifier(failing ? "[HKEY_CURRENT_USER\\Software\\Korvantel\\KorTPEnh\\Magnifier]\n"
                             "\"Zoom\"=dword:00010000\n"
                           : "");
    const LensModel lens{200, 100, 2, 600, 500};
    // With the failing zoom, 0x10000 or 65536, no lens is awaited; the test goes straight to the
    // exit status.
    if (!failing) {
        EXPECT_EQ(SettlesOn(&lens), 0);
    }
    End(way);
    EXPECT_EQ(WaitForExit(), way.exitCode);
    EXPECT_EQ(ButtonsDown(), 0u);
    EXPECT_EQ(SettlesOn(nullptr), 0);

    // The second lens is 200 rows above the first and only 100 high, so remains of the first would
    // not be hidden beneath it.
    MovePointer(420, 300);
    StartMagnifier("");
    const LensModel second{200, 100, 2, 420, 300};
    EXPECT_EQ(SettlesOn(&second), 0);
    ClickEndsCleanly();
}

INSTANTIATE_TEST_SUITE_P(Ways, MagnifierWayOutTest,
                         ::testing::Values(WayOut{"Click", Way::Click, 0, 0},
                                           WayOut{"Escape", Way::Escape, 0, 0},
                                           WayOut{"FocusLoss", Way::FocusLoss, 0, 0},
                                           WayOut{"EngineFailure", Way::EngineFailure, 0, 2},
                                           WayOut{"SIGTERM", Way::Signal, SIGTERM, 0},
                                           WayOut{"SIGINT", Way::Signal, SIGINT, 0},
                                           WayOut{"SIGHUP", Way::Signal, SIGHUP, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LargeLensCase {
    const char* name;
    const char* env;
};

class MagnifierLargeLensTest : public MagnifierGuiTest,
                               public ::testing::WithParamInterface<LargeLensCase> {};

// A lens this large reads only the strips a move uncovers, in whole rows or
// narrow blocks, and partly off the screen near its edges.
TEST_P(MagnifierLargeLensTest, StaysExactWhileItMoves) {
    MovePointer(500, 380);
    StartMagnifier(
        "[HKEY_CURRENT_USER\\Software\\Korvantel\\KorTPEnh\\Magnifier]\n"
        "\"Width\"=dword:00000259\n\"Height\"=dword:00000190\n\"Zoom\"=dword:00000004\n",
        GetParam().env);
    // The first point checks the lens where it starts. Small steps such as 7, -3 follow, and a
    // jump of 574, 442 that clears the lens's 400 rows. Half the lens is about 300 by 200, so 230,
    // 150 lies too near the left and top edges for it to fit, and 800, 600 too near the right and
    // bottom.
    const struct {
        int x, y;
    } path[] = {{500, 380}, {507, 377}, {503, 386}, {230, 150}, {226, 158}, {800, 600}, {809, 611}};
    for (const auto& point : path) {
        // Each position must settle before the next move, so an error is reported at the point
        // where it arose.
        MovePointer(point.x, point.y);
        const LensModel lens{601, 400, 4, point.x, point.y};
        EXPECT_EQ(SettlesOn(&lens), 0) << "at " << point.x << ", " << point.y;
    }
    ClickEndsCleanly();
}

INSTANTIATE_TEST_SUITE_P(Memory, MagnifierLargeLensTest,
                         ::testing::Values(LargeLensCase{"Shared", ""},
                                           LargeLensCase{"Unshared", "KORVANTEL_NO_XSHM=1"}),
                         [](const auto& info) { return std::string(info.param.name); });

class MagnifierHugeLensTest : public MagnifierGuiTest,
                              public ::testing::WithParamInterface<const char*> {};

// A lens set larger than the screen is the screen's size, so it needs no more
// memory than the screen's pixels.
TEST_P(MagnifierHugeLensTest, IsBoundedByTheScreen) {
    MovePointer(500, 400);
    const std::string size = GetParam();
    StartMagnifier(
        "[HKEY_CURRENT_USER\\Software\\Korvantel\\KorTPEnh\\Magnifier]\n"
        "\"Width\"=dword:" +
        size + "\n\"Height\"=dword:" + size + "\n");
    // Both sizes exceed the screen: 7fffffff is 2147483647, and 4000 is 16384, whose square is
    // 268435456 pixels against the screen's 786432. The zoom is not set and stays at 2.
    const LensModel lens{kScreenWidth, kScreenHeight, 2, 500, 400};
    EXPECT_EQ(SettlesOn(&lens), 0);

    ClickEndsCleanly();
}

INSTANTIATE_TEST_SUITE_P(Sizes, MagnifierHugeLensTest, ::testing::Values("7fffffff", "00004000"));

// The second takes the focus, which ends the first, and must keep it.
TEST_F(MagnifierGuiTest, ASecondMagnifierStartedWhileTheFirstRunsShowsItsLens) {
    MovePointer(300, 300);
    StartMagnifier("");
    const LensModel first{200, 100, 2, 300, 300};
    EXPECT_EQ(SettlesOn(&first), 0);

    // WaitForExit works on m_pid and resets it to -1, so the two pids are swapped through it: the
    // first to await its end, then the second so that the closing click and TearDown act on it.
    const pid_t firstPid = m_pid;
    StartMagnifier("");
    const pid_t secondPid = m_pid;
    m_pid = firstPid;
    EXPECT_EQ(WaitForExit(), 0);
    m_pid = secondPid;
    EXPECT_EQ(SettlesOn(&first), 0);  // its press is made where the first lens was
    // Both programs draw the same lens at 300, 300; following the pointer shows that the second
    // one is alive and not just a picture left behind.
    MovePointer(320, 310);
    const LensModel second{200, 100, 2, 320, 310};
    EXPECT_EQ(SettlesOn(&second), 0);

    ClickEndsCleanly();
}

TEST_F(MagnifierGuiTest, AButtonHeldAtStartStillShowsTheLensAndItsReleaseEndsIt) {
    MovePointer(500, 400);
    // The button goes down before the program exists, so the magnifier starts with it already
    // held.
    Button(1, true);
    StartMagnifier("");
    const LensModel lens{200, 100, 2, 500, 400};
    EXPECT_EQ(SettlesOn(&lens), 0);

    // Only a release is sent, with no fresh press, so the hold begun before the start is what ends
    // the magnifier.
    Button(1, false);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ButtonsDown(), 0u);
    EXPECT_EQ(Mismatches(nullptr), 0);
}

}  // namespace
