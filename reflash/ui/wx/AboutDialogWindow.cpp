/*
 * Builds the about box in its constructor: the controls are created first, then CAboutDlg gets the
 * window as its view to fill in, and the finished box is centred on its parent.
 */
#include "reflash/ui/wx/AboutDialogWindow.h"

#include "reflash/ui/DialogIds.h"

namespace korui {

AboutDialogWindow::AboutDialogWindow(wxWindow* parent)
    : TemplateDialog(parent, "About", 8, 275, 55, wxDEFAULT_DIALOG_STYLE) {
    AddControls({
        {wxID_ANY, ControlKind::Icon, "", 11, 17, 20, 20},
        {dlg::IDC_ABOUT_TITLE, ControlKind::Label, "", 40, 10, 160, 8},
        {dlg::IDC_ABOUT_VERSION, ControlKind::Label, "", 40, 22, 160, 8},
        {wxID_ANY, ControlKind::Label, "Copyright (C) 2013 Korvantel", 40, 34, 160, 8},
        {dlg::IDOK_BUTTON, ControlKind::DefaultButton, "OK", 220, 17, 45, 16},
    });
    // Escape and Enter both end the box through its only button.
    SetEscapeId(dlg::IDOK_BUTTON);
    SetAffirmativeId(dlg::IDOK_BUTTON);
    CAboutDlg().OnInitDialog(*this);
    CentreOnParent();
}

void AboutDialogWindow::SetTitle(const std::string& title) {
    wxDialog::SetTitle(Utf8(title));
}

}  // namespace korui
