/*
 * Draws the program's picture from vector shapes on a 32-unit grid, so one set of coordinates
 * serves every size. ProgramIcons packs three such drawings into a bundle for window frames.
 */
#include "reflash/ui/wx/ProgramIcon.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cstring>
#include <memory>

namespace korui {

wxBitmap ProgramIconBitmap(int size) {
    wxImage canvas(size, size);
    canvas.InitAlpha();
    // One alpha byte per pixel, 1024 at size 32, zeroed so that whatever is not drawn on stays
    // transparent.
    std::memset(canvas.GetAlpha(), 0, static_cast<std::size_t>(size) * size);
    wxBitmap bitmap(canvas);
    wxMemoryDC dc(bitmap);
    std::unique_ptr<wxGraphicsContext> g(wxGraphicsContext::Create(dc));
    // Without a graphics context the caller gets the blank, transparent bitmap.
    if (!g)
        return bitmap;
    // Pixels per grid unit: 0.5 at size 16 and 1.5 at 48. The pen width truncates to 0 and 1
    // there, hence its minimum of 1.
    const double s = size / 32.0;
    // The pad.
    g->SetPen(wxPen(wxColour(40, 48, 64), std::max(1, static_cast<int>(s))));
    g->SetBrush(wxBrush(wxColour(196, 206, 222)));
    g->DrawRoundedRectangle(3 * s, 2 * s, 26 * s, 21 * s, 3 * s);
    // Its two buttons.
    g->SetBrush(wxBrush(wxColour(120, 132, 152)));
    g->DrawRoundedRectangle(3 * s, 24 * s, 12.5 * s, 6 * s, 1.5 * s);
    g->DrawRoundedRectangle(16.5 * s, 24 * s, 12.5 * s, 6 * s, 1.5 * s);
    // The arrow: new firmware going in.
    g->SetPen(*wxTRANSPARENT_PEN);
    g->SetBrush(wxBrush(wxColour(30, 130, 60)));
    wxGraphicsPath arrow = g->CreatePath();
    arrow.MoveToPoint(13 * s, 5 * s);
    arrow.AddLineToPoint(19 * s, 5 * s);
    arrow.AddLineToPoint(19 * s, 12 * s);
    arrow.AddLineToPoint(23 * s, 12 * s);
    arrow.AddLineToPoint(16 * s, 20 * s);
    arrow.AddLineToPoint(9 * s, 12 * s);
    arrow.AddLineToPoint(13 * s, 12 * s);
    arrow.CloseSubpath();
    g->FillPath(arrow);
    // The context goes first so that its drawing is finished while the bitmap is still selected;
    // the bitmap is then released from the dc for use elsewhere.
    g.reset();
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(ProgramIconBitmap(size));
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace korui
