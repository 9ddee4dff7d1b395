// The presenters meet the Windows dialogs here, through the plain interfaces of
// DialogEvents.h: this file sees the portable types, the windows the system's.
#include "reflash/ui/win32/Win32DialogMode.h"

#include <memory>

#include "Lib/Localizer.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/ui/AdvancedDlg.h"
#include "reflash/ui/KorvantelReflashDlg.h"
#include "reflash/ui/win32/AdvancedDialogWindow.h"
#include "reflash/ui/win32/DialogEvents.h"
#include "reflash/ui/win32/MainDialogWindow.h"

namespace korwin {

namespace {

// Turns the Advanced window's events into presenter calls; it holds only a reference, so the
// presenter must outlive it.
class AdvancedEvents : public AdvancedDialogEvents {
public:
    explicit AdvancedEvents(CAdvancedDlg& presenter) : m_presenter(presenter) {}

    void InitDialog(AdvancedDialogView& view) override {
        // The view arrives only with this event, so the presenter is attached here, before its own
        // init code runs.
        m_presenter.Attach(view);
        m_presenter.OnInitDialog();
    }
    void SelchangeDeviceList() override { m_presenter.OnSelchangeDeviceList(); }
    void SelchangeFwFilesList() override { m_presenter.OnSelchangeFwFilesList(); }
    void ClickBrowse() override { m_presenter.OnBnClickedButtonBrowse(); }
    void ClickRefresh() override { m_presenter.OnBnClickedButtonRefresh(); }
    void ClickOk() override { m_presenter.OnBnClickedButtonOk(); }
    void ClickCancel() override { m_presenter.OnBnClickedButtonCancel(); }

private:
    CAdvancedDlg& m_presenter;
};

// Links the main window and its presenter in both directions: the window's events go to the
// presenter, and the presenter's request for the Advanced dialog comes back through
// RunAdvancedDialog.
class MainEvents : public MainDialogEvents, public AdvancedDialogRunner {
public:
    MainEvents(CKorvantelReflashDlg& presenter, bool rightToLeft)
        : m_presenter(presenter), m_rightToLeft(rightToLeft) {}

    void SetWindow(MainDialogWindow& window) { m_window = &window; }

    void InitDialog() override { m_presenter.OnInitDialog(); }
    void ClickStart() override { m_presenter.OnBnClickedButtonStart(); }
    void ClickAdvanced() override { m_presenter.OnBnClickedButtonAdvanced(); }
    void ClickReleaseNotes() override { m_presenter.OnBnClickedButtonReleaseNotes(); }
    void SystemCommand(unsigned int command) override { m_presenter.OnSysCommand(command); }
    bool CanClose() override { return m_presenter.CanClose(); }
    bool WorkerRunning() override { return m_presenter.WorkerRunning(); }
    void StopWorkerNow() override { m_presenter.StopWorkerNow(); }
    void SuspendNotice() override {
        m_presenter.OnPowerBroadcast(CKorvantelReflashDlg::PBT_APMSUSPEND, 0);
    }
    // TRUE says the session really is ending; a zero flag is how Windows reports a shutdown or
    // restart rather than a log-off.
    void EndSession(bool logOff) override {
        m_presenter.OnEndSession(TRUE, logOff ? CKorvantelReflashDlg::ENDSESSION_LOGOFF : 0);
    }

    // SetWindow must have run by now, because the main window's handle is passed along.
    int RunAdvancedDialog(CAdvancedDlg& dialog) override {
        AdvancedEvents events(dialog);
        return RunAdvancedDialogWindow(m_window->Handle(), events, m_rightToLeft);
    }

private:
    CKorvantelReflashDlg& m_presenter;
    bool m_rightToLeft;
    // Set after construction: the window is created from these events, so it cannot exist before
    // them.
    MainDialogWindow* m_window = nullptr;
};

}  // namespace

// Presenter, events and window are built in that order, each from the one before, and destroyed in
// reverse, the window first. SetWindow and Attach close the circle and must both come before
// RunModal, which starts the flow of events.
bool Win32DialogMode::Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) {
    CKorvantelReflashDlg presenter(app, advancedMode, forceShutdown);
    const bool rightToLeft = CLocalizer::IsRTL() != FALSE;
    MainEvents events(presenter, rightToLeft);
    std::unique_ptr<MainDialogWindow> window =
        CreateMainDialogWindow(events, m_session, rightToLeft);
    events.SetWindow(*window);
    presenter.Attach(*window, events);
    app.SetMainWindow(&presenter);
    const bool shown = window->RunModal();
    // A worker that was stopped unwinds before its window goes; its calls
    // into the closed window return at once.
    presenter.JoinWorker();
    // The app holds a pointer to a local here, so it is cleared before the presenter goes out of
    // scope.
    app.SetMainWindow(nullptr);
    return shown;
}

}  // namespace korwin
