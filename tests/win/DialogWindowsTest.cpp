// KorvantelReflash.exe's dialogs as real windows under Wine, driven with the
// mouse and the keyboard by this program: the whole reflash of an emulated
// touchpad, the advanced dialog's choice, the about box from the system menu,
// the confirmation's ways out, and the answers to suspend and the end of the
// session. Screenshots of the three dialogs go to KORVANTEL_SCREENSHOTS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WideText.h"
#include "tests/support/TempDir.h"
#include "tests/win/ProgramRun.h"
#include "tests/win/WindowDriver.h"

#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using wintest::Outcome;
using wintest::WindowDriver;

// The transport the dialog reflashes through: the default one, the driver's
// component, which emulation serves in the program itself.
const char kTransportArguments[] = "";

// Controls of the templates.
constexpr int kStart = 1006;
// How long a clicked box may take to go before the click counts as lost.
constexpr std::chrono::milliseconds kClickSettles{10000};
constexpr int kAdvanced = 1007;
constexpr int kCurrentVersion = 1020;
constexpr int kNewVersion = 1022;
constexpr int kProgress = 1000;
constexpr int kDeviceList = 1009;
constexpr int kImageList = 1026;
constexpr int kImageInfo = 1015;
constexpr int kBrowse = 1002;
constexpr int kAboutTitle = 103;
constexpr int kAboutVersion = 104;
constexpr UINT kAboutCommand = 0x10;

// The file dialog's file name: an edit box, or a combo box on newer systems.
constexpr int kFileNameEdit = 0x480;
constexpr int kFileNameCombo = 0x47C;

// Power answers as the system numbers them.
constexpr WPARAM kQuerySuspend = 0;
constexpr WPARAM kSuspend = 4;
constexpr LRESULT kQueryDeny = 0x424D5144;

// The language the program shows, for the screenshots' names.
std::string LanguageTag() {
    switch (PRIMARYLANGID(::GetUserDefaultUILanguage())) {
        case LANG_GERMAN:
            return "de";
        case LANG_ARABIC:
            return "ar";
        case LANG_JAPANESE:
            return "ja";
        default:
            return "en";
    }
}

// The lines of a list box of another program.
std::vector<std::string> ListLines(HWND dialog, int id) {
    HWND list = ::GetDlgItem(dialog, id);
    std::vector<std::string> lines;
    const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT line = 0; line < count; ++line) {
        std::wstring text(static_cast<std::size_t>(::SendMessageW(list, LB_GETTEXTLEN, line, 0)),
                          L'\0');
        ::SendMessageW(list, LB_GETTEXT, line, reinterpret_cast<LPARAM>(text.data()));
        lines.push_back(platform::Narrow(text.c_str()));
    }
    return lines;
}

// A window that nothing painted shows black where its face should be.
void ExpectPainted(const WindowDriver::Picture& picture, const std::string& what) {
    EXPECT_LT(picture.DarkShare(), 0.5) << what << " is black";
}

// The screen's DPI, which the test's prefix was given.
int ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// The screenshots' names: language, and the DPI where it is not 96.
std::string ScreenshotTag() {
    const int dpi = ScreenDpi();
    return LanguageTag() + (dpi == 96 ? "" : "-" + std::to_string(dpi));
}

// The height of a template's `dialogUnits` in pixels at the screen's DPI: its
// font (the shell's dialog font at `points`) has a height of 8 of them.
int TemplateHeight(int dialogUnits, int points) {
    HFONT font = ::CreateFontW(-::MulDiv(points, ScreenDpi(), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                               FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ previous = ::SelectObject(screen, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(screen, &metrics);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);
    return ::MulDiv(dialogUnits, metrics.tmHeight, 8);
}

int ClientHeight(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    return client.bottom;
}

class DialogWindowsTest : public ::testing::Test {
protected:
    DialogWindowsTest() { fs::create_directory(Path("appdata")); }
    ~DialogWindowsTest() override {
        // A test that stopped half-way leaves no program behind.
        if (m_program.joinable()) {
            if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, m_processId)) {
                ::TerminateProcess(process, 255);
                ::CloseHandle(process);
            }
            m_program.join();
        }
    }

    std::string Path(const std::string& name) const {
        return (fs::path(temp.Path()) / name).string();
    }
    std::string Log() const {
        return ReadFile(Path("appdata\\Korvantel\\KorReflash\\KorReflash.log"));
    }
    Outcome Tool(const std::string& name, const std::string& arguments) {
        const std::string program = (fs::path(wintest::ProgramFolder()) / name).string();
        return wintest::Run({"\"" + program + "\" " + arguments, temp.Path(), {}});
    }
    void CreateTouchpad(const std::string& options = "") {
        const Outcome made = Tool("korvantel-sim.exe", "create touchpad.state --force " + options);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void MakeImage(const std::string& name, const std::string& options) {
        const Outcome made = Tool("korimg.exe", "make " + options + " \"" + name + "\"");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string ShowTouchpad() { return Tool("korvantel-sim.exe", "show touchpad.state").out; }

    // Starts the program with its windows; returns its main dialog.
    HWND StartProgram() {
        const std::string program =
            (fs::path(wintest::ProgramFolder()) / "KorvantelReflash.exe").string();
        wintest::ProgramRun run{"\"" + program + "\" " + kTransportArguments,
                                temp.Path(),
                                {{"KORVANTEL_UI", ""},
                                 {"KORVANTEL_EMULATE", Path("touchpad.state")},
                                 {"KORVANTEL_COMMON_APPDATA", Path("appdata")},
                                 {"KORVANTEL_POWEROFF_RECORD", Path("poweroff")}}};
        m_program = std::thread([this, run] { m_outcome = wintest::Run(run); });
        HWND main = WindowDriver::WaitForWindow([] { return WindowDriver::DialogWith(kStart); });
        if (main)
            ::GetWindowThreadProcessId(main, &m_processId);
        return main;
    }
    // Waits for the program's end; its outcome.
    Outcome EndOfProgram() {
        if (m_program.joinable())
            m_program.join();
        return m_outcome;
    }

    // Clicks a control until `done` holds. A window is visible to the program
    // before it reaches the X server, and a click sent earlier falls on the
    // window beneath; the window usually takes the foreground once it can take
    // clicks, but not always under Wine. So, as a user would, a click that
    // changed nothing is repeated while the window stays.
    static bool ClickUntil(HWND window, int id, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3 && ::IsWindow(window); ++attempt) {
            WindowDriver::WaitFor([window] { return ::GetForegroundWindow() == window; },
                                  kClickSettles);
            WindowDriver::ClickItem(window, id);
            if (WindowDriver::WaitFor(done, kClickSettles))
                return true;
        }
        return done();
    }

    // The advanced dialog, opened with its button; null when it did not come.
    static HWND OpenAdvanced(HWND main) {
        ClickUntil(main, kAdvanced,
                   [] { return WindowDriver::DialogWith(kDeviceList) != nullptr; });
        return WindowDriver::DialogWith(kDeviceList);
    }

    // Clicks OK on the box that says `text`; false when no such box came.
    static bool AcknowledgeBox(const std::string& text, int button = IDOK) {
        HWND box = WindowDriver::WaitForWindow([&] { return WindowDriver::BoxSaying(text); });
        return box && ClickUntil(box, button, [box] { return !::IsWindow(box); });
    }

    // Start, Yes on the confirmation, OK on the warning: the reflash runs.
    static void StartReflash(HWND main) {
        ASSERT_TRUE(WindowDriver::ItemEnabled(main, kStart)) << "no image chosen for the touchpad";
        ASSERT_TRUE(
            ClickUntil(main, kStart,
                       [] { return WindowDriver::BoxSaying("will be reflashed with") != nullptr; }))
            << "no confirmation\n"
            << WindowDriver::Describe();
        ASSERT_TRUE(AcknowledgeBox("will be reflashed with", IDYES)) << "no confirmation\n"
                                                                     << WindowDriver::Describe();
        ASSERT_TRUE(AcknowledgeBox("We are going to reflash")) << "no warning\n"
                                                               << WindowDriver::Describe();
    }

    // A click on the close box at the right of a window's title bar.
    static void ClickCloseBox(HWND window) {
        RECT frame{};
        ::GetWindowRect(window, &frame);
        const int caption = ::GetSystemMetrics(SM_CYCAPTION);
        WindowDriver::ClickScreen(POINT{frame.right - caption / 2 - ::GetSystemMetrics(SM_CXFRAME),
                                        frame.top + caption / 2 + ::GetSystemMetrics(SM_CYFRAME)});
    }

    testsupport::TempDir temp;
    std::thread m_program;
    Outcome m_outcome;
    DWORD m_processId = 0;
};

TEST_F(DialogWindowsTest, StartWritesTheNewFirmwareAndOkEnds) {
    CreateTouchpad("--build-id 1000");
    MakeImage("VR0002000.img", "--build-id 2000");
    HWND main = StartProgram();
    ASSERT_TRUE(main) << "no main dialog\n" << Log();
    EXPECT_EQ(WindowDriver::ItemText(main, kCurrentVersion), "1000");
    StartReflash(main);
    ASSERT_TRUE(AcknowledgeBox("Reflash succeeded.")) << Log();
    ASSERT_TRUE(WindowDriver::WaitFor([main] { return WindowDriver::ItemText(main, 2) == "&Ok"; }));
    // The bar stands where the last firmware block left it.
    EXPECT_GT(::SendMessageW(::GetDlgItem(main, kProgress), 0x0408 /* PBM_GETPOS */, 0, 0), 90);
    WindowDriver::ClickItem(main, IDCANCEL);
    const Outcome ended = EndOfProgram();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos) << Log();
}

// The confirmation has no Cancel: Escape and its close box leave it open or
// answer No; either way nothing is written, and No ends the question.
TEST_F(DialogWindowsTest, EscapeAndTheCloseBoxOnTheConfirmationWriteNothing) {
    CreateTouchpad("--build-id 1000");
    MakeImage("VR0002000.img", "--build-id 2000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    for (const bool escape : {true, false}) {
        WindowDriver::ClickItem(main, kStart);
        HWND box = WindowDriver::WaitForWindow(
            [] { return WindowDriver::BoxSaying("will be reflashed with"); });
        ASSERT_TRUE(box) << (escape ? "first" : "second") << " confirmation\n"
                         << WindowDriver::Describe() << "main window " << ::IsWindow(main) << "\n"
                         << Log();
        if (escape) {
            EXPECT_TRUE(WindowDriver::WaitFor([box] { return ::GetForegroundWindow() == box; }));
            WindowDriver::PressKey(VK_ESCAPE);
        } else {
            ClickCloseBox(box);
        }
        // Wine takes Escape as Cancel about two seconds later; Windows leaves
        // the box open. A click on No while the box is going would fall on the
        // dialog beneath it, on Cancel.
        WindowDriver::WaitFor([box] { return !::IsWindow(box); }, kClickSettles);
        if (::IsWindow(box)) {
            EXPECT_TRUE(ClickUntil(box, IDNO, [box] { return !::IsWindow(box); }));
        }
        ASSERT_FALSE(::IsWindow(box));
        EXPECT_FALSE(WindowDriver::BoxSaying("We are going to reflash"));
        EXPECT_TRUE(WindowDriver::ItemEnabled(main, kStart));
        // Wine hands a key the box did not take to the dialog once the box has
        // gone: Escape must not end the program then.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_TRUE(::IsWindow(main)) << "the dialog ended";
    }
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
    EXPECT_NE(ShowTouchpad().find("build ID 1000"), std::string::npos);
    EXPECT_EQ(Log().find("CReflashDevice::Reflash"), std::string::npos) << Log();
}

// The advanced dialog lists the touchpad and both images; the second image,
// chosen with the mouse, is the one written.
TEST_F(DialogWindowsTest, AdvancedDialogChoosesTheDeviceAndTheImage) {
    CreateTouchpad("--build-id 1000");
    MakeImage("VR0002000.img", "--build-id 2000");
    MakeImage("VR0003000.img", "--build-id 3000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    HWND advanced = OpenAdvanced(main);
    ASSERT_TRUE(advanced) << WindowDriver::Describe();
    HWND images = ::GetDlgItem(advanced, kImageList);
    ASSERT_EQ(::SendMessageW(::GetDlgItem(advanced, kDeviceList), LB_GETCOUNT, 0, 0), 1);
    ASSERT_EQ(::SendMessageW(images, LB_GETCOUNT, 0, 0), 2);
    WindowDriver::ClickListLine(advanced, kImageList, 1);
    ASSERT_TRUE(WindowDriver::WaitFor(
        [images] { return ::SendMessageW(images, LB_GETCURSEL, 0, 0) == 1; }));
    EXPECT_NE(WindowDriver::ItemText(advanced, kImageInfo).find("Board Id: TM4417-001, Created: "),
              std::string::npos)
        << WindowDriver::ItemText(advanced, kImageInfo);
    WindowDriver::ClickItem(advanced, IDOK);
    ASSERT_TRUE(WindowDriver::WaitFor([advanced] { return !::IsWindow(advanced); }));
    EXPECT_FALSE(WindowDriver::ItemText(main, kNewVersion).empty());
    StartReflash(main);
    ASSERT_TRUE(AcknowledgeBox("Reflash succeeded.")) << Log();
    ASSERT_TRUE(WindowDriver::WaitFor([main] { return WindowDriver::ItemText(main, 2) == "&Ok"; }));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
    EXPECT_NE(ShowTouchpad().find("build ID 3000"), std::string::npos) << Log();
}

// Without any image the advanced dialog opens by itself over the main one;
// its Cancel leaves the main dialog without a choice.
TEST_F(DialogWindowsTest, WithoutImagesTheAdvancedDialogOpensAtOnce) {
    CreateTouchpad("--build-id 1000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    HWND advanced =
        WindowDriver::WaitForWindow([] { return WindowDriver::DialogWith(kDeviceList); });
    ASSERT_TRUE(advanced) << WindowDriver::Describe();
    EXPECT_EQ(::SendMessageW(::GetDlgItem(advanced, kImageList), LB_GETCOUNT, 0, 0), 0);
    WindowDriver::Activate(advanced);
    WindowDriver::PressKey(VK_ESCAPE);
    ASSERT_TRUE(WindowDriver::WaitFor([advanced] { return !::IsWindow(advanced); }));
    EXPECT_FALSE(WindowDriver::ItemEnabled(main, kStart));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
}

// The main dialog can be resized, but never so small that a control is cut off.
TEST_F(DialogWindowsTest, MainDialogKeepsItsControlsInSight) {
    CreateTouchpad();
    MakeImage("VR0002000.img", "--build-id 2000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    ::SetWindowPos(main, nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    ::GetClientRect(main, &client);
    ::MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (const int id : {kStart, IDCANCEL, kAdvanced, kProgress, kCurrentVersion}) {
        RECT control{};
        ::GetWindowRect(::GetDlgItem(main, id), &control);
        RECT common{};
        ::IntersectRect(&common, &control, &client);
        EXPECT_TRUE(::EqualRect(&common, &control)) << "control " << id << " is cut off\n"
                                                    << WindowDriver::Describe();
    }
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
}

// A click on the title bar's icon opens the system menu; its last item, chosen
// with the keyboard, opens the about box.
TEST_F(DialogWindowsTest, AboutBoxFromTheSystemMenu) {
    CreateTouchpad();
    MakeImage("VR0002000.img", "--build-id 2000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    RECT frame{};
    ::GetWindowRect(main, &frame);
    const int caption = ::GetSystemMetrics(SM_CYCAPTION);
    WindowDriver::ClickScreen(POINT{frame.left + caption / 2 + ::GetSystemMetrics(SM_CXFRAME),
                                    frame.top + caption / 2 + ::GetSystemMetrics(SM_CYFRAME)});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Up from no choice is the last item, ours; other systems add items of their own.
    WindowDriver::PressKey(VK_UP);
    WindowDriver::PressKey(VK_RETURN);
    HWND about =
        WindowDriver::WaitForWindow([] { return WindowDriver::DialogWith(kAboutVersion); });
    ASSERT_TRUE(about) << "no about box\n" << WindowDriver::Describe();
    EXPECT_EQ(WindowDriver::Text(about), "About Korvantel TouchPad Reflash");
    EXPECT_EQ(WindowDriver::ItemText(about, kAboutTitle), "Korvantel TouchPad Reflash Application");
    EXPECT_EQ(WindowDriver::ItemText(about, kAboutVersion), "Version 17.0.8.2 - 08/13/13");
    WindowDriver::ClickItem(about, IDOK);
    ASSERT_TRUE(WindowDriver::WaitFor([about] { return !::IsWindow(about); }));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
}

LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &answer);
    return static_cast<LRESULT>(answer);
}

// A slow touchpad: the reflash runs for seconds, time to send the system's messages.
class DialogSessionTest : public DialogWindowsTest {
protected:
    HWND StartSlowReflash() {
        CreateTouchpad("--build-id 1000 --program-us 200000");
        MakeImage("VR0002000.img", "--build-id 2000");
        HWND main = StartProgram();
        if (!main)
            return nullptr;
        // Idle, nothing is refused.
        EXPECT_EQ(Ask(main, WM_POWERBROADCAST, kQuerySuspend, 1), TRUE);
        EXPECT_EQ(Ask(main, WM_QUERYENDSESSION, 0, 0), TRUE);
        StartReflash(main);
        return main;
    }
};

TEST_F(DialogSessionTest, SuspendIsRefusedWhileTheReflashRunsAndItsNoticeStopsIt) {
    HWND main = StartSlowReflash();
    ASSERT_TRUE(main);
    EXPECT_EQ(Ask(main, WM_POWERBROADCAST, kQuerySuspend, 1), kQueryDeny);
    // A query that allows no answer is not refused.
    EXPECT_EQ(Ask(main, WM_POWERBROADCAST, kQuerySuspend, 0), TRUE);
    EXPECT_EQ(Ask(main, WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_FALSE(WindowDriver::ItemEnabled(main, IDCANCEL));
    // Neither the close box nor Escape ends the dialog while the reflash runs.
    ClickCloseBox(main);
    WindowDriver::PressKey(VK_ESCAPE);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(::IsWindow(main));
    EXPECT_EQ(Ask(main, WM_POWERBROADCAST, kSuspend, 0), TRUE);
    ASSERT_TRUE(AcknowledgeBox("system being suspended")) << Log();
    EXPECT_NE(Log().find("Terminating reflash due to system suspension."), std::string::npos);
    // The user can leave now.
    ASSERT_TRUE(
        WindowDriver::WaitFor([main] { return WindowDriver::ItemEnabled(main, IDCANCEL); }));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
    EXPECT_EQ(ShowTouchpad().find("build ID 2000"), std::string::npos);
}

TEST_F(DialogSessionTest, TheEndOfTheSessionStopsTheReflash) {
    HWND main = StartSlowReflash();
    ASSERT_TRUE(main);
    EXPECT_EQ(Ask(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF), 0);
    // The system may end the program as soon as it has the answer: the log
    // already says why.
    EXPECT_NE(Log().find("Terminating reflash due to user logging off."), std::string::npos)
        << Log();
    // The system ends the program after the message; the fixture does it here.
}

// The three dialogs and the boxes of a reflash as the user sees them, in the
// language of the test's locale: every one painted, none left black.
TEST_F(DialogWindowsTest, ScreenshotsOfTheDialogs) {
    CreateTouchpad("--build-id 1000");
    MakeImage("VR0002000.img", "--build-id 2000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    const std::string language = ScreenshotTag();
    ExpectPainted(WindowDriver::Screenshot(main, "win-main-" + language), "main dialog");
    ::PostMessageW(main, WM_SYSCOMMAND, kAboutCommand, 0);
    HWND about =
        WindowDriver::WaitForWindow([] { return WindowDriver::DialogWith(kAboutVersion); });
    ASSERT_TRUE(about) << WindowDriver::Describe();
    ExpectPainted(WindowDriver::Screenshot(about, "win-about-" + language), "about box");
    WindowDriver::ClickItem(about, IDOK);
    ASSERT_TRUE(WindowDriver::WaitFor([about] { return !::IsWindow(about); }));
    WindowDriver::ClickItem(main, kAdvanced);
    HWND advanced =
        WindowDriver::WaitForWindow([] { return WindowDriver::DialogWith(kDeviceList); });
    ASSERT_TRUE(advanced) << WindowDriver::Describe();
    ExpectPainted(WindowDriver::Screenshot(advanced, "win-advanced-" + language),
                  "advanced dialog");
    WindowDriver::ClickItem(advanced, IDCANCEL);
    ASSERT_TRUE(WindowDriver::WaitFor([advanced] { return !::IsWindow(advanced); }));
    // The confirmation, the warning not to touch the touchpad and the result,
    // found by their owner in any language.
    const auto nextBox = [main] {
        return WindowDriver::WaitForWindow([main] {
            const std::vector<HWND> boxes = WindowDriver::DialogsOwnedBy(main);
            return boxes.empty() ? nullptr : boxes.front();
        });
    };
    ASSERT_TRUE(ClickUntil(main, kStart, [main] {
        return !WindowDriver::DialogsOwnedBy(main).empty();
    })) << WindowDriver::Describe();
    struct Box {
        const char* name;
        int answer;
    };
    for (const Box& step : {Box{"confirm", IDYES}, Box{"warning", IDOK}, Box{"result", IDOK}}) {
        HWND box = nextBox();
        ASSERT_TRUE(box) << "no " << step.name << " box\n" << WindowDriver::Describe() << Log();
        ExpectPainted(
            WindowDriver::Screenshot(box, "win-" + std::string(step.name) + "-" + language),
            step.name);
        ASSERT_TRUE(ClickUntil(box, step.answer, [box] { return !::IsWindow(box); }));
    }
    ASSERT_TRUE(
        WindowDriver::WaitFor([main] { return WindowDriver::ItemEnabled(main, IDCANCEL); }));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
    EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos) << Log();
}

// "..." opens the file dialog over the advanced dialog, which takes no clicks
// while it is open: no second file dialog, no Cancel underneath. Names outside
// the ANSI code page are listed as they are written, from the folder and from
// the file dialog.
TEST_F(DialogWindowsTest, FileDialogBelongsToTheAdvancedDialog) {
    CreateTouchpad("--build-id 1000");
    MakeImage("scanned.img", "--build-id 2000");
    MakeImage("picked.img", "--build-id 3000");
    const fs::path folder(temp.Path());
    fs::rename(folder / "scanned.img", folder / L"образ.img");
    fs::create_directory(folder / L"выбор");
    fs::rename(folder / "picked.img", folder / L"выбор" / L"画像.img");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    HWND advanced = OpenAdvanced(main);
    ASSERT_TRUE(advanced) << WindowDriver::Describe();
    EXPECT_EQ(ListLines(advanced, kImageList), std::vector<std::string>{"образ.img"});

    ASSERT_TRUE(ClickUntil(advanced, kBrowse,
                           [advanced] { return !WindowDriver::DialogsOwnedBy(advanced).empty(); }))
        << "no file dialog owned by the advanced dialog\n"
        << WindowDriver::Describe();
    HWND files = WindowDriver::DialogsOwnedBy(advanced).front();
    EXPECT_FALSE(::IsWindowEnabled(advanced));
    RECT fileFrame{};
    RECT advancedFrame{};
    RECT common{};
    ::GetWindowRect(files, &fileFrame);
    ::GetWindowRect(advanced, &advancedFrame);
    EXPECT_TRUE(::IntersectRect(&common, &fileFrame, &advancedFrame))
        << "the file dialog opened away from its dialog\n"
        << WindowDriver::Describe();
    // Clicks on the advanced dialog's Cancel and "..." where the file dialog
    // leaves them in sight.
    for (const int id : {IDCANCEL, kBrowse}) {
        RECT control{};
        ::GetWindowRect(::GetDlgItem(advanced, id), &control);
        const POINT middle{(control.left + control.right) / 2, (control.top + control.bottom) / 2};
        if (!::PtInRect(&fileFrame, middle))
            WindowDriver::ClickScreen(middle);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(::IsWindow(advanced)) << "Cancel closed the dialog under its file dialog";
    EXPECT_EQ(WindowDriver::DialogsOwnedBy(advanced).size(), 1u) << WindowDriver::Describe();

    HWND name = ::GetDlgItem(files, kFileNameEdit);
    if (!name)
        name = ::GetDlgItem(files, kFileNameCombo);
    ASSERT_TRUE(name) << WindowDriver::Describe();
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"выбор\\画像.img"));
    ASSERT_TRUE(ClickUntil(files, IDOK, [files] { return !::IsWindow(files); }));
    ASSERT_TRUE(WindowDriver::WaitFor([advanced] {
        return ListLines(advanced, kImageList).size() == 2;
    })) << WindowDriver::Describe();
    EXPECT_EQ(ListLines(advanced, kImageList), (std::vector<std::string>{"образ.img", "画像.img"}));
    EXPECT_EQ(::SendDlgItemMessageW(advanced, kImageList, LB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(::IsWindowEnabled(advanced));
    WindowDriver::ClickItem(advanced, IDCANCEL);
    ASSERT_TRUE(WindowDriver::WaitFor([advanced] { return !::IsWindow(advanced); }));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
}

// At the screen's DPI (the tests run at 96, 144 and 192): the dialogs are as
// high as their templates in dialog units of their fonts at that DPI.
TEST_F(DialogWindowsTest, TheDialogsFollowTheScreensDpi) {
    CreateTouchpad("--build-id 1000");
    MakeImage("VR0002000.img", "--build-id 2000");
    HWND main = StartProgram();
    ASSERT_TRUE(main);
    EXPECT_EQ(ClientHeight(main), TemplateHeight(107, 8));
    ASSERT_TRUE(ClickUntil(main, kAdvanced, [] {
        return WindowDriver::DialogWith(kDeviceList) != nullptr;
    })) << WindowDriver::Describe();
    HWND advanced = WindowDriver::DialogWith(kDeviceList);
    EXPECT_EQ(ClientHeight(advanced), TemplateHeight(153, 9));
    WindowDriver::ClickItem(advanced, IDCANCEL);
    ASSERT_TRUE(WindowDriver::WaitFor([advanced] { return !::IsWindow(advanced); }));
    WindowDriver::ClickItem(main, IDCANCEL);
    EXPECT_EQ(EndOfProgram().status, 0);
}

}  // namespace
