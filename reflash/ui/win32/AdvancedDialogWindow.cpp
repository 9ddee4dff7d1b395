/*
 * Runs the advanced dialog modally and joins it to its presenter in both directions: window
 * messages become calls on the events interface, and the presenter acts on the window through the
 * view it is handed at WM_INITDIALOG. OK and Cancel do not end the dialog here; they are only
 * passed on, and the dialog closes when EndDialog is called through the view. The result given
 * there decides what the caller receives.
 */
#include "reflash/ui/win32/AdvancedDialogWindow.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32UserInterface.h"
#include "reflash/ui/AdvancedDialogView.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/win32/DialogEvents.h"
#include "reflash/ui/win32/TemplateDialog.h"

namespace korwin {

namespace {

using namespace dlg;

constexpr int kAdvancedTemplate = 105;

class AdvancedWindow : public TemplateDialog, public AdvancedDialogView {
public:
    AdvancedWindow(AdvancedDialogEvents& events, bool rightToLeft)
        : TemplateDialog(kAdvancedTemplate, rightToLeft), m_events(events) {}

    // AdvancedDialogView: the main thread only.
    void SetControlText(int id, const std::string& text) override { SetItemText(id, text); }
    void ClearList(int id) override { ::SendDlgItemMessageW(Window(), id, LB_RESETCONTENT, 0, 0); }
    void AddListLine(int id, const std::string& text) override {
        // The message carries only a pointer, so the wide text is held in a local until the send
        // returns.
        const std::wstring line = platform::Wide(text);
        ::SendDlgItemMessageW(Window(), id, LB_ADDSTRING, 0,
                              reinterpret_cast<LPARAM>(line.c_str()));
    }
    void SelectListLine(int id, int line) override {
        ::SendDlgItemMessageW(Window(), id, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    }
    int SelectedListLine(int id) override {
        const LRESULT line = ::SendDlgItemMessageW(Window(), id, LB_GETCURSEL, 0, 0);
        // With no line selected the list box answers LB_ERR, passed on as -1; the first line is 0.
        return line == LB_ERR ? -1 : static_cast<int>(line);
    }
    void EndDialog(int result) override { ::EndDialog(Window(), result); }
    void* Owner() override { return Window(); }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_INITDIALOG) {
            m_events.InitDialog(*this);
            Centre();
            return true;  // the system sets the focus
        }
        if (message != WM_COMMAND)
            return false;
        // Input meant for a box of its own (the catalogue's message) does nothing here.
        if (!::IsWindowEnabled(Window()) || platform::InputMeantForBox(::GetMessageTime()))
            return true;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // A list box sends this for the user's own choice, not for LB_SETCURSEL, so SelectListLine
        // does not come back here as an event.
        if (code == LBN_SELCHANGE) {
            if (id == IDC_DEVICE_LIST)
                m_events.SelchangeDeviceList();
            else if (id == IDC_FW_FILES)
                m_events.SelchangeFwFilesList();
            return true;
        }
        // BN_CLICKED is 0, which is also the code that Enter and Escape carry, so those keys pass
        // this test as clicks do.
        if (code != BN_CLICKED)
            return false;
        switch (id) {
            case IDC_REFRESH:
                m_events.ClickRefresh();
                return true;
            case IDC_BROWSE:
                m_events.ClickBrowse();
                return true;
            case IDOK:
                m_events.ClickOk();
                return true;
            case IDCANCEL:  // also Escape and the title bar's close box
                m_events.ClickCancel();
                return true;
            default:
                return false;
        }
    }

private:
    // Held by reference, so the presenter's side must outlive the modal run.
    AdvancedDialogEvents& m_events;
};

}  // namespace

int RunAdvancedDialogWindow(void* parent, AdvancedDialogEvents& events, bool rightToLeft) {
    AdvancedWindow window(events, rightToLeft);
    const INT_PTR result = window.RunModal(static_cast<HWND>(parent));
    // Anything but IDOK counts as cancelled, so a run that fails with -1 gives IDCANCEL too.
    return result == IDOK ? IDOK : IDCANCEL;
}

}  // namespace korwin
