// A dialog whose controls stand where its template puts them, in dialog units
// of the template's font, converted to pixels from that font's measures as the
// template system does.
#pragma once

#include <wx/dialog.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace korui {

enum class ControlKind {
    Label,
    LabelCentred,  // vertically centred in its box
    LabelSunken,   // sunken frame, vertically centred
    GroupBox,
    Button,
    DefaultButton,
    Progress,
    ListBox,
    Icon,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
};

class TemplateDialog : public wxDialog {
public:
    // `pointSize` is the template font's size; `width` and `height` its client size in dialog
    // units.
    TemplateDialog(wxWindow* parent, const char* title, int pointSize, int width, int height,
                   long style);

    // Pixels per 4 horizontal and 8 vertical dialog units.
    wxSize BaseUnits() const { return m_base; }
    wxRect DialogRect(int x, int y, int width, int height) const;

protected:
    void AddControls(std::initializer_list<ControlTemplate> controls);
    // Sets the text and makes room for it: see FitTexts.
    void SetControlLabel(int id, const std::string& text);

private:
    // A control as placed, in pixels; `window` is the frame of a framed label.
    struct Placed {
        ControlKind kind;
        wxWindow* window;
        wxRect rect;
    };

    wxWindow* AddControl(const ControlTemplate& c);
    wxFont TemplateFont(int pointSize);
    wxSize MeasureBaseUnits(const wxFont& font);

    // A translated template gives its longer texts more room; here the
    // dialog does so itself: a label's lines first take the free rows around
    // it; then a control whose text still does not fit widens, with its
    // column, and what stands to its right moves over, and a label lower than
    // its script's line grows, with its row, and what stands below moves
    // down. It never shrinks.
    void FitTexts();
    int ExtraWidthNeeded(const Placed& control) const;
    int ExtraHeightNeeded(const Placed& control) const;
    void GrowIntoFreeRows(Placed& control);
    void GrowWhileNeeded(bool vertical, int limit);
    void Insert(bool vertical, int at, int extra);
    void ApplyPlacement();

    wxSize m_base;
    int m_templateWidth = 0;  // dialog units
    wxSize m_client;          // pixels
    std::vector<Placed> m_controls;
};

wxString Utf8(const std::string& text);

}  // namespace korui
