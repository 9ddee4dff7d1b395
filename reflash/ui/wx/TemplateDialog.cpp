#include "reflash/ui/wx/TemplateDialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "reflash/ui/wx/ProgramIcon.h"
#include "reflash/ui/wx/TemplateProgress.h"

#include <algorithm>
#include <climits>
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

// Lines `words` take when broken at spaces into `width` pixels, as a static
// text shows them; a word wider than that can never fit.
int LinesAt(const wxWindow& label, const std::vector<wxString>& words, int width) {
    int lines = 0;
    wxString line;
    for (const wxString& word : words) {
        if (label.GetTextExtent(word).x > width)
            return INT_MAX;
        const wxString joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && label.GetTextExtent(joined).x > width) {
            ++lines;
            line = word;
        } else {
            line = joined;
        }
    }
    return line.empty() ? lines : lines + 1;
}

std::vector<wxString> WordsOf(const wxStaticText& label) {
    std::vector<wxString> words;
    wxStringTokenizer tokens(label.GetLabelText(), " \t\r\n", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens())
        words.push_back(tokens.GetNextToken());
    return words;
}

// A line is as high as its script's letters, which in some scripts is more
// than the Latin letters' height.
int LineHeight(const wxStaticText& label, const std::vector<wxString>& words) {
    int height = label.GetTextExtent("Ag").y;
    for (const wxString& word : words)
        height = std::max(height, label.GetTextExtent(word).y);
    return std::max(height, 1);
}

// The narrowest width at which `label`'s text fits in as many lines as
// `room`'s height holds.
int WidthToFit(const wxStaticText& label, const wxSize& room) {
    const std::vector<wxString> words = WordsOf(label);
    if (words.empty())
        return 0;
    const int maxLines = std::max(room.y / LineHeight(label, words), 1);
    auto fits = [&](int width) { return LinesAt(label, words, width) <= maxLines; };
    if (fits(room.x))
        return room.x;
    // All on one line always fits; narrow it down from there.
    wxString oneLine = words.front();
    for (std::size_t i = 1; i < words.size(); ++i)
        oneLine += " " + words[i];
    int tooNarrow = room.x;
    int wideEnough = std::max(label.GetTextExtent(oneLine).x, room.x + 1);
    while (wideEnough - tooNarrow > 1) {
        const int middle = tooNarrow + (wideEnough - tooNarrow) / 2;
        (fits(middle) ? wideEnough : tooNarrow) = middle;
    }
    return wideEnough;
}

// The height of `label`'s lines when broken into `width`: the toolkit sizes
// a label by its text on one line.
int TextHeight(const wxStaticText& label, int width) {
    const std::vector<wxString> words = WordsOf(label);
    const int lines = std::clamp(LinesAt(label, words, width), 1, std::max<int>(words.size(), 1));
    return lines * LineHeight(label, words);
}

// The static text a control shows and the room it has for it; null for a
// control that shows none. A framed label's room is its frame's inside.
wxStaticText* TextOf(ControlKind kind, wxWindow& window, const wxRect& rect, wxSize* room) {
    switch (kind) {
        case ControlKind::Label:
            *room = rect.GetSize();
            return dynamic_cast<wxStaticText*>(&window);
        case ControlKind::LabelCentred:
        case ControlKind::LabelSunken: {
            const wxWindowList& children = window.GetChildren();
            *room = window.GetClientSize();
            return children.empty() ? nullptr : dynamic_cast<wxStaticText*>(children.front());
        }
        default:
            return nullptr;
    }
}

}  // namespace

TemplateDialog::TemplateDialog(wxWindow* parent, const char* title, int pointSize, int width,
                               int height, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {
    SetFont(TemplateFont(pointSize));
    m_base = MeasureBaseUnits(GetFont());
    m_templateWidth = width;
    m_client = DialogRect(0, 0, width, height).GetSize();
    SetClientSize(m_client);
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
    for (const ControlTemplate& c : WithLabelsWidened(controls, m_templateWidth)) {
        wxWindow* window = AddControl(c);
        // The icon keeps its picture's size.
        const wxRect r = c.kind == ControlKind::Icon ? window->GetRect()
                                                     : DialogRect(c.x, c.y, c.width, c.height);
        m_controls.push_back({c.kind, window, r});
    }
    FitTexts();
}

wxWindow* TemplateDialog::AddControl(const ControlTemplate& c) {
    const wxRect r = DialogRect(c.x, c.y, c.width, c.height);
    const wxString text = wxString::FromUTF8(c.text);
    switch (c.kind) {
        case ControlKind::Label:
            return new wxStaticText(this, c.id, text, r.GetPosition(), r.GetSize(),
                                    wxST_NO_AUTORESIZE);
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
            return box;
        }
        case ControlKind::GroupBox:
            return new wxStaticBox(this, c.id, text, r.GetPosition(), r.GetSize());
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            // Exact fit: the toolkit's padding would leave no room for "?" in 16 units.
            auto* button =
                new wxButton(this, c.id, text, r.GetPosition(), r.GetSize(), wxBU_EXACTFIT);
            if (c.kind == ControlKind::DefaultButton)
                button->SetDefault();
            return button;
        }
        case ControlKind::Progress:
            return new TemplateProgress(this, c.id, r.GetPosition(), r.GetSize());
        case ControlKind::ListBox:
            return new wxListBox(this, c.id, r.GetPosition(), r.GetSize(), 0, nullptr,
                                 wxLB_SINGLE | wxLB_ALWAYS_SB);
        case ControlKind::Icon:
            return new wxStaticBitmap(this, c.id, ProgramIconBitmap(32), r.GetPosition());
    }
    return nullptr;
}

void TemplateDialog::SetControlLabel(int id, const std::string& text) {
    wxWindow* w = FindWindow(id);
    if (!w)
        return;
    const wxString label = Utf8(text);
    if (w->GetLabel() == label)
        return;
    w->SetLabel(label);
    FitTexts();
}

void TemplateDialog::FitTexts() {
    const wxSize before = m_client;
    for (Placed& control : m_controls)
        GrowIntoFreeRows(control);
    // Also lays framed labels out again for the text they were just given.
    ApplyPlacement();
    // Never larger than the screen can show, whatever a text asks for.
    const wxSize frame = GetSize() - GetClientSize();
    const wxRect screen = wxGetClientDisplayRect();
    GrowWhileNeeded(true, screen.height - std::max(frame.y, 0));
    GrowWhileNeeded(false, screen.width - std::max(frame.x, 0));
    // A dialog not yet shown is centred again on its owner, as it grew.
    if (m_client != before && !IsShown() && GetParent())
        CentreOnParent();
}

// Inserts room where a control asks for it until none does: a row under the
// top of a label whose script's line is higher than the label, a column
// inside a control whose text is wider.
void TemplateDialog::GrowWhileNeeded(bool vertical, int limit) {
    for (std::size_t round = 0; round <= 2 * m_controls.size(); ++round) {
        const Placed* asking = nullptr;
        int extra = 0;
        for (const Placed& control : m_controls) {
            const int need = vertical ? ExtraHeightNeeded(control) : ExtraWidthNeeded(control);
            extra = std::min(need, limit - (vertical ? m_client.y : m_client.x));
            if (extra > 0) {
                asking = &control;
                break;
            }
        }
        if (!asking)
            return;
        Insert(vertical, (vertical ? asking->rect.y : asking->rect.x) + 1, extra);
    }
}

int TemplateDialog::ExtraWidthNeeded(const Placed& control) const {
    if (control.kind == ControlKind::Button || control.kind == ControlKind::DefaultButton)
        return control.window->GetBestSize().x - control.rect.width;
    wxSize room;
    const wxStaticText* label = TextOf(control.kind, *control.window, control.rect, &room);
    return label ? WidthToFit(*label, room) - room.x : 0;
}

int TemplateDialog::ExtraHeightNeeded(const Placed& control) const {
    wxSize room;
    const wxStaticText* label = TextOf(control.kind, *control.window, control.rect, &room);
    return label ? LineHeight(*label, WordsOf(*label)) - room.y : 0;
}

// A label that needs more lines than it has takes them from the free room
// above and below it, as a translated template would: a centred one on both
// sides alike, so it stays level with its row, a top-aligned one below. Not
// inside a group box, whose rows are close.
void TemplateDialog::GrowIntoFreeRows(Placed& control) {
    if (control.kind != ControlKind::Label && control.kind != ControlKind::LabelCentred)
        return;
    wxSize room;
    const wxStaticText* label = TextOf(control.kind, *control.window, control.rect, &room);
    const std::vector<wxString> words = label ? WordsOf(*label) : std::vector<wxString>();
    if (words.empty())
        return;
    const int lines = LinesAt(*label, words, room.x);
    if (lines == INT_MAX)
        return;  // a word wider than the control: only more width helps
    const int extra = lines * LineHeight(*label, words) - room.y;
    if (extra <= 0)
        return;
    const wxRect& r = control.rect;
    const int gap = DialogRect(0, 0, 0, 2).height;
    const int edge = DialogRect(0, 0, 0, 7).height;
    int above = r.y - edge;
    int below = m_client.y - edge - (r.y + r.height);
    for (const Placed& other : m_controls) {
        const wxRect& o = other.rect;
        if (&other == &control || o.x >= r.x + r.width || r.x >= o.x + o.width)
            continue;
        if (o.y + o.height <= r.y)
            above = std::min(above, r.y - (o.y + o.height) - gap);
        else if (o.y >= r.y + r.height)
            below = std::min(below, o.y - (r.y + r.height) - gap);
        else
            return;  // shares its rows with it, as a group box does
    }
    if (control.kind == ControlKind::LabelCentred) {
        const int each = std::min({(extra + 1) / 2, above, below});
        if (each > 0) {
            control.rect.y -= each;
            control.rect.height += 2 * each;
        }
    } else if (below > 0) {
        control.rect.height += std::min(extra, below);
    }
}

// Inserts `extra` pixels at `at` across the dialog (a column, or a row when
// `vertical`): what starts beyond it moves over, what spans it (the control
// that asked and its column or row) grows, and so does the dialog.
void TemplateDialog::Insert(bool vertical, int at, int extra) {
    for (Placed& control : m_controls) {
        int& start = vertical ? control.rect.y : control.rect.x;
        int& length = vertical ? control.rect.height : control.rect.width;
        if (start >= at)
            start += extra;
        else if (start + length > at)
            length += extra;
    }
    (vertical ? m_client.y : m_client.x) += extra;
    ApplyPlacement();
}

void TemplateDialog::ApplyPlacement() {
    for (const Placed& control : m_controls) {
        control.window->SetSize(control.rect);
        wxSize room;
        wxStaticText* label = TextOf(control.kind, *control.window, control.rect, &room);
        if (label && label->GetParent() == control.window)
            label->SetMinSize(wxSize(-1, TextHeight(*label, room.x)));
        control.window->Layout();
    }
    SetClientSize(m_client);
}

}  // namespace korui
