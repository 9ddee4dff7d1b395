// KorMagn on a headless sway, inside the private session wayland-session.sh
// makes: the lens over the desktop's picture from the Screenshot portal shows
// the pattern beneath it enlarged, pixel for pixel, follows the pointer and the
// wheel, and every way out leaves the screen as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LensModel.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using testsupport::LensModel;
using testsupport::PatternPixel;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

std::string SessionFiles() {
    const char* files = std::getenv("KORVANTEL_SESSION_FILES");
    return files ? files : "";
}

// Runs a command to its end; its exit status, or -1.
int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Sway(const std::string& command) {
    Run("swaymsg -q '" + command + "'");
}

void MovePointer(int x, int y) {
    Sway("seat - cursor set " + std::to_string(x) + " " + std::to_string(y));
}

void Button(const char* button, bool press) {
    Sway(std::string("seat - cursor ") + (press ? "press " : "release ") + button);
}

void Click() {
    Button("button1", true);
    Button("button1", false);
}

std::vector<std::uint32_t> Pattern() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            pixels[static_cast<std::size_t>(y) * kScreenWidth + x] = PatternPixel(x, y);
    return pixels;
}

bool WritePattern(const std::string& path) {
    return testsupport::WritePng(path, kScreenWidth, kScreenHeight, Pattern());
}

// The screen as grim takes it (all outputs, or the one named): 0x00RRGGBB, or
// empty when it failed.
std::vector<std::uint32_t> Grab(const std::string& file, const std::string& output = "") {
    const std::string only = output.empty() ? "" : "-o '" + output + "' ";
    if (Run("grim " + only + "-t ppm '" + file + "' 2>/dev/null") != 0)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (magic != "P6" || width != kScreenWidth || height != kScreenHeight || maxValue != 255)
        return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (std::uint32_t{bytes[3 * i]} << 16) | (std::uint32_t{bytes[3 * i + 1]} << 8) |
                    bytes[3 * i + 2];
    return pixels;
}

std::uint32_t Clean(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight)
        return 0;
    return PatternPixel(x, y);
}

// The outputs at another scale for a test's time.
class OutputScale {
public:
    explicit OutputScale(const std::string& scale) { Sway("output * scale " + scale); }
    ~OutputScale() { Sway("output * scale 1"); }
    OutputScale(const OutputScale&) = delete;
    OutputScale& operator=(const OutputScale&) = delete;
};

struct Outcome {
    int status = -1;
    std::string err;
};

class WaylandMagnifierGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string pattern = SessionFiles() + "/state/pattern.png";
        s_ready = !SessionFiles().empty() && WritePattern(pattern);
        if (s_ready)
            Sway("output * bg " + pattern + " center");
    }

    void SetUp() override {
        ASSERT_TRUE(s_ready) << "not inside wayland-session.sh, or the pattern was not written";
        MovePointer(10, 10);
        ASSERT_EQ(SettlesOn(nullptr), 0) << "the pattern does not show";
    }

    // Every program a test started is ended, so none leaves its overlay to the next.
    void TearDown() override {
        for (pid_t pid : m_started) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    // Pixels of the whole screen that differ from the pattern with this lens on it.
    int Mismatches(const LensModel* lens) {
        const auto shot = Grab(m_temp.File("shot.ppm"));
        if (shot.empty())
            return kScreenWidth * kScreenHeight;
        int wrong = 0;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                std::uint32_t want = Clean(x, y);
                if (lens) {
                    const int i = x - lens->Left();
                    const int j = y - lens->Top();
                    if (i >= 0 && j >= 0 && i < lens->width && j < lens->height)
                        want = lens->Expected(i, j, Clean);
                }
                wrong += shot[static_cast<std::size_t>(y) * kScreenWidth + x] != want;
            }
        return wrong;
    }

    // The last picture taken, for a person to look at, where KORVANTEL_SCREENSHOTS asks.
    void KeepShot(const char* what) {
        const char* folder = std::getenv("KORVANTEL_SCREENSHOTS");
        if (!folder || !*folder)
            return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(folder) + "/wayland-" + info->name() + "-" +
                                 std::to_string(++m_shots) + "-" + what + ".ppm";
        ::Run("cp '" + m_temp.File("shot.ppm") + "' '" + name + "'");
    }

    // Waits until the screen shows the lens (or, null, the bare pattern).
    int SettlesOn(const LensModel* lens) {
        int wrong = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while ((wrong = Mismatches(lens)) != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        KeepShot(wrong == 0 ? "settled" : "unsettled");
        return wrong;
    }

    // Waits until the screen is `picture` again.
    bool ScreenReturnsTo(const std::vector<std::uint32_t>& picture) {
        return ScreenSettles(
            [&](const std::vector<std::uint32_t>& shot) { return shot == picture; });
    }

    // Waits until the area of a lens centred on (x, y) has changed from
    // `picture` by more than a compositor's filtering would change it: the
    // lens shows there.
    bool LensShowsOver(const std::vector<std::uint32_t>& picture, int x, int y) {
        return ScreenSettles([&](const std::vector<std::uint32_t>& shot) {
            if (shot.size() != picture.size())
                return false;
            std::int64_t change = 0, pixels = 0;
            for (int j = y - 50; j < y + 50; ++j)
                for (int i = x - 100; i < x + 100; ++i, ++pixels) {
                    const std::size_t at = static_cast<std::size_t>(j) * kScreenWidth + i;
                    for (int shift : {0, 8, 16})
                        change += std::abs(static_cast<int>((shot[at] >> shift) & 0xFF) -
                                           static_cast<int>((picture[at] >> shift) & 0xFF));
                }
            return change / (3 * pixels) > 20;
        });
    }

    template <typename Reached>
    bool ScreenSettles(Reached reached) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool done = false;
        while (!(done = reached(Grab(m_temp.File("shot.ppm")))) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        KeepShot(done ? "settled" : "unsettled");
        return done;
    }

    static pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv,
                       const std::string& errFile = "") {
        // The extra settings replace the session's own of the same name.
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e; ++e) {
            const std::string setting = *e;
            const std::string name = setting.substr(0, setting.find('=') + 1);
            if (std::none_of(extraEnv.begin(), extraEnv.end(),
                             [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
                env.push_back(setting);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Its standard error goes to `errName` in the test's folder.
    void StartMagnifier(const std::string& settings, std::vector<std::string> env = {},
                        const std::string& errName = "kormagn.err") {
        const std::string hkcu = m_temp.File("hkcu.reg");
        std::ofstream(hkcu) << "REGEDIT4\n\n" << settings;
        env.push_back("KORVANTEL_HKCU=" + hkcu);
        env.push_back("KORVANTEL_HKLM=" + m_temp.File("hklm.reg"));
        m_pid = Spawn({SessionFiles() + "/KorMagn"}, env, m_temp.File(errName));
        ASSERT_GT(m_pid, 0);
        m_started.push_back(m_pid);
    }

    // The program's exit status, or -1 when it did not end in time.
    int WaitForExit(pid_t& pid, int seconds = 15) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    int WaitForExit() { return WaitForExit(m_pid); }

    // Keys through a virtual keyboard: wtype holds it for `holdMs` first, so
    // the magnifier has its keyboard before the keys come.
    void Keys(std::vector<std::string> args, int holdMs) {
        args.insert(args.begin(), {"wtype", "-s", std::to_string(holdMs)});
        m_keys = Spawn(args, {});
        ASSERT_GT(m_keys, 0);
        m_started.push_back(m_keys);
    }
    void WaitForKeys() { EXPECT_EQ(WaitForExit(m_keys), 0); }

    // Moves the pointer to (x, y) of the layout; the lens must settle as `lens`.
    void MoveAndSettle(int x, int y, const LensModel& lens) {
        MovePointer(x, y);
        EXPECT_EQ(SettlesOn(&lens), 0);
    }

    void ClickEndsCleanly() {
        Click();
        EXPECT_EQ(WaitForExit(), 0) << Err();
        EXPECT_EQ(SettlesOn(nullptr), 0);
    }

    std::string Err() const { return testsupport::ReadFile(m_temp.File("kormagn.err")); }

    static bool s_ready;
    testsupport::TempDir m_temp;
    pid_t m_pid = -1;
    pid_t m_keys = -1;
    std::vector<pid_t> m_started;
    int m_shots = 0;
};

bool WaylandMagnifierGuiTest::s_ready = false;

// The default lens (200 x 100 at zoom 2) round (500, 400).
const LensModel kFirstLens{200, 100, 2, 500, 400};

TEST_F(WaylandMagnifierGuiTest, TheLensFollowsThePointerAndTheReleaseRestoresTheScreen) {
    MovePointer(500, 400);
    StartMagnifier("");

    EXPECT_EQ(SettlesOn(&kFirstLens), 0) << Err();

    MovePointer(523, 391);
    const LensModel moved{200, 100, 2, 523, 391};
    EXPECT_EQ(SettlesOn(&moved), 0);

    MovePointer(60, 700);  // a jump, with the lens past the screen's left edge
    const LensModel jumped{200, 100, 2, 60, 700};
    EXPECT_EQ(SettlesOn(&jumped), 0);

    ClickEndsCleanly();
}

// One lens per session, as on X11: a second copy ends the first (status 0,
// as a focus loss does) before it takes the screen's picture, so its lens
// shows the screen without the first one's; its release leaves the screen as
// it was.
TEST_F(WaylandMagnifierGuiTest, ASecondCopyEndsTheFirstAndShowsTheOnlyLens) {
    MovePointer(500, 400);
    StartMagnifier("");
    EXPECT_EQ(SettlesOn(&kFirstLens), 0) << Err();
    pid_t first = m_pid;

    MovePointer(300, 200);
    StartMagnifier("", {}, "second.err");
    EXPECT_EQ(WaitForExit(first), 0) << Err();
    const LensModel second{200, 100, 2, 300, 200};
    EXPECT_EQ(SettlesOn(&second), 0) << testsupport::ReadFile(m_temp.File("second.err"));

    ClickEndsCleanly();
}

// A compositor without the layer shell gets a fullscreen window showing the
// same picture and lens.
TEST_F(WaylandMagnifierGuiTest, WithoutTheLayerShellAFullscreenWindowShowsTheSameLens) {
    MovePointer(450, 350);
    StartMagnifier("", {"KORVANTEL_WAYLAND_NO_LAYER_SHELL=1"});

    const LensModel first{200, 100, 2, 450, 350};
    EXPECT_EQ(SettlesOn(&first), 0) << Err();

    MoveAndSettle(700, 120, {200, 100, 2, 700, 120});

    ClickEndsCleanly();
}

// At an output scale of 2 the surface is half the picture's size in logical
// units: the lens still shows the screen's own pixels one to one, and follows
// the pointer's logical position in them.
TEST_F(WaylandMagnifierGuiTest, AtScaleTwoTheLensShowsTheScreensOwnPixels) {
    const OutputScale scale("2");
    MovePointer(250, 200);
    ASSERT_EQ(SettlesOn(nullptr), 0) << "the pattern does not show at scale 2";
    StartMagnifier("");

    const LensModel first{200, 100, 2, 500, 400};
    EXPECT_EQ(SettlesOn(&first), 0) << Err();

    MoveAndSettle(131, 301, {200, 100, 2, 262, 602});

    ClickEndsCleanly();
}

// A fractional scale: the compositor filters what it shows, so the screen is
// compared with itself before the lens rather than with the pattern.
TEST_F(WaylandMagnifierGuiTest, AtAFractionalScaleTheLensShowsAndLeavesTheScreenAsItWas) {
    const OutputScale scale("1.5");
    MovePointer(300, 250);  // (450, 375) in the screen's pixels
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<std::uint32_t> before = Grab(m_temp.File("shot.ppm"));
    ASSERT_FALSE(before.empty());
    StartMagnifier("");
    EXPECT_TRUE(LensShowsOver(before, 450, 375)) << "no lens at the pointer: " << Err();
    Click();
    EXPECT_EQ(WaitForExit(), 0) << Err();
    EXPECT_TRUE(ScreenReturnsTo(before));
}

// One picture of two outputs does not fit a surface over one output: said,
// status 1, and nothing shown. The second output stays until the session
// ends, so this case runs in a session of its own (see CMakeLists.txt).
TEST_F(WaylandMagnifierGuiTest, TwoOutputsAreRefusedWithTheMessage) {
    Sway("create_output");
    MovePointer(500, 400);
    StartMagnifier("", {"KORVANTEL_UI=console", "LANGUAGE=en"});
    EXPECT_EQ(WaitForExit(), 1) << Err();
    EXPECT_NE(Err().find("KorMagn cannot show its lens"), std::string::npos) << Err();
    EXPECT_NE(Err().find("more than one output"), std::string::npos) << Err();
    EXPECT_TRUE(Grab(m_temp.File("shot.ppm"), "HEADLESS-1") == Pattern());
}

TEST_F(WaylandMagnifierGuiTest, SettingsAndTheControlWheelSetTheLensAndEscapeEndsIt) {
    MovePointer(300, 250);
    StartMagnifier(
        "[HKEY_CURRENT_USER\\Software\\Korvantel\\KorTPEnh\\Magnifier]\n"
        "\"Width\"=dword:00000097\n\"Height\"=dword:0000005b\n\"Zoom\"=dword:00000003\n");
    const LensModel lens{151, 91, 3, 300, 250};
    EXPECT_EQ(SettlesOn(&lens), 0) << Err();

    Keys({"-M", "ctrl", "-s", "2500", "-m", "ctrl"}, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Button("button4", true);  // sway turns the press alone into one notch
    WaitForKeys();
    const LensModel zoomed{151, 91, 4, 300, 250};
    EXPECT_EQ(SettlesOn(&zoomed), 0);

    Keys({"-k", "Escape"}, 1000);
    EXPECT_EQ(WaitForExit(), 0) << Err();
    WaitForKeys();
    EXPECT_EQ(SettlesOn(nullptr), 0);
}

TEST_F(WaylandMagnifierGuiTest, ReleaseEscapeAndATerminationSignalEachLeaveTheScreenAsItWas) {
    enum class Way { Click, Escape, Signal };
    const struct {
        const char* name;
        Way way;
        int signal;
    } ways[] = {{"click", Way::Click, 0},
                {"Escape", Way::Escape, 0},
                {"SIGTERM", Way::Signal, SIGTERM},
                {"SIGINT", Way::Signal, SIGINT},
                {"SIGHUP", Way::Signal, SIGHUP}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        MovePointer(600, 500);
        StartMagnifier("");
        const LensModel lens{200, 100, 2, 600, 500};
        EXPECT_EQ(SettlesOn(&lens), 0) << Err();
        switch (way.way) {
            case Way::Click:
                Click();
                break;
            case Way::Escape:
                Keys({"-k", "Escape"}, 1000);
                break;
            case Way::Signal:
                kill(m_pid, way.signal);
                break;
        }
        EXPECT_EQ(WaitForExit(), 0) << Err();
        if (m_keys > 0)
            WaitForKeys();
        EXPECT_EQ(SettlesOn(nullptr), 0);
    }
}

// Another client taking the keyboard (here as a screen locker takes all
// input) ends the magnifier, which takes its lens away.
TEST_F(WaylandMagnifierGuiTest, AnotherClientTakingTheKeyboardEndsTheMagnifier) {
    MovePointer(400, 300);
    StartMagnifier("");
    const LensModel lens{200, 100, 2, 400, 300};
    EXPECT_EQ(SettlesOn(&lens), 0) << Err();

    pid_t locker = Spawn({SessionFiles() + "/session_input", "inhibit"}, {});
    ASSERT_GT(locker, 0);
    m_started.push_back(locker);
    EXPECT_EQ(WaitForExit(), 0) << Err();
    kill(locker, SIGTERM);
    EXPECT_EQ(WaitForExit(locker), 0);
    EXPECT_EQ(SettlesOn(nullptr), 0);
}

struct FailureCase {
    const char* name;
    const char* environment;
    const char* says;
};

class WaylandMagnifierFailureTest : public WaylandMagnifierGuiTest,
                                    public ::testing::WithParamInterface<FailureCase> {};

// Without the portal there is nothing to magnify: the message, in the user's
// language, on standard error, status 1, and the screen untouched.
TEST_P(WaylandMagnifierFailureTest, SaysWhyAndFails) {
    const FailureCase& c = GetParam();
    MovePointer(500, 400);
    std::vector<std::string> env = {"KORVANTEL_UI=console"};
    const char* bareBus = std::getenv("KORVANTEL_BARE_BUS");
    ASSERT_NE(bareBus, nullptr);
    env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bareBus);
    for (std::string e = c.environment; !e.empty();) {
        const auto space = e.find(' ');
        env.push_back(e.substr(0, space));
        e = space == std::string::npos ? "" : e.substr(space + 1);
    }
    StartMagnifier("", env);
    EXPECT_EQ(WaitForExit(), 1);
    EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
    EXPECT_EQ(SettlesOn(nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WaylandMagnifierFailureTest,
    ::testing::Values(
        FailureCase{"NoPortal", "LANGUAGE=en", "this Wayland desktop offers no Screenshot portal"},
        FailureCase{"NoPortalInGerman", "LANGUAGE=de",
                    "Diese Wayland-Arbeitsumgebung bietet kein Bildschirmfoto-Portal"},
        FailureCase{"NoPortalInArabic", "LANGUAGE=ar",
                    "سطح مكتب Wayland هذا لا يوفر بوابة لقطات الشاشة"},
        FailureCase{"NoSessionBus", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                    "offers no Screenshot portal"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the fake portal hands back beside its code.
enum class PortalFile { None, NotPng, TooWide, NotLocal, Fifo };

struct RefusalCase {
    const char* name;
    const char* language;
    const char* code;
    PortalFile file;
    const char* says;
    const char* detail;
};

// A portal that answers, but gives no picture the lens could show: the user
// or the desktop said no, or its file is not a picture of a screen.
class WaylandMagnifierRefusalTest : public WaylandMagnifierGuiTest,
                                    public ::testing::WithParamInterface<RefusalCase> {
protected:
    // A bus of the test's own with the fake portal on it; its address, or
    // empty when either did not start.
    std::string StartFakePortal(const char* code, const std::string& uri) {
        const std::string socket = m_temp.File("bus");
        const pid_t bus =
            Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket}, {});
        if (bus <= 0 || !Within5s([&] { return std::filesystem::exists(socket); }))
            return {};
        m_started.push_back(bus);
        const std::string address = "unix:path=" + socket;
        const std::string ready = m_temp.File("portal.ready");
        std::vector<std::string> args = {SessionFiles() + "/fake_screenshot_portal", ready, code};
        if (!uri.empty())
            args.push_back(uri);
        const pid_t portal = Spawn(args, {"DBUS_SESSION_BUS_ADDRESS=" + address});
        if (portal <= 0)
            return {};
        m_started.push_back(portal);
        return Within5s([&] { return std::filesystem::exists(ready); }) ? address : std::string();
    }

    template <typename Condition>
    static bool Within5s(Condition done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The portal's file, written as the case wants it; its URI, or empty.
    std::string WritePortalFile(PortalFile file) {
        // A space, which the URI carries escaped.
        m_picture = m_temp.File("portal shot.png");
        const std::string uri = "file://" + m_temp.Path() + "/portal%20shot.png";
        switch (file) {
            case PortalFile::None:
                return {};
            case PortalFile::NotPng:
                testsupport::WriteFile(m_picture, "GIF89a: a picture, but not a PNG");
                return uri;
            case PortalFile::TooWide: {
                // One pixel wider than any screen the program accepts.
                const int width = 32769;
                const std::vector<std::uint32_t> row(width, 0x336699);
                return testsupport::WritePng(m_picture, width, 1, row) ? uri : std::string();
            }
            case PortalFile::NotLocal:
                return "https://example.invalid/shot.png";
            case PortalFile::Fifo:
                // Opened for reading, a FIFO without a writer would hold the
                // program forever.
                return mkfifo(m_picture.c_str(), 0600) == 0 ? uri : std::string();
        }
        return {};
    }

    std::string m_picture;
};

// The refused-screenshot message, in the user's language, on standard error,
// the portal's reason beside it, status 1, the portal's file removed and the
// screen untouched.
TEST_P(WaylandMagnifierRefusalTest, SaysTheScreenshotWasRefusedAndFails) {
    const RefusalCase& c = GetParam();
    MovePointer(500, 400);
    const std::string uri = WritePortalFile(c.file);
    ASSERT_TRUE(c.file == PortalFile::None || !uri.empty());
    const std::string address = StartFakePortal(c.code, uri);
    ASSERT_FALSE(address.empty()) << "the fake portal did not start";

    StartMagnifier("", {"KORVANTEL_UI=console", std::string("LANGUAGE=") + c.language,
                        "DBUS_SESSION_BUS_ADDRESS=" + address});
    EXPECT_EQ(WaitForExit(), 1) << Err();
    EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
    EXPECT_NE(Err().find(c.detail), std::string::npos) << Err();
    if (c.file == PortalFile::NotPng || c.file == PortalFile::TooWide) {
        EXPECT_FALSE(std::filesystem::exists(m_picture)) << "the portal's file was left behind";
    }
    if (c.file == PortalFile::Fifo) {
        EXPECT_TRUE(std::filesystem::is_fifo(m_picture)) << "a file not the portal's was removed";
    }
    EXPECT_EQ(SettlesOn(nullptr), 0);
}

constexpr const char* kRefused =
    "The desktop did not allow KorMagn to take a picture of the screen, so there is nothing to "
    "magnify.";

INSTANTIATE_TEST_SUITE_P(
    Refusals, WaylandMagnifierRefusalTest,
    ::testing::Values(
        RefusalCase{"Cancelled", "en", "1", PortalFile::None, kRefused,
                    "the screenshot was not allowed"},
        RefusalCase{"CancelledInGerman", "de", "1", PortalFile::None,
                    "Die Arbeitsumgebung hat KorMagn nicht erlaubt, ein Bild des Bildschirms "
                    "aufzunehmen",
                    "the screenshot was not allowed"},
        RefusalCase{"Other", "en", "2", PortalFile::None, kRefused,
                    "the portal took no screenshot"},
        RefusalCase{"FileNotAPng", "en", "0", PortalFile::NotPng, kRefused, "Not a PNG file"},
        RefusalCase{"PictureWiderThanAnyScreen", "en", "0", PortalFile::TooWide, kRefused,
                    "a picture of 32769 x 1 pixels"},
        RefusalCase{"FileNotLocal", "en", "0", PortalFile::NotLocal, kRefused,
                    "no local file in \"https://example.invalid/shot.png\""},
        RefusalCase{"FileAFifo", "en", "0", PortalFile::Fifo, kRefused,
                    "portal shot.png: not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
