#include "TemplateDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ProgramIcon.h"

namespace korui {

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

TemplateDialog::TemplateDialog(wxWindow* parent, const char* title, int pointSize, int width,
                               int height, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {
    // The templates' font is an 8 or 9 point sans-serif; dialog units follow it.
    SetFont(wxFont(wxFontInfo(pointSize).Family(wxFONTFAMILY_SWISS)));
    SetClientSize(ConvertDialogToPixels(wxSize(width, height)));
}

wxRect TemplateDialog::DialogRect(int x, int y, int width, int height) {
    return wxRect(ConvertDialogToPixels(wxPoint(x, y)),
                  ConvertDialogToPixels(wxSize(width, height)));
}

void TemplateDialog::AddControls(std::initializer_list<ControlTemplate> controls) {
    for (const ControlTemplate& c : controls)
        AddControl(c);
}

void TemplateDialog::AddControl(const ControlTemplate& c) {
    const wxRect r = DialogRect(c.x, c.y, c.width, c.height);
    const wxString text = wxString::FromUTF8(c.text);
    switch (c.kind) {
        case ControlKind::Label:
            new wxStaticText(this, c.id, text, r.GetPosition(), r.GetSize(), wxST_NO_AUTORESIZE);
            break;
        case ControlKind::LabelCentred:
        case ControlKind::LabelSunken: {
            // A panel gives the frame and centres the text vertically in it.
            auto* box =
                new wxPanel(this, wxID_ANY, r.GetPosition(), r.GetSize(),
                            c.kind == ControlKind::LabelSunken ? wxBORDER_SUNKEN : wxBORDER_NONE);
            auto* label = new wxStaticText(box, c.id, text, wxDefaultPosition, wxDefaultSize,
                                           wxST_NO_AUTORESIZE);
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->AddStretchSpacer();
            sizer->Add(label, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
            sizer->AddStretchSpacer();
            box->SetSizer(sizer);
            break;
        }
        case ControlKind::GroupBox:
            new wxStaticBox(this, c.id, text, r.GetPosition(), r.GetSize());
            break;
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            // Exact fit: the toolkit's padding would leave no room for "?" in 16 units.
            auto* button =
                new wxButton(this, c.id, text, r.GetPosition(), r.GetSize(), wxBU_EXACTFIT);
            if (c.kind == ControlKind::DefaultButton)
                button->SetDefault();
            break;
        }
        case ControlKind::Progress:
            new wxGauge(this, c.id, 100, r.GetPosition(), r.GetSize(),
                        wxGA_HORIZONTAL | wxGA_SMOOTH);
            break;
        case ControlKind::ListBox:
            new wxListBox(this, c.id, r.GetPosition(), r.GetSize(), 0, nullptr,
                          wxLB_SINGLE | wxLB_ALWAYS_SB);
            break;
        case ControlKind::Icon:
            new wxStaticBitmap(this, c.id, ProgramIconBitmap(32), r.GetPosition());
            break;
    }
}

void TemplateDialog::SetControlLabel(int id, const std::string& text) {
    if (wxWindow* w = FindWindow(id))
        w->SetLabel(Utf8(text));
}

}  // namespace korui
