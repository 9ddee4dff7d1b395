#include "TemplateDialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ProgramIcon.h"
#include "TemplateProgress.h"

#include <algorithm>
#include <vector>

namespace korui {

wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// value * numerator / denominator, rounded to the nearest whole pixel.
int Scale(int value, int numerator, int denominator) {
    return (2 * value * numerator + denominator) / (2 * denominator);
}

bool Overlaps(int top, int height, const ControlTemplate& other) {
    return other.y < top + height && top < other.y + other.height;
}

// A plain label never needs to be cut short where nothing stands to its
// right: it may run on up to its neighbour on that row (or the edge of its
// group, or of the dialog), keeping a small gap. Texts set at start-up are
// often a little longer than the template's ("New:" for "New").
std::vector<ControlTemplate> WithLabelsWidened(std::initializer_list<ControlTemplate> controls,
                                               int dialogWidth) {
    constexpr int kGap = 2;
    constexpr int kMargin = 7;
    std::vector<ControlTemplate> result(controls);
    for (std::size_t i = 0; i < result.size(); ++i) {
        ControlTemplate& label = result[i];
        if (label.kind != ControlKind::Label && label.kind != ControlKind::LabelCentred)
            continue;
        int limit = dialogWidth - kMargin;
        for (std::size_t j = 0; j < result.size(); ++j) {
            const ControlTemplate& other = *(controls.begin() + j);
            if (i == j || !Overlaps(label.y, label.height, other))
                continue;
            const bool encloses = other.kind == ControlKind::GroupBox && other.x <= label.x &&
                                  label.x < other.x + other.width;
            if (encloses)
                limit = std::min(limit, other.x + other.width - kMargin);
            else if (other.x >= label.x + label.width)
                limit = std::min(limit, other.x - kGap);
        }
        label.width = std::max(label.width, limit - label.x);
    }
    return result;
}

}  // namespace

TemplateDialog::TemplateDialog(wxWindow* parent, const char* title, int pointSize, int width,
                               int height, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {
    SetFont(TemplateFont(pointSize));
    m_base = MeasureBaseUnits(GetFont());
    m_templateWidth = width;
    SetClientSize(DialogRect(0, 0, width, height).GetSize());
}

// The templates ask for "MS Shell Dlg", which the original system maps to a
// narrow sans-serif face. Texts fit the templates' room when the letters'
// true average width is small against the rounded base unit; of the faces we
// may have, take the one where it is smallest (a missing face falls back to
// the default sans-serif and so measures the same as it).
wxFont TemplateDialog::TemplateFont(int pointSize) {
    struct Measure {
        int letters = 0;  // width of the 52 letters
        int base = 1;     // its rounded average
    };
    auto measure = [this](const wxFont& font) {
        Measure m;
        GetTextExtent(kAlphabet, &m.letters, nullptr, nullptr, nullptr, &font);
        m.base = MeasureBaseUnits(font).x;
        return m;
    };
    wxFont best(wxFontInfo(pointSize).Family(wxFONTFAMILY_SWISS));
    Measure bestMeasure = measure(best);
    for (const char* face : {"Tahoma", "DejaVu Sans Condensed"}) {
        const wxFont font(wxFontInfo(pointSize).Family(wxFONTFAMILY_SWISS).FaceName(face));
        const Measure m = measure(font);
        // m.letters / m.base < best.letters / best.base, without division.
        if (m.letters > 0 && static_cast<long>(m.letters) * bestMeasure.base <
                                 static_cast<long>(bestMeasure.letters) * m.base) {
            best = font;
            bestMeasure = m;
        }
    }
    return best;
}

// The template system's base units: the average width of the 52 letters,
// rounded, and the font's height.
wxSize TemplateDialog::MeasureBaseUnits(const wxFont& font) {
    int width = 0;
    int height = 0;
    GetTextExtent(kAlphabet, &width, &height, nullptr, nullptr, &font);
    return wxSize(std::max((width / 26 + 1) / 2, 1), std::max(height, 1));
}

wxRect TemplateDialog::DialogRect(int x, int y, int width, int height) const {
    return wxRect(Scale(x, m_base.x, 4), Scale(y, m_base.y, 8), Scale(width, m_base.x, 4),
                  Scale(height, m_base.y, 8));
}

void TemplateDialog::AddControls(std::initializer_list<ControlTemplate> controls) {
    for (const ControlTemplate& c : WithLabelsWidened(controls, m_templateWidth))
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
            sizer->Add(label, 0, wxEXPAND);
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
            new TemplateProgress(this, c.id, r.GetPosition(), r.GetSize());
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
