/*
 * Shows the about box modally: one object is both the dialog and the view its presenter fills at
 * WM_INITDIALOG, and it lives until the modal run returns.
 */
#include "reflash/ui/win32/AboutDialogWindow.h"

#include "platform/win32/WideText.h"
#include "reflash/ui/AboutDlg.h"
#include "reflash/ui/win32/TemplateDialog.h"

namespace korwin {

namespace {

constexpr int kAboutTemplate = 100;

class AboutWindow : public TemplateDialog, public AboutDialogView {
public:
    explicit AboutWindow(bool rightToLeft) : TemplateDialog(kAboutTemplate, rightToLeft) {}

    void SetTitle(const std::string& title) override {
        ::SetWindowTextW(Window(), platform::Wide(title).c_str());
    }
    void SetControlText(int id, const std::string& text) override { SetItemText(id, text); }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_INITDIALOG) {
            // The presenter is a temporary gone after this statement, so the texts must all be set
            // within the call.
            CAboutDlg().OnInitDialog(*this);
            Centre();
            return true;  // the system sets the focus
        }
        // Escape and the title bar's close box arrive as IDCANCEL, so they end the box just as OK
        // does.
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            ::EndDialog(Window(), IDOK);
            return true;
        }
        return false;
    }
};

}  // namespace

void RunAboutDialogWindow(void* parent, bool rightToLeft) {
    AboutWindow about(rightToLeft);
    about.RunModal(static_cast<HWND>(parent));
}

}  // namespace korwin
