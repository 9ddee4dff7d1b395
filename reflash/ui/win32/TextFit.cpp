#include "reflash/ui/win32/TextFit.h"

#include <algorithm>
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

// Moves the column behind `edge` over by `dx`; controls across the edge grow.
void WidenColumn(std::vector<Placed>& all, HWND grown, LONG edge, int dx) {
    for (Placed& other : all) {
        if (other.window == grown)
            continue;
        if (other.rect.left >= edge) {
            ::OffsetRect(&other.rect, dx, 0);
        } else if (other.rect.right >= edge - kGap) {
            other.rect.right += dx;
        } else {
            continue;
        }
        Place(other.window, other.rect);
    }
}

}  // namespace

void FitTexts(HWND dialog) {
    std::vector<Placed> all = Children(dialog);
    RECT client{};
    ::GetClientRect(dialog, &client);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    for (Placed& control : all) {
        const int needed = NeededWidth(control.window, control.rect);
        const int width = control.rect.right - control.rect.left;
        if (needed <= width)
            continue;
        const int room = RoomFor(all, control, client.right);
        if (needed > room) {
            RECT outer{};
            ::GetWindowRect(dialog, &outer);
            // Never wider than the screen.
            const int dx =
                std::min<int>(needed - room, (work.right - work.left) - (outer.right - outer.left));
            if (dx > 0) {
                ::SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left + dx,
                               outer.bottom - outer.top,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                client.right += dx;
                WidenColumn(all, control.window, control.rect.right, dx);
            }
        }
        control.rect.right =
            control.rect.left + std::min(needed, RoomFor(all, control, client.right));
        Place(control.window, control.rect);
    }
    ::InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace korwin
