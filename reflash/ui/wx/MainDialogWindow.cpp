/*
 * Connects the main window's controls, the reflash worker and the session service to one
 * presenter. User events reach the presenter directly, while its calls back to the controls go
 * through the main-thread helpers or CallAfter. Once a start leaves a worker running, a timer
 * polls it, and its end releases the suspend hold and carries out a Cancel that had to wait.
 */
#include "reflash/ui/wx/MainDialogWindow.h"

#include <wx/button.h>
#include <wx/menu.h>

#include "platform/posix/wx/WxMainThread.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/wx/AboutDialogWindow.h"
#include "reflash/ui/wx/AdvancedDialogWindow.h"
#include "reflash/ui/wx/ProgramIcon.h"
#include "reflash/ui/wx/TemplateProgress.h"

namespace korui {

using namespace dlg;

namespace {
// Shifted past wxID_HIGHEST to stay clear of the toolkit's standard ids; the menu handler passes
// the plain IDM_ABOUTBOX on.
constexpr int kAboutMenuId = wxID_HIGHEST + IDM_ABOUTBOX;
}  // namespace

MainDialogWindow::MainDialogWindow(CKorvantelReflashDlg& presenter,
                                   platform::SessionEvents* session)
    : TemplateDialog(nullptr, "Korvantel Reflash", 8, 177, 107,
                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX),
      m_presenter(presenter),
      m_session(session),
      m_workerTimer(this) {
    AddControls({
        {IDC_DEVICE_LABEL, ControlKind::Label, "Device:", 17, 7, 25, 8},
        {IDC_DEVICE_NAME, ControlKind::Label, "", 58, 7, 82, 8},
        {IDC_FW_GROUP, ControlKind::GroupBox, "Firmware Version", 7, 20, 163, 44},
        {IDC_CURRENT_LABEL, ControlKind::Label, "Current", 17, 34, 26, 8},
        {IDC_CURRENT_VERSION, ControlKind::Label, "", 58, 34, 87, 8},
        {IDC_NEW_LABEL, ControlKind::Label, "New", 17, 50, 15, 8},
        {IDC_NEW_VERSION, ControlKind::Label, "", 58, 50, 87, 8},
        {IDC_RELEASE_NOTES, ControlKind::Button, "?", 150, 47, 16, 14},
        {IDC_PROGRESS, ControlKind::Progress, "", 7, 69, 163, 14},
        {IDC_START, ControlKind::DefaultButton, "Start", 7, 86, 50, 14},
        {IDCANCEL_BUTTON, ControlKind::Button, "Cancel", 64, 86, 50, 14},
        {IDC_ADVANCED, ControlKind::Button, "&Advanced", 120, 86, 50, 14},
    });
    SetIcons(ProgramIcons());
    SetEscapeId(IDCANCEL_BUTTON);
    Bind(wxEVT_BUTTON, &MainDialogWindow::OnButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainDialogWindow::OnClose, this);
    Bind(wxEVT_CONTEXT_MENU, &MainDialogWindow::OnContextMenu, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_presenter.OnSysCommand(IDM_ABOUTBOX); },
        kAboutMenuId);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { WatchWorker(); });
    // Set up last, when the controls and handlers exist, because events may arrive on another
    // thread from here on.
    if (m_session) {
        m_watch = m_session->Watch([this](platform::SessionEvent event) {
            // The urgent part at once, on the service's thread; the rest on ours.
            m_presenter.StopWorkerNow();
            CallAfter([this, event] { OnSessionEvent(event); });
        });
    }
}

// The watch is dropped first, while the window is still whole, because its callback uses this
// object. The suspend hold may still be set if the window goes before WatchWorker has seen the
// worker end.
MainDialogWindow::~MainDialogWindow() {
    m_watch.reset();
    m_suspendRefused.reset();
}

void MainDialogWindow::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
        case IDC_START:
            m_presenter.OnBnClickedButtonStart();
            // A click can end with no worker running; then there is nothing to hold suspend for
            // and nothing to poll.
            if (m_presenter.WorkerRunning()) {
                // Suspend is refused for as long as the reflash runs.
                if (m_session)
                    m_suspendRefused = m_session->RefuseSuspend();
                // Repeats until WatchWorker stops it. A worker that ends 50 ms after one tick is
                // noticed about 150 ms later, at the next.
                m_workerTimer.Start(200);
            }
            break;
        case IDC_ADVANCED:
            m_presenter.OnBnClickedButtonAdvanced();
            break;
        case IDC_RELEASE_NOTES:
            m_presenter.OnBnClickedButtonReleaseNotes();
            break;
        case IDCANCEL_BUTTON:
            // Three outcomes: close now if the presenter agrees, remember the click if it does not
            // but Cancel is enabled, or drop the click if Cancel is disabled.
            if (m_presenter.CanClose()) {
                EndModal(IDCANCEL_BUTTON);
            } else if (wxWindow* cancel = FindWindow(IDCANCEL_BUTTON);
                       cancel && cancel->IsEnabled()) {
                // The reflash is over and its worker is finishing: the click is kept, not lost.
                m_closeWhenWorkerEnds = true;
            }
            break;
        default:
            event.Skip();
    }
}

// Runs on each tick and does nothing until the worker has ended. The timer and the suspend hold
// are then released whether or not the window closes, so another start can set them up again.
void MainDialogWindow::WatchWorker() {
    if (m_presenter.WorkerRunning())
        return;
    m_workerTimer.Stop();
    m_suspendRefused.reset();
    if (m_closeWhenWorkerEnds)
        EndModal(IDCANCEL_BUTTON);
}

void MainDialogWindow::OnClose(wxCloseEvent& event) {
    // A close that cannot be vetoed goes through whatever the presenter says. The flag is tested
    // as well as the presenter because a close request can come from elsewhere than the disabled
    // title bar button.
    if (event.CanVeto() && (!m_closeEnabled || !m_presenter.CanClose())) {
        event.Veto();
        return;
    }
    EndModal(IDCANCEL_BUTTON);
}

void MainDialogWindow::OnContextMenu(wxContextMenuEvent&) {
    // Where there is no system menu, the about item sits in the window's context menu.
    if (m_aboutItem.empty())
        return;
    wxMenu menu;
    menu.Append(kAboutMenuId, m_aboutItem);
    // Returns once the menu is dismissed, so the menu can live on the stack.
    PopupMenu(&menu);
}

// Runs on the GUI thread after StopWorkerNow has been called. An event other than SuspendNotice
// counts as the session ending, and just LogOff adds a flag.
void MainDialogWindow::OnSessionEvent(platform::SessionEvent event) {
    if (event == platform::SessionEvent::SuspendNotice) {
        m_presenter.OnPowerBroadcast(CKorvantelReflashDlg::PBT_APMSUSPEND, 0);
    } else {
        m_presenter.OnEndSession(TRUE, event == platform::SessionEvent::LogOff
                                           ? CKorvantelReflashDlg::ENDSESSION_LOGOFF
                                           : 0);
    }
}

// The lambda captures its arguments by reference, as those below do, so the helper must not return
// before it has run.
void MainDialogWindow::SetControlText(int id, const std::string& text) {
    platform::OnMainThreadVoid([&] { SetControlLabel(id, text); });
}

void MainDialogWindow::EnableControl(int id, bool enable) {
    platform::OnMainThreadVoid([&] {
        if (wxWindow* w = FindWindow(id))
            w->Enable(enable);
        // Enabling is the moment a usable control appears. After a disable alone the focus stays
        // put until the next enable.
        if (enable)
            KeepFocusUsable();
    });
}

void MainDialogWindow::KeepFocusUsable() {
    // A disabled control keeps the focus it had, and a window whose focus sits on a
    // disabled control takes no keys at all, not even Escape: hand it on.
    wxWindow* focus = FindFocus();
    if (focus && focus->IsEnabled() && wxGetTopLevelParent(focus) == this)
        return;
    // In order of preference: with Start disabled and Cancel enabled, Cancel gets the focus. If
    // none is enabled, the focus stays where it is.
    for (int id : {IDC_START, IDCANCEL_BUTTON, IDC_ADVANCED}) {
        wxWindow* w = FindWindow(id);
        if (w && w->IsEnabled()) {
            w->SetFocus();
            return;
        }
    }
}

void MainDialogWindow::EnableClose(bool enable) {
    platform::OnMainThreadVoid([&] {
        // Remembered for OnClose, which cannot rely on the button's look alone.
        m_closeEnabled = enable;
        EnableCloseButton(enable);
    });
}

void MainDialogWindow::SetProgress(int percent) {
    platform::OnMainThreadVoid([&] {
        if (auto* gauge = dynamic_cast<TemplateProgress*>(FindWindow(IDC_PROGRESS)))
            gauge->SetValue(percent);
    });
}

void MainDialogWindow::AddAboutItem(const std::string& text) {
    // "&About ..." in the resource: the toolkit shows "&" as the mnemonic too.
    platform::OnMainThreadVoid([&] { m_aboutItem = Utf8(text); });
}

std::string MainDialogWindow::GetTitle() {
    // The qualified name picks the toolkit's method, as this class's own GetTitle hides it. The
    // UTF-8 copy is made inside the lambda, on the main thread.
    return platform::OnMainThread([&] { return std::string(wxDialog::GetTitle().utf8_str()); });
}

void MainDialogWindow::SetTitle(const std::string& title) {
    platform::OnMainThreadVoid([&] { wxDialog::SetTitle(Utf8(title)); });
}

// Queued, so the caller returns before the advanced dialog can open and block.
void MainDialogWindow::PostAdvancedClick() {
    CallAfter([this] { m_presenter.OnBnClickedButtonAdvanced(); });
}

void MainDialogWindow::ShowAbout() {
    platform::OnMainThreadVoid([&] {
        AboutDialogWindow about(this);
        about.ShowModal();
    });
}

// The view must be attached before OnInitDialog can fill it, and both must precede ShowModal,
// which blocks until the dialog ends. There is no switch of thread here, so call it on the GUI
// thread. The window is a local and is gone on return.
int MainDialogWindow::RunAdvancedDialog(CAdvancedDlg& dialog) {
    AdvancedDialogWindow window(this, dialog);
    dialog.Attach(window);
    dialog.OnInitDialog();
    return window.ShowModal();
}

}  // namespace korui
