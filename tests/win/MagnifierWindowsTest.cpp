// KorMagn.exe as a user runs it, on a desktop of its own: the lens shows the
// pattern beneath it enlarged, pixel for pixel, follows the pointer and the
// wheel, and every way out leaves the screen as it was and no button down.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LensModel.h"
#include "tests/win/ProcessStart.h"
#include "tests/win/ProgramRun.h"
#include "tests/win/ScreenPattern.h"

// After our headers: the system's macros would rewrite our names.
#include <windows.h>

namespace {

using testsupport::LensModel;
using testsupport::PatternPixel;
using wintest::Clean;
using wintest::ReadScreen;
using wintest::ScreenHeight;
using wintest::ScreenWidth;

const auto* const g_pattern = ::testing::AddGlobalTestEnvironment(new wintest::PatternEnvironment);

const wchar_t kSettingsKey[] = L"Software\\Korvantel\\KorTPEnh\\Magnifier";
constexpr DWORD kExitTimeoutMs = 10000;

// Whether lens pixel (i, j) shows what the system's stretched copy may make of
// the source. Where the zoom divides the lens size every pixel is exact; where
// it does not, the system may round a column (or row) to the next source pixel.
bool LensPixelRight(const LensModel& lens, std::int32_t i, std::int32_t j, std::uint32_t got) {
    if (got == lens.Expected(i, j, Clean))
        return true;
    if (i == 0 || j == 0 || i == lens.width - 1 || j == lens.height - 1)
        return false;  // the frame
    const std::int32_t sw = lens.width / lens.zoom;
    const std::int32_t sh = lens.height / lens.zoom;
    const std::int32_t x = lens.Left() + (lens.width - sw) / 2 +
                           static_cast<std::int32_t>(std::int64_t{i} * sw / lens.width);
    const std::int32_t y = lens.Top() + (lens.height - sh) / 2 +
                           static_cast<std::int32_t>(std::int64_t{j} * sh / lens.height);
    const std::int32_t dxs = lens.width % lens.zoom ? 1 : 0;
    const std::int32_t dys = lens.height % lens.zoom ? 1 : 0;
    for (std::int32_t dy = 0; dy <= dys; ++dy)
        for (std::int32_t dx = 0; dx <= dxs; ++dx)
            if (got == Clean(x + dx, y + dy))
                return true;
    return false;
}

// The pixels of the whole screen that differ from the pattern with this lens
// on it, and where the first of them lies.
struct Comparison {
    int wrong = 0;
    std::string first;
};

Comparison Compare(const LensModel* lens) {
    const std::vector<std::uint32_t> shown = ReadScreen();
    const int width = ScreenWidth();
    Comparison result;
    for (int y = 0; y < ScreenHeight(); ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t got = shown[static_cast<std::size_t>(y) * width + x];
            std::uint32_t want = Clean(x, y);
            if (lens) {
                const int i = x - lens->Left();
                const int j = y - lens->Top();
                if (i >= 0 && j >= 0 && i < lens->width && j < lens->height) {
                    if (LensPixelRight(*lens, i, j, got))
                        continue;
                    want = lens->Expected(i, j, Clean);
                }
            }
            if (got == want)
                continue;
            if (result.wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06X instead of 0x%06X", x,
                              y, got, want);
                result.first = text;
            }
        }
    return result;
}

// Waits until the screen shows the lens (or, null, the bare pattern).
Comparison SettlesOn(const LensModel* lens) {
    Comparison result;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((result = Compare(lens)).wrong != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return result;
}

// Kept as a picture when screenshots are asked for, numbered within the test.
void ScreenshotOfTheLens() {
    static int count = 0;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("KorMagn-") + test->name() + "-" + std::to_string(++count);
    for (char& c : name)
        if (c == '/')
            c = '-';
    wintest::Screenshot(name);
}

#define EXPECT_SHOWS(lens)                        \
    do {                                          \
        const Comparison shown = SettlesOn(lens); \
        EXPECT_EQ(shown.wrong, 0) << shown.first; \
        ScreenshotOfTheLens();                    \
    } while (0)

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof(input));
}

// As the user's mouse moves the pointer.
void MovePointer(int x, int y) {
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (2 * x + 1) * 65536 / (2 * ScreenWidth()),
              (2 * y + 1) * 65536 / (2 * ScreenHeight()));
}

void Key(WORD key, bool press) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = press ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &input, sizeof(input));
}

void Click() {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
}

// Control and one step of the wheel, as a user zooms.
void ControlWheel(int delta) {
    Key(VK_CONTROL, true);
    SendMouse(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(delta));
    Key(VK_CONTROL, false);
}

bool LeftButtonDown() {
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

class MagnifierWindowsTest : public ::testing::Test {
protected:
    MagnifierWindowsTest() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }
    ~MagnifierWindowsTest() override {
        for (PROCESS_INFORMATION* process : {&m_process, &m_second}) {
            if (!process->hProcess)
                continue;
            ::TerminateProcess(process->hProcess, 255);
            ::WaitForSingleObject(process->hProcess, kExitTimeoutMs);
            ::CloseHandle(process->hProcess);
            ::CloseHandle(process->hThread);
        }
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }

    void SetUp() override {
        const Comparison shown = SettlesOn(nullptr);
        ASSERT_EQ(shown.wrong, 0) << "the pattern is not shown: " << shown.first;
    }

    void Settings(DWORD width, DWORD height, DWORD zoom) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const struct {
            const wchar_t* name;
            DWORD value;
        } values[] = {{L"Width", width}, {L"Height", height}, {L"Zoom", zoom}};
        for (const auto& value : values)
            ::RegSetValueExW(key, value.name, 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value.value), sizeof(DWORD));
        ::RegCloseKey(key);
    }

    void StartMagnifier() { Start(m_process); }
    long WaitForExit() { return WaitForExit(m_process); }

    static void Start(PROCESS_INFORMATION& process) {
        std::wstring commandLine =
            L"\"" + (std::filesystem::path(wintest::ProgramFolder()) / "KorMagn.exe").wstring() +
            L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        ASSERT_TRUE(
            wintest::StartProcess(commandLine, FALSE, 0, nullptr, nullptr, startup, process));
    }

    // The magnifier's exit status, or -1 when it did not end in time.
    static long WaitForExit(PROCESS_INFORMATION& process) {
        if (::WaitForSingleObject(process.hProcess, kExitTimeoutMs) != WAIT_OBJECT_0)
            return -1;
        DWORD status = 0;
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        process = {};
        return static_cast<long>(status);
    }

    // The magnifier's window, the one of its process that is shown.
    HWND MagnifierWindow() const {
        struct Search {
            DWORD process;
            HWND found;
        } search{m_process.dwProcessId, nullptr};
        ::EnumWindows(
            [](HWND hwnd, LPARAM context) -> BOOL {
                auto* s = reinterpret_cast<Search*>(context);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(hwnd, &owner);
                if (owner != s->process || !::IsWindowVisible(hwnd))
                    return TRUE;
                s->found = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION m_process{};
    PROCESS_INFORMATION m_second{};
};

TEST_F(MagnifierWindowsTest, TheLensFollowsThePointerAndEscapeRestoresTheScreen) {
    MovePointer(500, 400);
    StartMagnifier();

    const LensModel first{200, 100, 2, 500, 400};
    EXPECT_SHOWS(&first);

    MovePointer(523, 391);
    const LensModel moved{200, 100, 2, 523, 391};
    EXPECT_SHOWS(&moved);

    MovePointer(60, 700);  // a jump, with the lens past the screen's left edge
    const LensModel jumped{200, 100, 2, 60, 700};
    EXPECT_SHOWS(&jumped);

    Key(VK_ESCAPE, true);
    Key(VK_ESCAPE, false);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_FALSE(LeftButtonDown());
    EXPECT_SHOWS(nullptr);
}

TEST_F(MagnifierWindowsTest, TheSettingsAndTheControlWheelSetTheLensAndAClickEndsIt) {
    Settings(151, 91, 3);
    MovePointer(300, 250);
    StartMagnifier();
    const LensModel lens{151, 91, 3, 300, 250};
    EXPECT_SHOWS(&lens);

    ControlWheel(WHEEL_DELTA);
    const LensModel zoomed{151, 91, 4, 300, 250};
    EXPECT_SHOWS(&zoomed);
    ControlWheel(-WHEEL_DELTA);
    ControlWheel(-WHEEL_DELTA);
    const LensModel least{151, 91, 2, 300, 250};
    EXPECT_SHOWS(&least);

    Click();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_FALSE(LeftButtonDown());
    EXPECT_SHOWS(nullptr);
}

// A user who still holds the button when the magnifier looks for its press:
// magnifying starts all the same, and the user's own release ends it.
TEST_F(MagnifierWindowsTest, AButtonHeldAtTheStartIsThePressAndItsReleaseTheEnd) {
    MovePointer(640, 300);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    StartMagnifier();
    const LensModel lens{200, 100, 2, 640, 300};
    EXPECT_SHOWS(&lens);
    EXPECT_TRUE(LeftButtonDown());

    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_FALSE(LeftButtonDown());
    EXPECT_SHOWS(nullptr);
}

// A second magnifier starts like the first; its window takes the activation,
// which ends the first. Both leave the screen as it was.
TEST_F(MagnifierWindowsTest, ASecondMagnifierEndsTheFirstAndBothRestoreTheScreen) {
    MovePointer(500, 400);
    StartMagnifier();
    const LensModel lens{200, 100, 2, 500, 400};
    EXPECT_SHOWS(&lens);

    Start(m_second);
    EXPECT_EQ(WaitForExit(), 0);
    // Give the second its press before the click that ends it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Click();
    EXPECT_EQ(WaitForExit(m_second), 0);
    EXPECT_FALSE(LeftButtonDown());
    EXPECT_SHOWS(nullptr);
}

enum class Way { Click, Escape, Close, FocusLoss, CaptureLoss, EndOfSession, EngineFailure };

struct WayOut {
    const char* name;
    Way way;
    long exitCode;
    friend void PrintTo(const WayOut& w, std::ostream* out) { *out << w.name; }
};

class MagnifierWayOutTest : public MagnifierWindowsTest,
                            public ::testing::WithParamInterface<WayOut> {
protected:
    ~MagnifierWayOutTest() override {
        if (m_other)
            ::DestroyWindow(m_other);
    }

    void End(Way way) {
        switch (way) {
            case Way::Click:
                Click();
                break;
            case Way::Escape:
                Key(VK_ESCAPE, true);
                Key(VK_ESCAPE, false);
                break;
            case Way::Close:
                ::PostMessageW(MagnifierWindow(), WM_CLOSE, 0, 0);
                break;
            case Way::FocusLoss:
                TakeActivation();
                break;
            case Way::CaptureLoss:
                // What the system sends a window before a box of its own takes
                // the mouse: the window's default handling gives up the capture.
                ::SendMessageW(MagnifierWindow(), WM_CANCELMODE, 0, 0);
                break;
            case Way::EndOfSession:
                ::SendMessageW(MagnifierWindow(), WM_QUERYENDSESSION, 0, 0);
                ::SendMessageW(MagnifierWindow(), WM_ENDSESSION, TRUE, 0);
                break;
            case Way::EngineFailure:
                break;  // its zoom setting fails the first press
        }
    }

    // Another window becomes the active one, as a click on it would make it.
    void TakeActivation() {
        m_other = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                    1, 1, nullptr, nullptr, nullptr, nullptr);
        ::SetForegroundWindow(m_other);
    }

    void CloseOther() {
        if (m_other)
            ::DestroyWindow(m_other);
        m_other = nullptr;
    }

    HWND m_other = nullptr;
};

// Each way out takes the lens away, leaves no button down and ends with its
// code; the next magnifier then gets its press and shows its lens.
TEST_P(MagnifierWayOutTest, RestoresTheScreenAndTheNextMagnifierShowsItsLens) {
    const WayOut& way = GetParam();
    const bool failing = way.way == Way::EngineFailure;
    if (failing)
        Settings(200, 100, 0x10000);
    MovePointer(600, 500);
    StartMagnifier();
    const LensModel lens{200, 100, 2, 600, 500};
    if (!failing) {
        EXPECT_SHOWS(&lens);
    }
    End(way.way);
    EXPECT_EQ(WaitForExit(), way.exitCode);
    CloseOther();
    EXPECT_FALSE(LeftButtonDown());
    EXPECT_SHOWS(nullptr);

    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    MovePointer(420, 300);
    StartMagnifier();
    const LensModel second{200, 100, 2, 420, 300};
    EXPECT_SHOWS(&second);
    Click();
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_SHOWS(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, MagnifierWayOutTest,
                         ::testing::Values(WayOut{"Click", Way::Click, 0},
                                           WayOut{"Escape", Way::Escape, 0},
                                           WayOut{"Close", Way::Close, 0},
                                           WayOut{"FocusLoss", Way::FocusLoss, 0},
                                           WayOut{"CaptureLoss", Way::CaptureLoss, 0},
                                           WayOut{"EndOfSession", Way::EndOfSession, 0},
                                           WayOut{"EngineFailure", Way::EngineFailure, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// What KorMagn.exe carries: its window's template, icon 128, the version and a
// manifest that runs it as the invoking user with access to other programs' windows.
class MagnifierResourcesTest : public ::testing::Test {
protected:
    MagnifierResourcesTest() {
        const std::wstring path =
            (std::filesystem::path(wintest::ProgramFolder()) / "KorMagn.exe").wstring();
        m_program = ::LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    ~MagnifierResourcesTest() override {
        if (m_program)
            ::FreeLibrary(m_program);
    }

    std::string Resource(WORD type, WORD name) const {
        const HRSRC found =
            ::FindResourceW(m_program, MAKEINTRESOURCEW(name), MAKEINTRESOURCEW(type));
        if (!found)
            return {};
        const void* bytes = ::LockResource(::LoadResource(m_program, found));
        return std::string(static_cast<const char*>(bytes), ::SizeofResource(m_program, found));
    }

    HMODULE m_program = nullptr;
};

TEST_F(MagnifierResourcesTest, TheWindowIsASmallTopmostToolPopupWithoutControls) {
    ASSERT_TRUE(m_program);
    const std::string dialog = Resource(5, 102);
    // The extended template's head: version, signature, help ID, extended style,
    // style, number of controls, then position and size in dialog units.
    ASSERT_GE(dialog.size(), 26u);
    struct Head {
        WORD version;
        WORD signature;
        DWORD helpId;
        DWORD exStyle;
        DWORD style;
        WORD controls;
        short x, y, cx, cy;
    } head{};
    std::memcpy(&head, dialog.data(), 26);
    EXPECT_EQ(head.signature, 0xFFFF);
    EXPECT_EQ(head.exStyle,
              static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW));
    EXPECT_EQ(head.style & (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_BORDER),
              static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(head.controls, 0);
    EXPECT_EQ(head.cx, 66);
    EXPECT_EQ(head.cy, 55);
}

TEST_F(MagnifierResourcesTest, IconVersionAndManifest) {
    ASSERT_TRUE(m_program);
    EXPECT_FALSE(Resource(14, 128).empty());  // icon group
    EXPECT_FALSE(Resource(16, 1).empty());    // version
    const std::string manifest = Resource(24, 1);
    // UI access only in a signed build: Windows refuses to start an unsigned
    // program that asks for it.
    EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"" KORVANTEL_EXPECTED_UIACCESS "\""),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    // Aware of each monitor's DPI, it gets the screen in its own pixels at any
    // display scaling. (Wine treats every program so: only the manifest shows it.)
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
}

}  // namespace
