/*
 * Drives the magnifier dialog through its event methods against a scripted window and an in-memory
 * screen, then runs the whole application object on the same fakes. A button press reads the
 * settings from the registry, captures the mouse, hides the cursor and draws the lens. Moves and
 * the wheel act only after that press, and each way of ending must put the screen, cursor and
 * capture back. The drawn result is compared with a LensModel given as width, height, zoom and
 * centre, and the exit is seen in the window's quit codes.
 */
#include "OemModules/KorMagnifier/KorMagnifierDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OemModules/KorMagnifier/KorMagnifierApp.h"
#include "platform/fake/FakeProcess.h"
#include "platform/fake/MemoryRegistry.h"
#include "tests/magnifier/MagnifierTestSupport.h"
#include "tests/magnifier/ScriptedMagnifierWindow.h"
#include "tests/support/DefaultPlatformScope.h"

namespace {

using magnifiertest::PatternScreen;
using magnifiertest::ScriptedMagnifierWindow;
using platform::RegistryRoot;
using testsupport::LensModel;

const char16_t kKey[] = u"Software\\Korvantel\\KorTPEnh\\Magnifier";

// The tests call the dialog's handlers directly, so nothing happens between two lines that a real
// window would have sent on its own.
class MagnifierDialogTest : public ::testing::Test {
protected:
    // The dialog member is already built when this body runs. That works because the settings are
    // read at the press, not in the dialog's constructor.
    MagnifierDialogTest() { scope->registry = &registry; }

    void SetSetting(const char16_t* name, DWORD value) {
        registry.SetValue(RegistryRoot::CurrentUser, kKey, name, platform::MakeDwordValue(value));
    }

    // The press the start timer injects: magnifying starts at the cursor.
    void Press() { dialog.OnLButtonDown(MK_LBUTTON, {25, 25}); }

    testsupport::DefaultPlatformScope scope;
    platform::MemoryRegistry registry;
    PatternScreen screen{800, 600};
    ScriptedMagnifierWindow window;
    // Declared after the window and the screen it works on, so that it is built after them and
    // destroyed before them.
    CKorMagnifierDlg dialog{window, screen};
};

TEST_F(MagnifierDialogTest, InitDialogPlacesA50PixelWindowCentredOnThePointer) {
    // Half of 50 is 25, so the window spans 400 - 25 to 400 + 25 across and 300 - 25 to 300 + 25
    // down.
    window.cursor = {400, 300};
    EXPECT_EQ(dialog.OnInitDialog(), TRUE);
    EXPECT_EQ(window.rect, (CRect{375, 275, 425, 325}));
}

TEST_F(MagnifierDialogTest, ShowingStartsTheTimerWhoseFiringInjectsOnePressAtTheCentre) {
    // Hiding sends the same event with FALSE and must not start the timer.
    dialog.OnShowWindow(FALSE);
    EXPECT_TRUE(window.timers.empty());

    dialog.OnShowWindow(TRUE);
    EXPECT_EQ(window.timers, (std::map<UINT, UINT>{{1024, 300}}));

    dialog.OnTimer(1024);
    // The timer works once: it is stopped when it fires, otherwise the press would be repeated.
    EXPECT_TRUE(window.timers.empty());
    // 300, 200 is the centre of the scripted window, so the injected press lands on the window
    // itself.
    const std::vector<ScriptedMagnifierWindow::Injection> pressAtCentre{{0x8002, 300, 200}};
    EXPECT_EQ(window.injections, pressAtCentre);
}

TEST_F(MagnifierDialogTest, ShowingWhileMagnifyingStartsNoTimer) {
    Press();
    // The timer exists only to start magnifying; a second start would inject a press into a
    // running lens.
    dialog.OnShowWindow(TRUE);
    EXPECT_TRUE(window.timers.empty());
}

TEST_F(MagnifierDialogTest, WithoutSettingsThePressShows200By100AtZoom2) {
    Press();
    EXPECT_TRUE(dialog.IsActive());
    EXPECT_TRUE(window.captured);
    // One hide, counted as -1. The ending tests expect 0, so each hide must be matched by exactly
    // one show.
    EXPECT_EQ(window.cursorCount, -1);
    // The window's corner lies at 275, 175, so the press at 25, 25 inside it puts the lens centre
    // at 300, 200 on the screen.
    EXPECT_EQ(screen.Mismatches({200, 100, 2, 300, 200}), 0);
}

// Holds the registry values to store and the lens expected from them. A value that is not stored
// keeps its default: width 200, height 100 or zoom 2.
struct SettingsCase {
    const char* name;
    std::vector<std::pair<const char16_t*, platform::RegistryValue>> values;
    LensModel lens;
};

class MagnifierSettingsTest : public MagnifierDialogTest,
                              public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(MagnifierSettingsTest, ThePressUsesTheStoredSettings) {
    for (const auto& [name, value] : GetParam().values)
        registry.SetValue(RegistryRoot::CurrentUser, kKey, name, value);
    Press();
    EXPECT_EQ(screen.Mismatches(GetParam().lens), 0);
}

// Four binary bytes count as a number, lowest byte first. Sizes beyond the screen are cut to 800
// by 600, while a stored zoom of 20 is used as it is, although the wheel would stop at 16.
INSTANTIATE_TEST_SUITE_P(
    Values, MagnifierSettingsTest,
    ::testing::Values(SettingsCase{"AllThree",
                                   {{u"Width", platform::MakeDwordValue(300)},
                                    {u"Height", platform::MakeDwordValue(150)},
                                    {u"Zoom", platform::MakeDwordValue(3)}},
                                   {300, 150, 3, 300, 200}},
                      SettingsCase{"FourBinaryBytes",
                                   {{u"Zoom", platform::MakeBinaryValue({4, 0, 0, 0})}},
                                   {200, 100, 4, 300, 200}},
                      SettingsCase{"OnlyTheHeight",
                                   {{u"Height", platform::MakeDwordValue(61)}},
                                   {200, 61, 2, 300, 200}},
                      SettingsCase{"LargerThanTheScreen",
                                   {{u"Width", platform::MakeDwordValue(0x7FFFFFFF)},
                                    {u"Height", platform::MakeDwordValue(0x7FFFFFFF)}},
                                   {800, 600, 2, 300, 200}},
                      SettingsCase{"ZoomAboveTheWheelRange",
                                   {{u"Zoom", platform::MakeDwordValue(20)}},
                                   {200, 100, 20, 300, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagnifierDialogTest, EveryPressReadsTheSettingsAgain) {
    Press();
    SetSetting(u"Width", 120);
    SetSetting(u"Zoom", 5);
    // The second press comes without a release, and the lens must take the new width and zoom
    // while the height stays at its default.
    Press();
    EXPECT_EQ(dialog.WidthSetting(), 120);
    EXPECT_EQ(screen.Mismatches({120, 100, 5, 300, 200}), 0);
}

TEST_F(MagnifierDialogTest, AZoomWhoseLowBitsAreZeroEndsTheProgramWithCode2) {
    // Only the low 16 bits of the zoom are used, so 0x10000 becomes 0. The program then ends with
    // code 2 instead of drawing with it.
    SetSetting(u"Zoom", 0x10000);
    Press();
    EXPECT_EQ(window.quitCodes, std::vector<int>{2});
}

TEST_F(MagnifierDialogTest, AZeroWidthPaintsNothing) {
    // Unlike a zero zoom, a zero width does not end the program; there is simply nothing to paint,
    // at the press or on later moves.
    SetSetting(u"Width", 0);
    Press();
    dialog.OnMouseMove(MK_LBUTTON, {30, 30});
    EXPECT_TRUE(screen.Writes().empty());
    EXPECT_TRUE(window.quitCodes.empty());
}

struct WheelCase {
    const char* name;
    DWORD zoom;
    UINT flags;
    short delta;
    int expectedZoom;
};

class MagnifierWheelTest : public MagnifierDialogTest,
                           public ::testing::WithParamInterface<WheelCase> {};

TEST_P(MagnifierWheelTest, ControlAndTheWheelStepTheZoomAndRestartTheLens) {
    const WheelCase& c = GetParam();
    SetSetting(u"Zoom", c.zoom);
    Press();
    // Drops the writes of the press, so any write found afterwards comes from the wheel.
    screen.ClearRecords();

    EXPECT_EQ(dialog.OnMouseWheel(c.flags, c.delta, {300, 200}), TRUE);
    EXPECT_EQ(dialog.ZoomSetting(), c.expectedZoom);
    const bool restarted = !screen.Writes().empty();
    // The lens is redrawn exactly when the zoom changed. At a limit the event is still handled,
    // but the screen is left alone.
    EXPECT_EQ(restarted, c.expectedZoom != static_cast<int>(c.zoom));
    if (c.expectedZoom > 0 && restarted) {
        EXPECT_EQ(screen.Mismatches({200, 100, c.expectedZoom, 300, 200}), 0);
    }
}

// Only the sign of the delta matters, with zero counted as up, and each event moves the zoom by
// one. The limits hold just at 2 and 16: a stored 20 lies past the upper one and goes on to 21.
INSTANTIATE_TEST_SUITE_P(
    Steps, MagnifierWheelTest,
    ::testing::Values(WheelCase{"UpFrom2", 2, MK_CONTROL, 120, 3},
                      WheelCase{"DownAt2", 2, MK_CONTROL, -120, 2},
                      WheelCase{"UpAt16", 16, MK_CONTROL, 120, 16},
                      WheelCase{"DownFrom16", 16, MK_CONTROL, -120, 15},
                      WheelCase{"ZeroDeltaCountsAsUp", 5, MK_CONTROL | MK_LBUTTON, 0, 6},
                      WheelCase{"WithoutControl", 5, MK_LBUTTON, 120, 5},
                      WheelCase{"AboveTheRangeKeepsRising", 20, MK_CONTROL, 120, 21}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagnifierDialogTest, AZoomOf1StepsDownTo0AndEndsTheProgram) {
    // 1 lies below the lower limit of 2, so the step down is not stopped there. It reaches 0,
    // which ends the program as a stored zero does.
    SetSetting(u"Zoom", 1);
    Press();
    dialog.OnMouseWheel(MK_CONTROL, -120, {300, 200});
    EXPECT_EQ(dialog.ZoomSetting(), 0);
    EXPECT_EQ(window.quitCodes, std::vector<int>{2});
}

TEST_F(MagnifierDialogTest, TheWheelDoesNothingBeforeMagnifying) {
    dialog.OnMouseWheel(MK_CONTROL, 120, {300, 200});
    // 2 is the default zoom, so the wheel event before the press left it unstepped.
    EXPECT_EQ(dialog.ZoomSetting(), 2);
    EXPECT_TRUE(screen.Writes().empty());
}

TEST_F(MagnifierDialogTest, TheLensFollowsThePointerInScreenCoordinates) {
    Press();
    dialog.OnMouseMove(MK_LBUTTON, {40, 35});
    // The event carries window coordinates. Adding the window's corner at 275, 175 gives the lens
    // centre 315, 210.
    EXPECT_EQ(screen.Mismatches({200, 100, 2, 275 + 40, 175 + 35}), 0);
}

TEST_F(MagnifierDialogTest, APointerAtRestCausesNoUpdate) {
    Press();
    dialog.OnMouseMove(MK_LBUTTON, {40, 35});
    screen.ClearRecords();
    dialog.OnMouseMove(MK_LBUTTON, {40, 35});
    EXPECT_TRUE(screen.Writes().empty());
    // Even reading the screen would be work, so a repeated position must be recognised before any
    // drawing starts.
    EXPECT_TRUE(screen.Reads().empty());
}

TEST_F(MagnifierDialogTest, MovesBeforeMagnifyingPaintNothing) {
    dialog.OnMouseMove(0, {40, 35});
    EXPECT_TRUE(screen.Writes().empty());
}

// Pairs an event that ends magnifying with whether it also closes the dialog with a result.
struct EndingCase {
    const char* name;
    std::function<void(CKorMagnifierDlg&)> end;
    bool endsDialog;
};

class MagnifierEndingTest : public MagnifierDialogTest,
                            public ::testing::WithParamInterface<EndingCase> {};

TEST_P(MagnifierEndingTest, EveryWayOutRestoresTheScreenAndQuitsWithCode0) {
    Press();
    // Moves the lens first, so the restored area is not just the one saved at the press.
    dialog.OnMouseMove(MK_LBUTTON, {60, 10});
    GetParam().end(dialog);

    EXPECT_TRUE(screen.Untouched());
    EXPECT_FALSE(dialog.IsActive());
    EXPECT_FALSE(window.captured);
    EXPECT_EQ(window.cursorCount, 0);
    // Exactly one code. Ending releases the capture, and the capture-lost event that follows must
    // not quit a second time.
    EXPECT_EQ(window.quitCodes, std::vector<int>{0});
    // Only Escape goes through the dialog's own end; the other ways leave endResults empty and
    // rely on the quit code.
    EXPECT_EQ(!window.endResults.empty(), GetParam().endsDialog);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MagnifierEndingTest,
    ::testing::Values(EndingCase{"ButtonRelease",
                                 [](CKorMagnifierDlg& d) {
                                     d.OnLButtonUp(0, {60, 10});
                                 },
                                 false},
                      EndingCase{"LossOfActivation",
                                 [](CKorMagnifierDlg& d) { d.OnActivate(WA_INACTIVE); }, false},
                      EndingCase{"Escape", [](CKorMagnifierDlg& d) { d.OnCancel(); }, true},
                      EndingCase{"CaptureLost", [](CKorMagnifierDlg& d) { d.OnCaptureLost(); },
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// The window hears of every capture change, its own release at the end included.
TEST_F(MagnifierDialogTest, ACaptureLostWhileNotMagnifyingChangesNothing) {
    dialog.OnCaptureLost();
    EXPECT_TRUE(window.quitCodes.empty());
    // A cursor count above 0 would mean a show without a hide before it.
    EXPECT_EQ(window.cursorCount, 0);
}

TEST_F(MagnifierDialogTest, ActivationItselfChangesNothing) {
    Press();
    // Only WA_INACTIVE ends magnifying, so the handler must look at the state it is given.
    dialog.OnActivate(WA_ACTIVE);
    EXPECT_TRUE(dialog.IsActive());
    EXPECT_TRUE(window.quitCodes.empty());
}

// Returns no mutex while reporting that none existed, which sets a failed creation apart from a
// second instance.
class RefusingProcess : public platform::FakeProcess {
public:
    std::unique_ptr<platform::NamedMutex> CreateNamedMutex(std::string_view,
                                                           bool& alreadyExists) override {
        alreadyExists = false;
        return nullptr;
    }
};

TEST_F(MagnifierDialogTest, TheAppHoldsItsMutexWhileTheDialogRuns) {
    platform::FakeProcess process;
    CKorMagnifierApp app(process, window, screen);
    bool held = false;
    // The script takes the place of the modal loop, so the mutex is looked at while the dialog is
    // running.
    window.script = [&](MagnifierWindowEvents& events) {
        held = process.MutexHeld("KoraMagnifyMutex");
        events.OnInitDialog();
        events.OnLButtonDown(MK_LBUTTON, {25, 25});
        events.OnLButtonUp(0, {25, 25});
    };
    // FALSE is the normal result here: in MFC it ends the program without entering the main
    // message loop, and the dialog has already run.
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_TRUE(held);
    // The application object still exists at this point, so the mutex must be released when the
    // run ends and not only in a destructor.
    EXPECT_FALSE(process.MutexHeld("KoraMagnifyMutex"));
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_TRUE(screen.Untouched());
}

TEST_F(MagnifierDialogTest, TheAppTakesTheLensAwayWhenAnEngineFailureEndedTheDialog) {
    platform::FakeProcess process;
    CKorMagnifierApp app(process, window, screen);
    window.script = [&](MagnifierWindowEvents& events) {
        events.OnLButtonDown(MK_LBUTTON, {25, 25});
        // With a count of 0 the very next StretchBlt fails, so the press draws its lens and the
        // move breaks.
        screen.FailAfter(platform::MemoryScreen::Call::StretchBlt, 0);
        // The new centre is 275 + 400, 175 + 300, or 675, 475. A lens of 200 by 100 there does not
        // overlap the old one around 300, 200.
        events.OnMouseMove(MK_LBUTTON, {400, 300});  // a jump: the old lens goes first
    };
    app.InitInstance();
    EXPECT_EQ(app.ExitCode(), 1);
    // The script sends no release or cancel, so taking the lens off the screen falls to the
    // application after the dialog has ended.
    EXPECT_TRUE(screen.Untouched());
}

TEST_F(MagnifierDialogTest, TheAppEndsWithoutAWindowWhenItsMutexCannotBeMade) {
    RefusingProcess process;
    CKorMagnifierApp app(process, window, screen);
    EXPECT_EQ(app.InitInstance(), FALSE);
    // Without the mutex the modal loop is never entered.
    EXPECT_EQ(window.modalRuns, 0);
}

TEST_F(MagnifierDialogTest, ASecondMagnifierStartsLikeTheFirst) {
    platform::FakeProcess process;
    bool exists = false;
    // Kept in a variable so that the mutex still exists when the application asks for the same
    // name. An existing mutex does not stop the start; only a missing one does.
    auto first = process.CreateNamedMutex("KoraMagnifyMutex", exists);
    CKorMagnifierApp app(process, window, screen);
    app.InitInstance();
    EXPECT_EQ(window.modalRuns, 1);
}

}  // namespace
