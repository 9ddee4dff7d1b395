// A progress bar drawn over the whole rectangle its template gives it: the
// toolkit's own bar keeps its theme's thin height whatever its size.
#pragma once

#include <wx/control.h>

namespace korui {

class TemplateProgress : public wxControl {
public:
    TemplateProgress(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

    void SetRange(int range);
    void SetValue(int value);
    int GetValue() const { return m_value; }
    int GetRange() const { return m_range; }

    bool AcceptsFocus() const override { return false; }
    bool Enable(bool enable = true) override;

private:
    void OnPaint(wxPaintEvent& event);

    int m_range = 100;
    int m_value = 0;
};

}  // namespace korui
