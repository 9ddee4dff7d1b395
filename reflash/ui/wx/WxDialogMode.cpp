/*
 * Runs the main dialog modally, tying presenter, window and application together for one ShowModal
 * call.
 */
#include "reflash/ui/wx/WxDialogMode.h"

#include <wx/app.h>

#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/ui/wx/MainDialogWindow.h"

namespace korui {

bool WxDialogMode::Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) {
    if (!wxTheApp)
        return false;
    CKorvantelReflashDlg presenter(app, advancedMode, forceShutdown);
    MainDialogWindow window(presenter, m_session);
    presenter.Attach(window, window);
    app.SetMainWindow(&presenter);
    wxTheApp->SetTopWindow(&window);
    presenter.OnInitDialog();
    window.ShowModal();
    // The presenter is a local, so the application must drop its address before this function
    // returns.
    app.SetMainWindow(nullptr);
    return true;
}

}  // namespace korui
