// The main dialog's window (template 102). It draws and forwards; the
// presenter decides.
#pragma once

#include <wx/timer.h>

#include <memory>

#include "platform/SessionEvents.h"
#include "reflash/ui/KorvantelReflashDlg.h"
#include "reflash/ui/wx/TemplateDialog.h"

namespace korui {

class MainDialogWindow : public TemplateDialog, public MainDialogView, public AdvancedDialogRunner {
public:
    // `session` may be null (no session service): then nothing is watched.
    MainDialogWindow(CKorvantelReflashDlg& presenter, platform::SessionEvents* session);
    ~MainDialogWindow() override;

    // MainDialogView; callable from the worker thread.
    void SetControlText(int id, const std::string& text) override;
    void EnableControl(int id, bool enable) override;
    void EnableClose(bool enable) override;
    void SetProgress(int percent) override;
    void AddAboutItem(const std::string& text) override;
    std::string GetTitle() override;
    void SetTitle(const std::string& title) override;
    void PostAdvancedClick() override;
    void ShowAbout() override;
    void* Owner() override { return this; }

    // AdvancedDialogRunner
    int RunAdvancedDialog(CAdvancedDlg& dialog) override;

private:
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnSessionEvent(platform::SessionEvent event);
    void WatchWorker();
    void KeepFocusUsable();

    CKorvantelReflashDlg& m_presenter;
    platform::SessionEvents* m_session;
    std::unique_ptr<platform::SessionHold> m_watch;
    std::unique_ptr<platform::SessionHold> m_suspendRefused;
    wxTimer m_workerTimer;
    wxString m_aboutItem;
    bool m_closeEnabled = true;
    bool m_closeWhenWorkerEnds = false;
};

}  // namespace korui
