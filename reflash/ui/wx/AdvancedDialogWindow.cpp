/*
 * Lays out the device and firmware lists with their info lines, and turns clicks and list
 * selections into presenter calls. In the other direction, the view methods find a control by id
 * on each call and change it, so the ids they are given must be ones from the constructor's table.
 * The window keeps no copy of the lists' contents or selection: the controls themselves hold that
 * state.
 */
#include "reflash/ui/wx/AdvancedDialogWindow.h"

#include <wx/listbox.h>

#include "reflash/ui/DialogIds.h"

namespace korui {

using namespace dlg;

namespace {
// Null covers both an id with no window and a window that is not a list box, so callers need just
// one test.
wxListBox* ListOf(wxWindow& parent, int id) {
    return dynamic_cast<wxListBox*>(parent.FindWindow(id));
}
}  // namespace

AdvancedDialogWindow::AdvancedDialogWindow(wxWindow* parent, CAdvancedDlg& presenter)
    : TemplateDialog(parent, "Korvantel Reflash", 9, 300, 153,
                     wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_presenter(presenter) {
    AddControls({
        {IDC_SELECT_DEVICE_LABEL, ControlKind::Label, "Select Device", 7, 7, 23, 24},
        {IDC_DEVICE_LIST, ControlKind::ListBox, "", 47, 7, 195, 39},
        {IDC_REFRESH, ControlKind::Button, "Refresh ", 246, 31, 50, 14},
        {IDC_DEVICE_INFO_LABEL, ControlKind::LabelCentred, "Device Info", 7, 51, 37, 14},
        {IDC_DEVICE_INFO, ControlKind::LabelSunken, "", 47, 51, 195, 14},
        {IDC_FW_FILES_LABEL, ControlKind::Label, "Firmware Files", 7, 70, 37, 22},
        {IDC_FW_FILES, ControlKind::ListBox, "", 47, 70, 194, 40},
        {IDC_BROWSE, ControlKind::Button, "...", 248, 96, 16, 14},
        {IDC_FILE_INFO_LABEL, ControlKind::LabelCentred, "File Info", 7, 115, 37, 14},
        {IDC_FILE_INFO, ControlKind::LabelSunken, "", 46, 115, 194, 14},
        {IDOK_BUTTON, ControlKind::Button, "Ok", 85, 134, 60, 14},
        {IDCANCEL_BUTTON, ControlKind::Button, "Cancel", 155, 134, 60, 14},
    });
    SetEscapeId(IDCANCEL_BUTTON);
    // Bound without an id, so it sees button events from the whole dialog. The four known ids are
    // not skipped, which keeps the base class from also acting on Ok or Cancel; ending the dialog
    // is left to EndDialog.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        switch (e.GetId()) {
            case IDC_REFRESH:
                m_presenter.OnBnClickedButtonRefresh();
                break;
            case IDC_BROWSE:
                m_presenter.OnBnClickedButtonBrowse();
                break;
            case IDOK_BUTTON:
                m_presenter.OnBnClickedButtonOk();
                break;
            case IDCANCEL_BUTTON:
                m_presenter.OnBnClickedButtonCancel();
                break;
            default:
                e.Skip();
        }
    });
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { m_presenter.OnSelchangeDeviceList(); },
        IDC_DEVICE_LIST);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { m_presenter.OnSelchangeFwFilesList(); },
        IDC_FW_FILES);
    // Closing by the title bar takes Cancel's path.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_presenter.OnBnClickedButtonCancel(); });
    // Comes last because AddControls may have enlarged the dialog to fit its texts.
    CentreOnParent();
}

// A changed text makes the base class refit the layout, so a long one can widen the dialog.
void AdvancedDialogWindow::SetControlText(int id, const std::string& text) {
    SetControlLabel(id, text);
}

void AdvancedDialogWindow::ClearList(int id) {
    if (wxListBox* list = ListOf(*this, id))
        list->Clear();
}

void AdvancedDialogWindow::AddListLine(int id, const std::string& text) {
    if (wxListBox* list = ListOf(*this, id))
        list->Append(Utf8(text));
}

// The toolkit sends no selection event for a change made in code, so OnSelchangeDeviceList and
// OnSelchangeFwFilesList do not run from here.
void AdvancedDialogWindow::SelectListLine(int id, int line) {
    if (wxListBox* list = ListOf(*this, id))
        list->SetSelection(line);
}

// The result is -1 for a missing list as well as for no selection, since wxNOT_FOUND has that
// value too.
int AdvancedDialogWindow::SelectedListLine(int id) {
    wxListBox* list = ListOf(*this, id);
    return list ? list->GetSelection() : -1;
}

}  // namespace korui
