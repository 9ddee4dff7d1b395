// The about box's window (template 100).
#pragma once

#include "reflash/ui/AboutDlg.h"
#include "reflash/ui/wx/TemplateDialog.h"

namespace korui {

// CAboutDlg gets this object as its view while the constructor still runs, so overrides in a
// derived class would not be called.
class AboutDialogWindow : public TemplateDialog, public AboutDialogView {
public:
    explicit AboutDialogWindow(wxWindow* parent);

    void SetTitle(const std::string& title) override;
    void SetControlText(int id, const std::string& text) override { SetControlLabel(id, text); }
};

}  // namespace korui
