#include "platform/posix/wx/WxUserInterface.h"

#include "platform/posix/wx/WxMainThread.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <vector>

namespace platform {

namespace {

wxString FromUtf8(std::string_view text) {
    std::string s(text);
    // Boxes get "\r\n" from the string tables; the toolkit wants "\n".
    std::string::size_type pos;
    while ((pos = s.find("\r\n")) != std::string::npos)
        s.erase(pos, 1);
    return wxString::FromUTF8(s.data(), s.size());
}

wxArtID IconFor(std::uint32_t style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONERROR:
            return wxART_ERROR;
        case MB_ICONQUESTION:
            return wxART_QUESTION;
        case MB_ICONWARNING:
            return wxART_WARNING;
        case MB_ICONINFORMATION:
            return wxART_INFORMATION;
        default:
            return wxArtID();
    }
}

struct ButtonSpec {
    int answer;
    wxWindowID id;
};

std::vector<ButtonSpec> ButtonsFor(std::uint32_t style) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, wxID_OK}, {IDCANCEL, wxID_CANCEL}};
        case MB_YESNO:
            return {{IDYES, wxID_YES}, {IDNO, wxID_NO}};
        case MB_YESNOCANCEL:
            return {{IDYES, wxID_YES}, {IDNO, wxID_NO}, {IDCANCEL, wxID_CANCEL}};
        default:
            return {{IDOK, wxID_OK}};
    }
}

// Our own box rather than the stock one, so right-to-left languages can lay it
// out from the right and the text can be right-aligned.
class MessageDialog : public wxDialog {
public:
    MessageDialog(wxWindow* parent, std::string_view text, std::string_view caption,
                  std::uint32_t style)
        : wxDialog(parent, wxID_ANY, FromUtf8(caption), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | ((style & MB_TOPMOST) ? wxSTAY_ON_TOP : 0)),
          m_buttons(ButtonsFor(style)) {
        const bool rtl = (style & MB_RTLREADING) != 0;
        if (rtl)
            SetLayoutDirection(wxLayout_RightToLeft);
        auto* body = new wxBoxSizer(wxHORIZONTAL);
        const wxArtID icon = IconFor(style);
        if (!icon.empty()) {
            body->Add(new wxStaticBitmap(this, wxID_ANY,
                                         wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)),
                      0, wxALL, 10);
        }
        // The toolkit mirrors alignment in a right-to-left window, so "start" is already the right.
        const bool alignRight = (style & MB_RIGHT) != 0 && !rtl;
        auto* label = new wxStaticText(this, wxID_ANY, FromUtf8(text), wxDefaultPosition,
                                       wxDefaultSize, alignRight ? wxALIGN_RIGHT : wxALIGN_LEFT);
        if (rtl)
            label->SetLayoutDirection(wxLayout_RightToLeft);
        body->Add(label, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);

        auto* row = new wxBoxSizer(wxHORIZONTAL);
        for (const auto& b : m_buttons) {
            auto* button = new wxButton(this, b.id);
            row->Add(button, 0, wxALL, 5);
            Bind(
                wxEVT_BUTTON, [this, b](wxCommandEvent&) { EndModal(b.answer); }, b.id);
        }
        // The first button is the default, as in a system message box, unless
        // the style names the second.
        const std::size_t defaultIndex =
            (style & MB_DEFBUTTON2) != 0 && m_buttons.size() > 1 ? 1 : 0;
        if (auto* def = dynamic_cast<wxButton*>(FindWindow(m_buttons[defaultIndex].id))) {
            def->SetDefault();
            def->SetFocus();
        }
        // Escape must never pick the affirmative answer: it takes the box's way out.
        SetEscapeId(m_buttons[RefusalIndex()].id);
        SetAffirmativeId(m_buttons[defaultIndex].id);

        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(body, 1, wxEXPAND);
        top->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 5);
        SetSizerAndFit(top);
        CentreOnParent();
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(CloseAnswer()); });
    }

private:
    // The button that does nothing: Cancel where there is one, else No, else the only button.
    std::size_t RefusalIndex() const {
        for (int answer : {IDCANCEL, IDNO}) {
            for (std::size_t i = 0; i < m_buttons.size(); ++i) {
                if (m_buttons[i].answer == answer)
                    return i;
            }
        }
        return 0;
    }

    // Closing by the title bar answers as Escape does.
    int CloseAnswer() const { return m_buttons[RefusalIndex()].answer; }

    std::vector<ButtonSpec> m_buttons;
};

// "Desc|*.img|All|*.*||" in the original form; the toolkit takes it without the final "||".
wxString WildcardFrom(std::string_view filter) {
    std::string f(filter);
    while (f.size() >= 1 && f.back() == '|')
        f.pop_back();
    return wxString::FromUTF8(f.data(), f.size());
}

class WxUserInterface : public UserInterface {
public:
    int MessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override {
        return OnMainThread([&] {
            MessageDialog dialog(ActiveParent(), text, caption, style);
            return dialog.ShowModal();
        });
    }

    std::optional<std::string> OpenFileDialog(std::string_view title,
                                              std::string_view filter) override {
        return OnMainThread([&]() -> std::optional<std::string> {
            wxFileDialog dialog(
                ActiveParent(), title.empty() ? wxString(wxFileSelectorPromptStr) : FromUtf8(title),
                ".", wxEmptyString, WildcardFrom(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dialog.ShowModal() != wxID_OK)
                return std::nullopt;
            return std::string(dialog.GetPath().utf8_str());
        });
    }

    void SetWaitCursor(bool on) override {
        OnMainThread([on] {
            if (on) {
                wxBeginBusyCursor();
            } else if (wxIsBusy()) {
                wxEndBusyCursor();
            }
            return 0;
        });
    }

private:
    // The window the user is working in owns the box: the innermost modal
    // dialog (a box raised from the advanced dialog belongs to it, not to the
    // main dialog under it), else the application's main window.
    static wxWindow* ActiveParent() {
        wxWindow* owner = nullptr;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal() && dialog->IsShown() && !dialog->IsBeingDeleted())
                owner = dialog;
        }
        if (owner)
            return owner;
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        return (top && top->IsShown()) ? top : nullptr;
    }
};

}  // namespace

std::unique_ptr<UserInterface> CreateWxUserInterface() {
    return std::make_unique<WxUserInterface>();
}

}  // namespace platform
