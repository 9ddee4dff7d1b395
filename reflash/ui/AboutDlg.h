// The about box's texts.
#pragma once

#include <string>

// Keeps the window apart from its texts: CAboutDlg loads them and the view shows them by control
// id.
class AboutDialogView {
public:
    virtual ~AboutDialogView() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
};

class CAboutDlg {
public:
    void OnInitDialog(AboutDialogView& view);
};
