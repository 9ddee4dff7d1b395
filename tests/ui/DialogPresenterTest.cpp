/*
 * Drives the main, advanced and about dialogs without a window: fake views record what a dialog
 * shows, and scripted answers stand for the user. A test first prepares devices, images and
 * answers, then starts the application with a dialog mode that runs the test's body while
 * start-up's device list and image catalogue are in place. Start hands the reflash to a worker, so
 * a body that checks its result joins the worker first. Message boxes, engine calls and the log
 * outlive the dialog and are mostly checked after the application has returned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <functional>

#include "platform/InterruptGate.h"
#include "platform/StopSignal.h"
#include "reflash/app/AppText.h"
#include "reflash/ui/AboutDlg.h"
#include "reflash/ui/AdvancedDlg.h"
#include "reflash/ui/DialogIds.h"
#include "tests/app/AppFixture.h"
#include "tests/ui/FakeViews.h"

namespace {

using namespace dlg;
using apptest::FakeDeviceInfo;

// Runs the body as the application's dialog mode, after start-up has connected
// the (fake) transport, built the device list and loaded the image catalogue.
class BodyDialogMode : public DialogMode {
public:
    // Reports success whatever the body did, and does nothing but that if no body is set.
    bool Run(CKorvantelReflashApp& app, bool advanced, bool shutdown) override {
        if (body)
            body(app, advanced, shutdown);
        return true;
    }
    std::function<void(CKorvantelReflashApp&, bool, bool)> body;
};

class DialogPresenterTest : public apptest::AppFixture {
protected:
    // A suspend raises the stop signal for the whole process; left raised, it would reach the
    // tests that follow.
    ~DialogPresenterTest() override { platform::StopSignal::Clear(); }

    // Devices the driver API transport will list.
    void SetDevices(std::vector<FakeDeviceInfo> devices) {
        // The listing and the next transport made need the same devices. The copy has to come
        // first, because the move leaves the argument without its contents.
        transports.listedDevices["API"] = devices;
        transports.Next("API").devices = std::move(devices);
    }

    // Starts the application in dialog mode and runs `body` with its main dialog.
    void WithMainDialog(
        std::vector<std::string> arguments,
        const std::function<void(CKorvantelReflashDlg&, uitest::FakeMainView&)>& body) {
        // The application takes the mode when it is constructed, so the mode must exist first and
        // outlive it. The body can be set later, since it is not called before InitInstance.
        BodyDialogMode mode;
        CKorvantelReflashApp dialogApp(transports, engine, mode);
        mode.body = [&](CKorvantelReflashApp& app, bool advanced, bool shutdown) {
            CKorvantelReflashDlg dialog(app, advanced, shutdown);
            // The view must be attached before OnInitDialog, which already fills in controls and
            // chooses a device.
            dialog.Attach(view, advancedRunner);
            dialog.OnInitDialog();
            body(dialog, view);
            // The worker uses the dialog, which is a local object here, so it has to end before
            // the dialog does. This also covers bodies that start a reflash and do not join it
            // themselves.
            dialog.JoinWorker();
        };
        dialogApp.InitInstance(false, arguments);
    }

    // The application points the trace at its log once it has read its command line.
    std::string Log() const {
        // The log is read from disk, so call this after the application has returned.
        return testsupport::ReadFile(CLogFile::CreateLogDir() + CLogFile::kLogFileName);
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : Boxes())
            texts.push_back(box.text);
        return texts;
    }

    uitest::FakeMainView view;
    uitest::ScriptedAdvancedRunner advancedRunner;
};

// The image is for board 4417 and the device reports board 0, so nothing fits. A lone device is
// chosen all the same, but Start stays off without an image. Its firmware ID of 0 is shown as
// unknown.
TEST_F(DialogPresenterTest, SingleDeviceWithoutBoardIdIsChosenWithoutAnImage) {
    SetDevices({FakeDeviceInfo{7, 0, 0, u"Pad", 0, 0}});
    WriteImage("a.img", "TM4417-001");
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        EXPECT_EQ(dialog.SelectedDevice().handle, 7);
        EXPECT_EQ(dialog.NewImage(), nullptr);
        EXPECT_FALSE(v.Enabled(IDC_START));
        EXPECT_EQ(v.Text(IDC_DEVICE_NAME), "Pad");
        EXPECT_EQ(v.Text(IDC_CURRENT_VERSION), LoadAppString(IDS_UNKNOWN));
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DialogPresenterTest, FirstDeviceWithAFittingImageIsChosen) {
    // The last two values of a device are its firmware ID and its board ID. The image TM4417-001
    // fits board 4417, so the first device, with board 1111, is passed over and the second one's
    // firmware ID 22 is shown.
    SetDevices({FakeDeviceInfo{1, 0, 0, u"First", 11, 1111},
                FakeDeviceInfo{2, 0, 0, u"Second", 22, 4417}});
    WriteImage("b.img", "TM4417-001");
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        EXPECT_EQ(dialog.SelectedDevice().handle, 2);
        ASSERT_NE(dialog.NewImage(), nullptr);
        EXPECT_EQ(dialog.NewImage()->name, "b.img");
        EXPECT_TRUE(v.Enabled(IDC_START));
        EXPECT_EQ(v.Text(IDC_CURRENT_VERSION), "22");
        EXPECT_EQ(v.Text(IDC_NEW_VERSION), dialog.NewImage()->versionText);
    });
}

TEST_F(DialogPresenterTest, NoDeviceShowsItsMessageAndLeavesStartDisabled) {
    SetDevices({});
    WriteImage("a.img", "TM4417-001");
    WithMainDialog({}, [&](CKorvantelReflashDlg&, uitest::FakeMainView& v) {
        EXPECT_FALSE(v.Enabled(IDC_START));
    });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{LoadAppString(IDS_NO_DEVICES)});
}

// Unlike a lone device, one of several is not chosen without a fitting image: boards 2 and 3 do
// not match 4417, so the handle stays at -1.
TEST_F(DialogPresenterTest, DevicesWithoutImagesShowTheNoUpdatesMessage) {
    SetDevices({FakeDeviceInfo{1, 0, 0, u"A", 0, 2}, FakeDeviceInfo{2, 0, 0, u"B", 0, 3}});
    WriteImage("a.img", "TM4417-001");
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView&) {
        EXPECT_EQ(dialog.SelectedDevice().handle, -1);
    });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{LoadAppString(IDS_NO_UPDATES)});
}

// There are no devices, yet no box complains, because this mode leaves the choice to the advanced
// dialog. The click on Advanced is posted to the view and not carried out at once, so the fake
// just counts it.
TEST_F(DialogPresenterTest, AdvancedModeSkipsTheChoiceAndOpensTheAdvancedDialog) {
    SetDevices({});
    WithMainDialog({"/A"}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        EXPECT_EQ(v.advancedClicksPosted, 1);
        EXPECT_EQ(dialog.SelectedDevice().handle, -1);
    });
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DialogPresenterTest, AdvancedOkTakesTheChoiceAndCancelKeepsTheOldOne) {
    SetDevices({FakeDeviceInfo{1, 0, 0, u"A", 0, 4417}, FakeDeviceInfo{2, 0, 0, u"B", 0, 5}});
    WriteImage("a.img", "TM4417-001");
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        ASSERT_EQ(dialog.SelectedDevice().handle, 1);
        // The script plays the user while the advanced dialog is open. Selecting a line in the
        // fake view does not notify the dialog, so the handler is called by hand.
        advancedRunner.script = [](CAdvancedDlg& d, uitest::FakeAdvancedView& av) {
            av.SelectListLine(IDC_DEVICE_LIST, 1);
            d.OnSelchangeDeviceList();
            d.OnBnClickedButtonCancel();
        };
        dialog.OnBnClickedButtonAdvanced();
        // The second device was selected in the advanced dialog, but Cancel keeps handle 1 and its
        // image in the main one.
        EXPECT_EQ(dialog.SelectedDevice().handle, 1);
        EXPECT_NE(dialog.NewImage(), nullptr);

        // OK with a device that has no image: Start becomes disabled.
        advancedRunner.script = [](CAdvancedDlg& d, uitest::FakeAdvancedView& av) {
            av.SelectListLine(IDC_DEVICE_LIST, 1);
            d.OnSelchangeDeviceList();
            d.OnBnClickedButtonOk();
        };
        dialog.OnBnClickedButtonAdvanced();
        EXPECT_EQ(dialog.SelectedDevice().handle, 2);
        EXPECT_EQ(dialog.NewImage(), nullptr);
        EXPECT_FALSE(v.Enabled(IDC_START));
    });
}

// Prepares one device with handle 3, firmware ID 100 and board 4417, and an image that fits it, so
// that Start is enabled when the dialog opens.
class StartTest : public DialogPresenterTest {
protected:
    StartTest() {
        SetDevices({FakeDeviceInfo{3, 0, 0, u"Pad", 100, 4417}});
        WriteImage("new.img", "TM4417-001");
    }
};

TEST_F(StartTest, NoAtTheConfirmationChangesNothing) {
    // Answers are queued before the box appears, since nobody is there to click it.
    ui.QueueAnswer(platform::IDNO);
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        dialog.OnBnClickedButtonStart();
        EXPECT_FALSE(dialog.WorkerRunning());
        EXPECT_TRUE(v.Enabled(IDC_START));
    });
    EXPECT_TRUE(engine.calls.empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, LoadAppString(IDS_CONFIRM_CAPTION));
    EXPECT_NE(Boxes()[0].text.find("4417"), std::string::npos);
    EXPECT_NE(Boxes()[0].text.find("20"), std::string::npos);
}

TEST_F(StartTest, LowBatteryWarnsAndDoesNotReflash) {
    ui.QueueAnswer(platform::IDYES);
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView&) {
        // Set after start-up and right before the click, so the power state must be read at that
        // moment. 30 % on battery is below half, which is too low.
        power.status = {0, 0, 30, 7200};
        dialog.OnBnClickedButtonStart();
    });
    EXPECT_TRUE(engine.calls.empty());
    // The confirmation comes first and the battery warning second, so the power is checked after
    // the user has agreed.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, LoadAppString(IDS_BATTERY_LOW));
    EXPECT_EQ(Boxes()[1].caption, LoadAppString(IDS_POWER_CAPTION));
}

TEST_F(StartTest, SuccessRelabelsCancelOkAndReportsProgress) {
    ui.QueueAnswer(platform::IDYES);
    engine.progress = {0, 50, 99};
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        dialog.OnBnClickedButtonStart();
        // The outcome's box and the new button label come from the worker, so the view is checked
        // after it has ended.
        dialog.JoinWorker();
        EXPECT_EQ(v.Text(IDCANCEL_BUTTON), LoadAppString(IDS_OK));
        EXPECT_TRUE(v.Enabled(IDCANCEL_BUTTON));
        EXPECT_TRUE(v.closeEnabled);
    });
    ASSERT_EQ(engine.calls.size(), 1u);
    // The engine reports 0, 50 and 99; the two extra zeros at the front come from the dialog,
    // which resets the bar before the engine reports.
    EXPECT_EQ(view.progress, (std::vector<int>{0, 0, 0, 50, 99}));
    const auto texts = BoxTexts();
    // The confirmation, the request not to touch the device, and the outcome, in this order.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], LoadAppString(IDS_DONT_TOUCH));
    EXPECT_EQ(texts[2], LoadAppString(IDS_SUCCEEDED) + LoadAppString(IDS_REBOOT));
}

TEST_F(StartTest, FailureKeepsCancelAndAsksForTheLog) {
    ui.QueueAnswer(platform::IDYES);
    // A result other than 0 is a failure. The button keeps its label, and the final text asks for
    // the log in place of a reboot.
    engine.results = {7};
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        dialog.OnBnClickedButtonStart();
        dialog.JoinWorker();
        EXPECT_EQ(v.Text(IDCANCEL_BUTTON), LoadAppString(IDS_CANCEL));
    });
    EXPECT_EQ(BoxTexts().back(), LoadAppString(IDS_FAILED) + LoadAppString(IDS_SEND_LOG));
}

// After a reflash the list is rebuilt; a device listed under another handle
// is no longer the chosen one, and Start stays off rather than offering to
// reflash "<Unknown>".
TEST_F(StartTest, DeviceWhoseHandleChangedLeavesStartOff) {
    ui.QueueAnswer(platform::IDYES);
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        // Detected anew after the reflash, the pad has a new handle.
        transports.Next("API").redetected = {FakeDeviceInfo{9, 0, 0, u"Pad", 100, 4417}};
        dialog.OnBnClickedButtonStart();
        dialog.JoinWorker();
        // The dialog looks for the old handle 3, and the new list holds just 9. The same name and
        // board ID are not enough to match.
        EXPECT_EQ(dialog.SelectedDevice().handle, -1);
        EXPECT_EQ(v.Text(IDC_DEVICE_NAME), "");
        EXPECT_FALSE(v.Enabled(IDC_START));
        EXPECT_TRUE(v.Enabled(IDCANCEL_BUTTON));
        // Advanced is enabled again, which leaves a way to choose the pad under its new handle.
        EXPECT_TRUE(v.Enabled(IDC_ADVANCED));
    });
    EXPECT_EQ(engine.calls.size(), 1u);
}

// The chosen device is gone by the time the worker selects it: the reflash is
// refused before anything is written, and the box says why.
TEST_F(StartTest, DeviceThatCannotBeSelectedIsRefusedAndSaysSo) {
    ui.QueueAnswer(platform::IDYES);
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        // Removed after the dialog has listed the device, so Start is still enabled and the loss
        // is noticed by the worker alone.
        transports.Next("API").devices.clear();
        dialog.OnBnClickedButtonStart();
        dialog.JoinWorker();
        EXPECT_EQ(v.Text(IDCANCEL_BUTTON), LoadAppString(IDS_CANCEL));
        EXPECT_FALSE(v.Enabled(IDC_START));
    });
    EXPECT_TRUE(engine.calls.empty());
    // The reason takes the place of the usual request for the log.
    EXPECT_EQ(BoxTexts().back(), LoadAppString(IDS_FAILED) + "No supported devices found.");
}

// Notes what the worker had shown when it opened and closed the deferral of
// held requests to end the program.
class BoxCountingGate : public platform::InterruptGate {
public:
    explicit BoxCountingGate(const platform::ScriptedUserInterface& ui) : m_ui(ui) {}
    void Hold() override {}
    void Release() override {}
    // Notes the number of boxes at the moment of the call. A second call would overwrite it, so
    // the value belongs to the latest deferral.
    void Defer() override { boxesAtDefer = m_ui.Boxes().size(); }
    void Resume() override { boxesAtResume = m_ui.Boxes().size(); }

    std::size_t boxesAtDefer = 0;
    std::size_t boxesAtResume = 0;

private:
    const platform::ScriptedUserInterface& m_ui;
};

// A signal held during the flash ends the program only after the outcome's box.
TEST_F(StartTest, HeldRequestWaitsForTheOutcomeBox) {
    // Both endings, success and failure, must keep the same order of box and release.
    for (DWORD result : {0u, 16u}) {
        // A new interface for each round starts its count of boxes at zero. It replaces the
        // fixture's own, so the boxes are read from here and not through the fixture.
        platform::ScriptedUserInterface boxes;
        platformScope->ui = &boxes;
        boxes.QueueAnswer(platform::IDYES);
        engine.results = {result};
        BoxCountingGate gate(boxes);
        platformScope->interrupts = &gate;
        WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView&) {
            dialog.OnBnClickedButtonStart();
            dialog.JoinWorker();
        });
        // The gate ends with this round of the loop, so the platform must let go of it first.
        platformScope->interrupts = nullptr;
        const auto shown = boxes.Boxes();
        // The confirmation, the warning not to touch the device, and the outcome. The deferral
        // begins after the first and ends after the third.
        ASSERT_EQ(shown.size(), 3u) << result;
        EXPECT_EQ(gate.boxesAtDefer, 1u) << "only the confirmation before the reflash";
        EXPECT_EQ(gate.boxesAtResume, 3u) << "the outcome's box shown: " << shown.back().text;
        EXPECT_EQ(shown.back().text, result == 0
                                         ? LoadAppString(IDS_SUCCEEDED) + LoadAppString(IDS_REBOOT)
                                         : LoadAppString(IDS_FAILED) + LoadAppString(IDS_SEND_LOG));
    }
}

TEST_F(StartTest, SuspendWhileTheWorkerRunsEndsItAtOnce) {
    ui.QueueAnswer(platform::IDYES);
    engine.progress = {10, 20};
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        // Called while the worker reports progress, so the checks inside run in the middle of a
        // reflash.
        v.onProgress = [&](int percent) {
            // The dialog also reports 0 and the engine goes on to 20; acting on 10 alone sends the
            // suspend once, with the reflash under way.
            if (percent != 10)
                return;
            // A request to suspend can be denied, and closing is refused as well. The suspend
            // itself cannot be denied: it raises the stop signal, and from then on the dialog may
            // close.
            EXPECT_EQ(dialog.OnPowerBroadcast(CKorvantelReflashDlg::PBT_APMQUERYSUSPEND, 1),
                      CKorvantelReflashDlg::BROADCAST_QUERY_DENY);
            EXPECT_FALSE(dialog.CanClose());
            dialog.OnPowerBroadcast(CKorvantelReflashDlg::PBT_APMSUSPEND, 0);
            EXPECT_TRUE(platform::StopSignal::Raised());
            EXPECT_TRUE(dialog.CanClose());
        };
        dialog.OnBnClickedButtonStart();
        dialog.JoinWorker();
        // Nothing of the reflash's ending ran: Start stays disabled.
        EXPECT_FALSE(v.Enabled(IDC_START));
        // Cancel is usable again even though the ordinary ending was skipped, so the dialog is not
        // left locked.
        EXPECT_TRUE(v.Enabled(IDCANCEL_BUTTON));
    });
    const auto texts = BoxTexts();
    EXPECT_EQ(texts.back(), LoadAppString(IDS_SUSPENDED));
    EXPECT_NE(Log().find("Terminating reflash due to system suspension.\n"), std::string::npos);
}

TEST_F(StartTest, EndOfSessionTracesLogOffOrShutdown) {
    ui.QueueAnswer(platform::IDYES);
    engine.progress = {10};
    WithMainDialog({}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView& v) {
        v.onProgress = [&](int) {
            // The flag for logging off selects the wording that the log is searched for below.
            dialog.OnEndSession(TRUE, CKorvantelReflashDlg::ENDSESSION_LOGOFF);
        };
        dialog.OnBnClickedButtonStart();
    });
    // The body did not join the worker, but WithMainDialog did before it returned, so the log can
    // be read here.
    EXPECT_NE(Log().find("Terminating reflash due to user logging off.\n"), std::string::npos);
}

// The advanced dialog on its own.
class AdvancedDialogTest : public DialogPresenterTest {
protected:
    // Opens the main dialog in advanced mode, where no device is chosen and no box appears at
    // start-up, then runs the body as the script of the advanced dialog.
    void WithAdvancedDialog(
        const std::function<void(CAdvancedDlg&, uitest::FakeAdvancedView&)>& body) {
        WithMainDialog({"/A"}, [&](CKorvantelReflashDlg& dialog, uitest::FakeMainView&) {
            advancedRunner.script = body;
            dialog.OnBnClickedButtonAdvanced();
        });
    }
};

struct DeviceInfoCase {
    DWORD varnelId;
    DWORD boardId;
    std::string expected;
};

TEST_F(AdvancedDialogTest, DeviceInformationTexts) {
    // An ID of 0 means not known and is left out: 1234 with 4417 shows both, 0 with 4417 just the
    // board, and two zeros the unknown text. Each text starts with a blank.
    const std::vector<DeviceInfoCase> cases = {
        {1234, 4417,
         " " + FormatAppText(LoadAppString(IDS_FW_ID).c_str(), 1234ul) + ", " +
             FormatAppText(LoadAppString(IDS_BOARD_ID).c_str(), 4417ul)},
        {0, 4417, " " + FormatAppText(LoadAppString(IDS_BOARD_ID).c_str(), 4417ul)},
        {0, 0, " " + LoadAppString(IDS_UNKNOWN)},
    };
    std::vector<FakeDeviceInfo> devices;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Handles start at 1 and follow the order of the cases, so line i of the list belongs to
        // case i.
        devices.push_back(FakeDeviceInfo{static_cast<DeviceHandle>(i + 1), 0, 0, u"D",
                                         cases[i].varnelId, cases[i].boardId});
    }
    SetDevices(devices);
    WithAdvancedDialog([&](CAdvancedDlg& d, uitest::FakeAdvancedView& v) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            v.SelectListLine(IDC_DEVICE_LIST, static_cast<int>(i));
            d.OnSelchangeDeviceList();
            EXPECT_EQ(v.texts[IDC_DEVICE_INFO], cases[i].expected) << i;
        }
    });
}

TEST_F(AdvancedDialogTest, ChoosingTheSameFileTwiceAddsOneLine) {
    // The image is for TM1234 and the device has board 9999. A file the user picks is accepted and
    // selected even though it does not match.
    SetDevices({FakeDeviceInfo{1, 0, 0, u"D", 0, 9999}});
    WriteImage("user.img", "TM1234-001");
    // One file is queued for each click on Browse.
    ui.QueueFile(temp.File("user.img"));
    ui.QueueFile(temp.File("user.img"));
    WithAdvancedDialog([&](CAdvancedDlg& d, uitest::FakeAdvancedView& v) {
        d.OnBnClickedButtonBrowse();
        d.OnBnClickedButtonBrowse();
        EXPECT_EQ(v.lists[IDC_FW_FILES], std::vector<std::string>{"user.img"});
        // The second pick selects the line that is already there.
        EXPECT_EQ(v.selection[IDC_FW_FILES], 0);
        ASSERT_NE(d.SelectedImage(), nullptr);
        EXPECT_EQ(d.SelectedImage()->name, "user.img");
        EXPECT_NE(v.texts[IDC_FILE_INFO].find("TM1234-001"), std::string::npos);
    });
    EXPECT_EQ(ui.FileDialogFilters().front(), LoadAppString(IDS_FILE_FILTER));
}

#ifndef _WIN32  // FIFOs and sparse files of POSIX
TEST_F(AdvancedDialogTest, PickedSpecialFilesAreRefusedUnread) {
    SetDevices({FakeDeviceInfo{1, 0, 0, u"D", 0, 9999}});
    // The FIFO has no writer, so a dialog that tried to read it would block here and the test
    // would not end.
    ASSERT_EQ(::mkfifo(temp.File("pipe.img").c_str(), 0644), 0);
    std::filesystem::create_directory(temp.File("folder.img"));
    const std::vector<std::string> picked = {temp.File("pipe.img"), temp.File("folder.img"),
                                             "/dev/zero"};
    for (const std::string& file : picked)
        ui.QueueFile(file);
    WithAdvancedDialog([&](CAdvancedDlg& d, uitest::FakeAdvancedView& v) {
        for (std::size_t i = 0; i < picked.size(); ++i)
            d.OnBnClickedButtonBrowse();
        EXPECT_TRUE(v.lists[IDC_FW_FILES].empty());
        EXPECT_EQ(d.SelectedImage(), nullptr);
    });
    const std::vector<std::string> texts = BoxTexts();
    // One box for each pick, in the order of picking, and no other box from start-up.
    ASSERT_EQ(texts.size(), picked.size());
    // rfind with position 0 matches at the start alone, so this compares the beginning of the
    // text. The reason that follows the path is left open.
    for (std::size_t i = 0; i < picked.size(); ++i)
        EXPECT_EQ(texts[i].rfind("Error opening image file:\n   " + picked[i] + "\n", 0), 0u)
            << texts[i];
}
#endif

TEST_F(AdvancedDialogTest, RefreshWithNoDevicesEmptiesBothLists) {
    SetDevices({FakeDeviceInfo{1, 0, 0, u"D", 0, 4417}});
    WriteImage("a.img", "TM4417-001");
    WithAdvancedDialog([&](CAdvancedDlg& d, uitest::FakeAdvancedView& v) {
        ASSERT_EQ(v.lists[IDC_FW_FILES].size(), 1u);
        // Empties the transport the application already uses. SetDevices would prepare the next
        // one to be made, and the refresh would not see the change.
        transports.made.front()->devices.clear();
        d.OnBnClickedButtonRefresh();
        EXPECT_TRUE(v.lists[IDC_DEVICE_LIST].empty());
        // The image list goes with the device list: the image is still on disk, but without a
        // device there is none to offer it for.
        EXPECT_TRUE(v.lists[IDC_FW_FILES].empty());
        EXPECT_EQ(d.SelectedDevice().handle, -1);
        EXPECT_EQ(d.SelectedImage(), nullptr);
    });
}

// Keeps the last text set for each control. Reading an ID that was not set yields an empty text
// and so fails a comparison.
class FakeAboutView : public AboutDialogView {
public:
    void SetTitle(const std::string& t) override { title = t; }
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    std::string title;
    std::map<int, std::string> texts;
};

TEST(AboutDialogTest, ShowsVersionAndDate) {
    FakeAboutView view;
    // The dialog is a temporary and is gone after this line; what it showed stays in the view.
    CAboutDlg().OnInitDialog(view);
    EXPECT_EQ(view.title, LoadAppString(IDS_ABOUT_CAPTION));
    EXPECT_EQ(view.texts[IDC_ABOUT_VERSION],
              FormatAppText(LoadAppString(IDS_ABOUT_VERSION).c_str(), "17.0.8.2", "08/13/13"));
}

}  // namespace
