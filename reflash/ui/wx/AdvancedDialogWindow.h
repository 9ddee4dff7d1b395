// The advanced dialog's window (template 105).
#pragma once

#include "reflash/ui/AdvancedDlg.h"
#include "reflash/ui/wx/TemplateDialog.h"

namespace korui {

class AdvancedDialogWindow : public TemplateDialog, public AdvancedDialogView {
public:
    AdvancedDialogWindow(wxWindow* parent, CAdvancedDlg& presenter);

    void SetControlText(int id, const std::string& text) override;
    void ClearList(int id) override;
    void AddListLine(int id, const std::string& text) override;
    void SelectListLine(int id, int line) override;
    int SelectedListLine(int id) override;
    // The result comes out as ShowModal's return value, so the window must be running modally when
    // this is called.
    void EndDialog(int result) override { EndModal(result); }
    void* Owner() override { return this; }

private:
    // Not owned; the event handlers call through it, so the presenter must outlive the window.
    CAdvancedDlg& m_presenter;
};

}  // namespace korui
