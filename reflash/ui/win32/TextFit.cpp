#include "reflash/ui/win32/TextFit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace korwin {

namespace {

// Space kept between a control and its neighbour, and at the dialog's edge (pixels).
constexpr int kGap = 3;
// The widest a label is allowed to become while looking for its lines to fit.
constexpr int kWidest = 2000;

struct Placed {
    HWND window;
    RECT rect;  // in the dialog's logical client coordinates (mirrored ones included)
};

bool Mirrored(HWND window) {
    return (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

RECT LogicalRect(HWND dialog, HWND child) {
    RECT screen{};
    ::GetWindowRect(child, &screen);
    POINT origin{0, 0};
    ::ClientToScreen(dialog, &origin);
    const LONG width = screen.right - screen.left;
    const LONG left = Mirrored(dialog) ? origin.x - screen.right : screen.left - origin.x;
    const LONG top = screen.top - origin.y;
    return RECT{left, top, left + width, top + (screen.bottom - screen.top)};
}

std::vector<Placed> Children(HWND dialog) {
    std::vector<Placed> placed;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        placed.push_back({child, LogicalRect(dialog, child)});
    }
    return placed;
}

void Place(HWND child, const RECT& rect) {
    ::SetWindowPos(child, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

enum class Kind { Other, Label, WrappingLabel, Button, GroupBox };

Kind KindOf(HWND window, const RECT& rect, int lineHeight) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    if (::lstrcmpiW(name, L"Static") == 0) {
        const LONG_PTR type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP)
            return Kind::Other;
        const bool oneLine = (style & SS_CENTERIMAGE) || type == SS_LEFTNOWORDWRAP ||
                             rect.bottom - rect.top < 2 * lineHeight;
        return oneLine ? Kind::Label : Kind::WrappingLabel;
    }
    if (::lstrcmpiW(name, L"Button") == 0)
        return (style & BS_TYPEMASK) == BS_GROUPBOX ? Kind::GroupBox : Kind::Button;
    return Kind::Other;
}

// The width the control needs for its text at its height.
int NeededWidth(HWND control, const RECT& rect) {
    const std::wstring text = TextOf(control);
    if (text.empty())
        return 0;
    HDC dc = ::GetDC(control);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
    const UINT prefix =
        (style & SS_NOPREFIX) && KindOf(control, rect, metrics.tmHeight) != Kind::Button
            ? DT_NOPREFIX
            : 0;
    auto measure = [&](int width, UINT flags) {
        RECT area{0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                    DT_CALCRECT | prefix | flags);
        return area;
    };
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int edge = ::GetSystemMetrics(SM_CXEDGE);
    int needed = 0;
    switch (KindOf(control, rect, metrics.tmHeight)) {
        case Kind::Label:
            needed = measure(0, DT_SINGLELINE).right + ((style & SS_SUNKEN) ? 2 * edge + 2 : 0);
            break;
        case Kind::WrappingLabel:
            // The narrowest width at which every word fits and the lines fit the height.
            for (needed = width; needed < kWidest; needed += 2) {
                const RECT area = measure(needed, DT_WORDBREAK);
                if (area.right <= needed && area.bottom <= height)
                    break;
            }
            break;
        case Kind::Button:
            needed = measure(0, DT_SINGLELINE).right + 4 * edge + 6;
            break;
        case Kind::GroupBox:
            needed = measure(0, DT_SINGLELINE).right + 4 * metrics.tmAveCharWidth;
            break;
        case Kind::Other:
            break;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return needed;
}

bool IsGroupBox(HWND window) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    return ::lstrcmpiW(name, L"Button") == 0 &&
           (::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

bool OverlapVertically(const RECT& a, const RECT& b) {
    return a.top < b.bottom && b.top < a.bottom;
}

// How wide the control may grow before it meets the next control in its row,
// the frame around it, or the dialog's edge.
int RoomFor(const std::vector<Placed>& all, const Placed& control, int clientWidth) {
    int limit = clientWidth - kGap;
    for (const Placed& other : all) {
        if (other.window == control.window)
            continue;
        if (other.rect.left >= control.rect.right && OverlapVertically(other.rect, control.rect))
            limit = std::min<int>(limit, other.rect.left - kGap);
        else if (IsGroupBox(other.window) && Inside(control.rect, other.rect))
            limit = std::min<int>(limit, other.rect.right - 2 * kGap);
    }
    return limit - control.rect.left;
}

enum class Shift { Stay, Move, Grow };

// What moving the column behind `edge` does to a control: the one that grew,
// those lined up with it and those across the edge grow; those behind move.
Shift ShiftOf(const Placed& other, HWND grown, LONG edge, const std::vector<HWND>& linedUp) {
    if (other.window == grown ||
        std::find(linedUp.begin(), linedUp.end(), other.window) != linedUp.end())
        return Shift::Grow;
    if (other.rect.left >= edge)
        return Shift::Move;
    return other.rect.right >= edge - kGap ? Shift::Grow : Shift::Stay;
}

// Moves the column behind `edge` over by `dx`; controls across the edge, and
// those lined up with the grown one, grow.
void WidenColumn(std::vector<Placed>& all, HWND grown, LONG edge, int dx,
                 const std::vector<HWND>& linedUp = {}) {
    for (Placed& other : all) {
        if (other.window == grown)
            continue;
        switch (ShiftOf(other, grown, edge, linedUp)) {
            case Shift::Move:
                ::OffsetRect(&other.rect, dx, 0);
                break;
            case Shift::Grow:
                other.rect.right += dx;
                break;
            case Shift::Stay:
                continue;
        }
        Place(other.window, other.rect);
    }
}

// Horizontal dialog units in pixels, for the dialog's font.
int DialogUnitsWide(HWND dialog, int units) {
    RECT rect{0, 0, units, 0};
    ::MapDialogRect(dialog, &rect);
    return rect.right;
}

// The controls in other rows whose right edge lines up with the control's in
// the template (a column of fields, say): they keep lining up when it grows.
std::vector<HWND> LinedUpWith(const std::vector<Placed>& all, const Placed& control,
                              int tolerance) {
    std::vector<HWND> linedUp;
    for (const Placed& other : all) {
        if (other.window != control.window && !IsGroupBox(other.window) &&
            !OverlapVertically(other.rect, control.rect) &&
            std::abs(other.rect.right - control.rect.right) <= tolerance)
            linedUp.push_back(other.window);
    }
    return linedUp;
}

bool IsPushButton(HWND window) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    const LONG_PTR type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return ::lstrcmpiW(name, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// The rows of push buttons alone that stand in the middle of the dialog (OK
// and Cancel under the fields, say).
std::vector<std::vector<HWND>> CentredButtonRows(const std::vector<Placed>& all, int clientWidth,
                                                 int tolerance) {
    std::vector<std::vector<HWND>> rows;
    std::vector<HWND> seen;
    for (const Placed& button : all) {
        if (!IsPushButton(button.window) ||
            std::find(seen.begin(), seen.end(), button.window) != seen.end())
            continue;
        std::vector<HWND> row;
        LONG left = button.rect.left;
        LONG right = button.rect.right;
        bool buttonsOnly = true;
        for (const Placed& other : all) {
            if (!OverlapVertically(other.rect, button.rect))
                continue;
            buttonsOnly = buttonsOnly && IsPushButton(other.window);
            row.push_back(other.window);
            left = std::min(left, other.rect.left);
            right = std::max(right, other.rect.right);
        }
        seen.insert(seen.end(), row.begin(), row.end());
        if (buttonsOnly && std::abs(left - (clientWidth - right)) <= tolerance)
            rows.push_back(row);
    }
    return rows;
}

// Puts each row back in the middle of the dialog, which may have grown.
void Recentre(std::vector<Placed>& all, const std::vector<std::vector<HWND>>& rows,
              int clientWidth) {
    for (const std::vector<HWND>& row : rows) {
        LONG left = LONG_MAX;
        LONG right = LONG_MIN;
        for (const Placed& placed : all) {
            if (std::find(row.begin(), row.end(), placed.window) != row.end()) {
                left = std::min(left, placed.rect.left);
                right = std::max(right, placed.rect.right);
            }
        }
        const int dx = (clientWidth - right - left) / 2;
        if (dx == 0)
            continue;
        for (Placed& placed : all) {
            if (std::find(row.begin(), row.end(), placed.window) != row.end()) {
                ::OffsetRect(&placed.rect, dx, 0);
                Place(placed.window, placed.rect);
            }
        }
    }
}

// Widens the dialog by up to `dx`, never past the screen's width; the width added.
int GrowDialog(HWND dialog, int dx) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer{};
    ::GetWindowRect(dialog, &outer);
    dx = std::min<int>(dx, (work.right - work.left) - (outer.right - outer.left));
    if (dx <= 0)
        return 0;
    ::SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return dx;
}

LONG RightmostEdge(const std::vector<Placed>& all) {
    LONG right = 0;
    for (const Placed& placed : all)
        right = std::max(right, placed.rect.right);
    return right;
}

// Widens a control by `dx` together with the controls lined up with it: where
// all have the room, they grow alone; otherwise the column behind them moves
// over and the dialog grows by what that takes, keeping its margin.
void GrowLinedUp(HWND dialog, std::vector<Placed>& all, Placed& control,
                 const std::vector<HWND>& linedUp, int dx, RECT& client) {
    bool roomForAll =
        RoomFor(all, control, client.right) >= control.rect.right - control.rect.left + dx;
    for (const Placed& other : all) {
        if (std::find(linedUp.begin(), linedUp.end(), other.window) != linedUp.end())
            roomForAll = roomForAll && RoomFor(all, other, client.right) >=
                                           other.rect.right - other.rect.left + dx;
    }
    if (roomForAll) {
        for (Placed& other : all) {
            if (&other == &control ||
                std::find(linedUp.begin(), linedUp.end(), other.window) != linedUp.end()) {
                other.rect.right += dx;
                Place(other.window, other.rect);
            }
        }
        return;
    }
    // The dialog grows by what the moved column takes beyond its old reach,
    // so the margin at its edge stays as the template has it.
    LONG reach = 0;
    for (const Placed& other : all) {
        const bool shifts =
            ShiftOf(other, control.window, control.rect.right, linedUp) != Shift::Stay;
        reach = std::max(reach, other.rect.right + (shifts ? dx : 0));
    }
    const int wanted = static_cast<int>(reach - RightmostEdge(all));
    const int grown = GrowDialog(dialog, wanted);
    client.right += grown;
    // Never wider than the screen: what it cannot hold is taken off the move.
    dx -= std::max(0, wanted - grown);
    if (dx <= 0)
        return;
    WidenColumn(all, control.window, control.rect.right, dx, linedUp);
    control.rect.right += dx;
    Place(control.window, control.rect);
}

}  // namespace

void FitTexts(HWND dialog) {
    std::vector<Placed> all = Children(dialog);
    RECT client{};
    ::GetClientRect(dialog, &client);
    // Template edges a few dialog units apart count as lined up.
    const int tolerance = DialogUnitsWide(dialog, 3);
    const std::vector<std::vector<HWND>> centred = CentredButtonRows(all, client.right, tolerance);
    for (Placed& control : all) {
        const int needed = NeededWidth(control.window, control.rect);
        const int width = control.rect.right - control.rect.left;
        if (needed <= width)
            continue;
        const std::vector<HWND> linedUp = LinedUpWith(all, control, tolerance);
        if (!linedUp.empty()) {
            GrowLinedUp(dialog, all, control, linedUp, needed - width, client);
            continue;
        }
        const int room = RoomFor(all, control, client.right);
        if (needed > room) {
            const int dx = GrowDialog(dialog, needed - room);
            if (dx > 0) {
                client.right += dx;
                WidenColumn(all, control.window, control.rect.right, dx);
            }
        }
        control.rect.right =
            control.rect.left + std::min(needed, RoomFor(all, control, client.right));
        Place(control.window, control.rect);
    }
    Recentre(all, centred, client.right);
    ::InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace korwin
