/*
 * Runs the application through its real windows and compares what they show with the resource
 * texts and with what the faked engine was asked to do. Each test first sets up the devices, then
 * hands RunDialogs a script that waits for a window, reads or presses something, and waits again
 * before it touches the next window. A script ends by pressing Cancel in the main dialog, which
 * lets the application return, so checks on the engine's calls come after RunDialogs. Whether
 * Start is enabled hangs on the board number: 4417 has an image, 5 has none.
 */
#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/StopSignal.h"
#include "platform/posix/resources/LinuxResources.h"
#include "reflash/app/AppText.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/wx/AboutDialogWindow.h"
#include "reflash/ui/wx/AdvancedDialogWindow.h"
#include "reflash/ui/wx/MainDialogWindow.h"
#include "reflash/ui/wx/WxDialogMode.h"
#include "tests/gui/dialogs/DialogDriver.h"
#include "tests/gui/dialogs/WxAppFixture.h"

namespace {

using namespace dlg;
using apptest::FakeDeviceInfo;
using guitest::DialogDriver;
using guitest::SeenBox;

// The about item of the main window's menu.
constexpr int kAboutCommand = wxID_HIGHEST + IDM_ABOUTBOX;

// Looked up at each call instead of kept, so the same id gives the Arabic words once a test has
// switched the language.
std::string Text(UINT id) {
    return LoadAppString(id);
}

// The application with its windows: fake transports and engine, real message
// boxes and dialogs on the private X server of this test program.
class DialogGuiTest : public guitest::WxAppFixture {
protected:
    DialogGuiTest() {
        // The last two numbers are the firmware, shown as the current version, and the board.
        // Board 4417 matches the image TM4417-001 written below, which is why Start is enabled by
        // default.
        transports.Next("API").devices = {FakeDeviceInfo{3, 0, 0, u"Pad", 100, 4417}};
        WriteImage("new.img", "TM4417-001");
    }
    // The stop signal does not belong to the fixture, so one left raised would reach the next
    // test.
    ~DialogGuiTest() override { platform::StopSignal::Clear(); }

    // Starts the application in dialog mode with `arguments` and lets `script`
    // drive its windows from another thread. The script must end the main
    // dialog; if it fails half-way, whatever is still open is closed.
    void RunDialogs(const std::vector<std::string>& arguments,
                    const std::function<void()>& script) {
        korui::WxDialogMode mode(nullptr);
        // A fresh application for each call, so a test may call this in a loop. It stays alive
        // until Run has joined the script's thread.
        CKorvantelReflashApp dialogApp(transports, engine, mode);
        // InitInstance runs on the main thread and returns when the main dialog has ended.
        DialogDriver::Run([&] { dialogApp.InitInstance(false, arguments); }, script);
    }
};

TEST_F(DialogGuiTest, MainDialogShowsTheDeviceAndTheImageThatFits) {
    RunDialogs({}, [] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        struct Expected {
            int id;
            std::string label;
            bool enabled;
        };
        // Only the release notes are disabled with this image; Start is enabled because the image
        // fits the board.
        for (const Expected& e : {Expected{IDC_DEVICE_LABEL, Text(IDS_DEVICE), true},
                                  Expected{IDC_DEVICE_NAME, "Pad", true},
                                  Expected{IDC_CURRENT_LABEL, Text(IDS_CURRENT), true},
                                  Expected{IDC_CURRENT_VERSION, "100", true},
                                  Expected{IDC_NEW_LABEL, Text(IDS_NEW), true},
                                  Expected{IDC_RELEASE_NOTES, Text(IDS_RELEASE_NOTES), false},
                                  Expected{IDC_START, Text(IDS_START), true},
                                  Expected{IDCANCEL_BUTTON, Text(IDS_CANCEL), true},
                                  Expected{IDC_ADVANCED, Text(IDS_ADVANCED), true}}) {
            EXPECT_EQ(DialogDriver::Label(e.id), e.label) << e.id;
            EXPECT_EQ(DialogDriver::Enabled(e.id), e.enabled) << e.id;
        }
        // Only that some version is shown is checked, not how it is written.
        EXPECT_FALSE(DialogDriver::Label(IDC_NEW_VERSION).empty());
        // The bar stays disabled and at 0 until a reflash is started.
        EXPECT_FALSE(DialogDriver::Enabled(IDC_PROGRESS));
        EXPECT_EQ(DialogDriver::Gauge(IDC_PROGRESS), 0);
        DialogDriver::Screenshot("main");
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

// One way the reflash can end: what the faked engine returns, and the last box and Cancel label
// that must follow. Each queue holds a single result because one start makes one engine call.
struct ReflashCase {
    const char* name;
    std::deque<DWORD> engineResults;
    std::string lastBox;
    std::string cancelLabel;
};

// Start, Yes at the confirmation, OK at each box; the progress bar runs to its
// end and the outcome decides what Cancel says.
TEST_F(DialogGuiTest, StartRunsTheReflashThroughItsBoxes) {
    for (const ReflashCase& c :
         {ReflashCase{"success", {0}, Text(IDS_SUCCEEDED) + Text(IDS_REBOOT), Text(IDS_OK)},
          ReflashCase{"failure", {7}, Text(IDS_FAILED) + Text(IDS_SEND_LOG), Text(IDS_CANCEL)}}) {
        SCOPED_TRACE(c.name);
        // The engine outlives both rounds; without clearing, the second round would count two
        // calls where one is expected.
        engine.calls.clear();
        engine.results = c.engineResults;
        // The values the engine reports on its way; the last one, 99, is what the bar must still
        // show at the end.
        engine.progress = {10, 40, 70, 99};
        // Each round starts a new application, so the device it finds at its start is set up
        // again.
        transports.Next("API").devices = {FakeDeviceInfo{3, 0, 0, u"Pad", 100, 4417}};
        RunDialogs({}, [&] {
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
            // The worker reflashes through a driver API device of its own.
            transports.Next("API").devices = {FakeDeviceInfo{3, 0, 0, u"Pad", 100, 4417}};
            DialogDriver::Click(IDC_START);
            SeenBox confirm;
            ASSERT_TRUE(DialogDriver::AnswerBox(wxID_YES, &confirm));
            EXPECT_EQ(confirm.caption, Text(IDS_CONFIRM_CAPTION));
            // 4417 is the board number, so the user is told which board the file is meant for.
            EXPECT_NE(confirm.text.find("4417"), std::string::npos) << confirm.text;

            // The worker waits at its warning: nothing may be pressed meanwhile.
            SeenBox warning;
            // When the confirmation has gone, the main dialog may be innermost for a moment. The
            // checks below must wait until the warning lies over it, and must come before the
            // warning is answered, as the answer lets the worker go on.
            ASSERT_TRUE(DialogDriver::WaitFor([] {
                return dynamic_cast<korui::MainDialogWindow*>(DialogDriver::InnermostModal()) ==
                       nullptr;
            }));
            for (int id : {IDC_START, IDCANCEL_BUTTON, IDC_ADVANCED}) {
                EXPECT_FALSE(DialogDriver::Ui([id] {
                    // DialogDriver::Enabled would search the warning, which is innermost now, so
                    // the main dialog is reached as the application's top window.
                    auto* main = dynamic_cast<wxWindow*>(wxTheApp->GetTopWindow());
                    return main && main->FindWindow(id) && main->FindWindow(id)->IsEnabled();
                })) << id;
            }
            // Nor may the window be closed from its title bar.
            EXPECT_TRUE(DialogDriver::Ui([] {
                auto* main = dynamic_cast<korui::MainDialogWindow*>(wxTheApp->GetTopWindow());
                // Close returns false when the window vetoes it, and IsModal shows that the dialog
                // has not ended by another way.
                return main && !main->Close() && main->IsModal();
            }));
            // This answer releases the worker; the next box is the outcome.
            ASSERT_TRUE(DialogDriver::AnswerBox(wxID_OK, &warning));
            EXPECT_EQ(warning.text, Text(IDS_DONT_TOUCH));

            SeenBox outcome;
            ASSERT_TRUE(DialogDriver::AnswerBox(wxID_OK, &outcome));
            EXPECT_EQ(outcome.text, c.lastBox);

            ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
            // The label may change a little after the outcome box has gone, so it is polled; the
            // checks that follow rely on this wait.
            EXPECT_TRUE(DialogDriver::WaitFor([&] {
                return DialogDriver::Label(IDCANCEL_BUTTON) == c.cancelLabel;
            })) << DialogDriver::Label(IDCANCEL_BUTTON);
            EXPECT_EQ(DialogDriver::Gauge(IDC_PROGRESS), 99);
            EXPECT_TRUE(DialogDriver::Enabled(IDC_START));
            // The device list was rebuilt and the touchpad is shown again.
            EXPECT_EQ(DialogDriver::Label(IDC_DEVICE_NAME), "Pad");
            if (std::string(c.name) == "success")
                DialogDriver::Screenshot("main-done");
            // After a success this button reads OK, but its id is the same and it still ends the
            // dialog.
            DialogDriver::Click(IDCANCEL_BUTTON);
        });
        // Read only after the dialog has ended: one press of Start must lead to one run, whether
        // it succeeded or not.
        EXPECT_EQ(engine.calls.size(), 1u);
    }
}

TEST_F(DialogGuiTest, NoAtTheConfirmationLeavesTheDialogAsItWas) {
    RunDialogs({}, [] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        DialogDriver::Click(IDC_START);
        // The box must really be answered with No; the main dialog is innermost again only after
        // the box has gone.
        ASSERT_TRUE(DialogDriver::AnswerBox(wxID_NO));
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        // Start enabled, the bar disabled and the old Cancel label together show that no run was
        // begun, and the empty call list below confirms it from the engine's side.
        EXPECT_TRUE(DialogDriver::Enabled(IDC_START));
        EXPECT_FALSE(DialogDriver::Enabled(IDC_PROGRESS));
        EXPECT_EQ(DialogDriver::Label(IDCANCEL_BUTTON), Text(IDS_CANCEL));
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
    EXPECT_TRUE(engine.calls.empty());
}

// Selecting lines fills the info texts; OK hands the choice to the main
// dialog, Cancel does not.
TEST_F(DialogGuiTest, AdvancedDialogHandsItsChoiceBackOnOk) {
    // Replaces the fixture's device. Only First, with board 4417, has an image; Second, with board
    // 5, has none, so the state of Start tells which of them the main dialog uses.
    transports.Next("API").devices = {FakeDeviceInfo{1, 0, 0, u"First", 11, 4417},
                                      FakeDeviceInfo{2, 0, 0, u"Second", 22, 5}};
    RunDialogs({}, [] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        ASSERT_EQ(DialogDriver::Label(IDC_DEVICE_NAME), "First");
        struct Case {
            int button;
            std::string deviceAfter;
            bool startAfter;
        };
        // Cancel has to come first: both rounds leave with Second selected, and after an OK the
        // main dialog would already show Second, so a Cancel that wrongly kept the choice would go
        // unnoticed.
        for (const Case& c :
             {Case{IDCANCEL_BUTTON, "First", true}, Case{IDOK_BUTTON, "Second", false}}) {
            SCOPED_TRACE(c.button);
            DialogDriver::Click(IDC_ADVANCED);
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::AdvancedDialogWindow>());
            EXPECT_EQ(DialogDriver::Label(IDC_SELECT_DEVICE_LABEL), Text(IDS_SELECT_DEVICE));
            ASSERT_EQ(DialogDriver::ListLines(IDC_DEVICE_LIST).size(), 2u);

            DialogDriver::Select(IDC_DEVICE_LIST, 0);
            // The info text joins firmware and board: 11 and 4417 for the first line, 22 and 5 for
            // the second.
            EXPECT_EQ(DialogDriver::Label(IDC_DEVICE_INFO),
                      " " + FormatAppText(Text(IDS_FW_ID).c_str(), 11ul) + ", " +
                          FormatAppText(Text(IDS_BOARD_ID).c_str(), 4417ul));
            // The list is checked before a line is selected, so a missing file ends the script
            // here instead of failing in Select.
            ASSERT_EQ(DialogDriver::ListLines(IDC_FW_FILES), std::vector<std::string>{"new.img"});
            DialogDriver::Select(IDC_FW_FILES, 0);
            EXPECT_NE(DialogDriver::Label(IDC_FILE_INFO).find("TM4417-001"), std::string::npos)
                << DialogDriver::Label(IDC_FILE_INFO);
            if (c.button == IDCANCEL_BUTTON)
                DialogDriver::Screenshot("advanced");

            // The second device has no image: its file list and file info empty.
            DialogDriver::Select(IDC_DEVICE_LIST, 1);
            EXPECT_EQ(DialogDriver::Label(IDC_DEVICE_INFO),
                      " " + FormatAppText(Text(IDS_FW_ID).c_str(), 22ul) + ", " +
                          FormatAppText(Text(IDS_BOARD_ID).c_str(), 5ul));
            // This follows a selected file on the first device, so leftovers of that choice would
            // show up here.
            EXPECT_TRUE(DialogDriver::ListLines(IDC_FW_FILES).empty());
            EXPECT_EQ(DialogDriver::Label(IDC_FILE_INFO), "");

            DialogDriver::Click(c.button);
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
            EXPECT_EQ(DialogDriver::Label(IDC_DEVICE_NAME), c.deviceAfter);
            // With Second taken over, Start must be disabled, as no image fits board 5; after
            // Cancel it stays enabled for First.
            EXPECT_EQ(DialogDriver::Enabled(IDC_START), c.startAfter);
        }
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

TEST_F(DialogGuiTest, AboutBoxFromTheWindowMenu) {
    RunDialogs({}, [] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        // The command is only queued, so the about box has to be waited for before its title is
        // read.
        DialogDriver::Command(kAboutCommand);
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::AboutDialogWindow>());
        EXPECT_EQ(DialogDriver::Title(), Text(IDS_ABOUT_CAPTION));
        EXPECT_FALSE(DialogDriver::Label(IDC_ABOUT_TITLE).empty());
        EXPECT_FALSE(DialogDriver::Label(IDC_ABOUT_VERSION).empty());
        DialogDriver::Screenshot("about");
        // Ends the about box alone; the main dialog under it needs a Cancel of its own.
        DialogDriver::Click(IDOK_BUTTON);
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

// The user's language from the locale: an Arabic user gets Arabic texts and
// boxes laid out from the right.
TEST_F(DialogGuiTest, ArabicUserGetsRightToLeftBoxes) {
    const char* saved = std::getenv("LANGUAGE");
    // Copied into a string because setenv may invalidate the pointer from getenv. An empty
    // optional keeps a variable that was not set apart from one set to nothing.
    const std::optional<std::string> before =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    // Taken before the switch, as the text to compare with.
    const std::string english = Text(IDS_START);
    setenv("LANGUAGE", "ar", 1);
    // Made after the variable is set, so that the new language is the one it finds. The platform
    // gets a plain pointer, so this object must live for as long as the dialogs run.
    const std::unique_ptr<platform::Resources> arabic =
        platform::MakeLinuxResources(korres::ProgramResources());
    platformScope->resources = arabic.get();
    // Reset comes once the new resources are in place and before the next text is read.
    CLocalizer::Reset();
    const std::string start = Text(IDS_START);
    // Proves that the language did change; otherwise the comparisons below would hold just as well
    // with the old texts.
    EXPECT_NE(start, english);
    RunDialogs({}, [&] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        EXPECT_EQ(DialogDriver::Label(IDC_START), start);
        DialogDriver::Screenshot("main-ar");
        DialogDriver::Click(IDC_START);
        // The box must be up before its picture is taken, and AnswerBox would take it away again,
        // so the wait is done separately.
        ASSERT_TRUE(DialogDriver::WaitFor([] {
            auto* box = DialogDriver::InnermostModal();
            return box && !dynamic_cast<korui::MainDialogWindow*>(box);
        }));
        DialogDriver::Screenshot("confirm-ar");
        SeenBox confirm;
        ASSERT_TRUE(DialogDriver::AnswerBox(wxID_NO, &confirm));
        // The direction was noted by AnswerBox while the box was still open.
        EXPECT_EQ(confirm.direction, wxLayout_RightToLeft);
        EXPECT_EQ(confirm.caption, Text(IDS_CONFIRM_CAPTION));
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
    // The environment belongs to the whole process, so later tests would run in Arabic. A failed
    // ASSERT inside the script leaves only the script, so this is still reached.
    if (before)
        setenv("LANGUAGE", before->c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

}  // namespace
