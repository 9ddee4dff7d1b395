/*
 * Paints a gauge with the native renderer over the control's whole client area. The setters keep
 * the value between 0 and the range and request a repaint; OnPaint turns that state into pixels.
 */
#include "reflash/ui/wx/TemplateProgress.h"

#include <wx/dcclient.h>
#include <wx/renderer.h>

#include <algorithm>

namespace korui {

TemplateProgress::TemplateProgress(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                   const wxSize& size)
    : wxControl(parent, id, position, size, wxBORDER_NONE) {
    // wxWidgets then leaves erasing to OnPaint, which clears the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &TemplateProgress::OnPaint, this);
}

void TemplateProgress::SetRange(int range) {
    m_range = std::max(range, 1);
    // A value above the new range drops to it: 80 becomes 50 when the range shrinks to 50.
    m_value = std::clamp(m_value, 0, m_range);
    Refresh();
}

void TemplateProgress::SetValue(int value) {
    value = std::clamp(value, 0, m_range);
    if (value == m_value)
        return;
    m_value = value;
    Refresh();
}

bool TemplateProgress::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    if (changed)
        Refresh();
    return changed;
}

void TemplateProgress::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(GetParent()->GetBackgroundColour());
    dc.Clear();
    wxRendererNative::Get().DrawGauge(this, dc, wxRect(GetClientSize()), m_value, m_range,
                                      IsEnabled() ? 0 : static_cast<int>(wxCONTROL_DISABLED));
}

}  // namespace korui
