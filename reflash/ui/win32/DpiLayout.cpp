#include "reflash/ui/win32/DpiLayout.h"

#include <vector>

namespace korwin {

namespace {

constexpr UINT kDefaultDpi = 96;
constexpr int kPointsPerInch = 72;
// The dialog's own scaling on a DPI change (Windows 10 1703 on) stays off: it
// lays the controls out anew from the template and would undo fitted texts.
constexpr int kDialogScalingOff = 0x0001;  // DDC_DISABLE_ALL

// What the system offers only in newer versions, looked up when first needed:
// older systems (and some Wine versions) lack it.
template <typename Function>
Function SystemFunction(const char* name) {
    HMODULE user = ::GetModuleHandleW(L"user32.dll");
    return user ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user, name)))
                : nullptr;
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SetDialogDpiChangeBehaviorFunction = BOOL(WINAPI*)(HWND, int, int);

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    return controls;
}

// An icon keeps the size of its picture, as when the system made it.
bool ShowsIcon(HWND control) {
    wchar_t name[32] = {};
    ::GetClassNameW(control, name, 32);
    return ::lstrcmpiW(name, L"Static") == 0 &&
           (::GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

}  // namespace

DpiLayout::~DpiLayout() {
    if (m_font)
        ::DeleteObject(m_font);
}

void DpiLayout::SetTemplate(std::optional<DialogTemplate> dialogTemplate) {
    m_template = std::move(dialogTemplate);
}

UINT DpiLayout::DpiOf(HWND window) {
    static const auto getDpiForWindow = SystemFunction<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    HDC dc = ::GetDC(window);
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc)
        ::ReleaseDC(window, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

bool DpiLayout::Init(HWND dialog) {
    static const auto setDialogDpiChangeBehavior =
        SystemFunction<SetDialogDpiChangeBehaviorFunction>("SetDialogDpiChangeBehavior");
    if (setDialogDpiChangeBehavior)
        setDialogDpiChangeBehavior(dialog, kDialogScalingOff, kDialogScalingOff);
    if (!m_template || m_template->pointSize <= 0)
        return false;
    const UINT dpi = DpiOf(dialog);
    HFONT font = FontFor(dialog, dpi);
    if (!font)
        return false;
    const BaseUnits wanted = UnitsOf(font);
    ::DeleteObject(font);
    RECT made{0, 0, 4, 8};
    ::MapDialogRect(dialog, &made);
    if (made.right == wanted.x && made.bottom == wanted.y)
        return false;  // the system made it for this DPI
    RECT frame{};
    ::GetWindowRect(dialog, &frame);
    return LayOut(dialog, dpi, POINT{frame.left, frame.top});
}

bool DpiLayout::Change(HWND dialog, UINT dpi, const RECT& suggested) {
    if (!m_template || m_template->pointSize <= 0 || dpi == 0)
        return false;
    return LayOut(dialog, dpi, POINT{suggested.left, suggested.top});
}

bool DpiLayout::LayOut(HWND dialog, UINT dpi, POINT topLeft) {
    const std::vector<HWND> controls = Controls(dialog);
    if (controls.size() != m_template->controls.size())
        return false;  // not the template's dialog any more
    HFONT font = FontFor(dialog, dpi);
    if (!font)
        return false;
    const BaseUnits units = UnitsOf(font);
    if (units.x <= 0 || units.y <= 0) {
        ::DeleteObject(font);
        return false;
    }
    auto across = [&](int dialogUnits) { return ::MulDiv(dialogUnits, units.x, 4); };
    auto down = [&](int dialogUnits) { return ::MulDiv(dialogUnits, units.y, 8); };
    // The dialog first: in a mirrored dialog the controls' places count from its right edge.
    const RECT frame =
        FrameFor(dialog, across(m_template->size.width), down(m_template->size.height), dpi);
    ::SetWindowPos(dialog, nullptr, topLeft.x, topLeft.y, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const DialogUnitsRect& place = m_template->controls[i];
        const UINT keepSize = ShowsIcon(controls[i]) ? SWP_NOSIZE : 0;
        ::SetWindowPos(controls[i], nullptr, across(place.x), down(place.y), across(place.width),
                       down(place.height), SWP_NOZORDER | SWP_NOACTIVATE | keepSize);
        ::SendMessageW(controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (m_font)
        ::DeleteObject(m_font);
    m_font = font;
    ::InvalidateRect(dialog, nullptr, TRUE);
    return true;
}

// The template's font at `dpi`: the face the system chose for the dialog, at
// the template's point size.
HFONT DpiLayout::FontFor(HWND dialog, UINT dpi) const {
    auto made = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW font{};
    if (!made || !::GetObjectW(made, sizeof(font), &font))
        return nullptr;
    font.lfHeight = -::MulDiv(m_template->pointSize, static_cast<int>(dpi), kPointsPerInch);
    font.lfWidth = 0;
    return ::CreateFontIndirectW(&font);
}

// Dialog base units as the system takes them from a dialog's font: the
// average width of the Latin letters and the font's height.
DpiLayout::BaseUnits DpiLayout::UnitsOf(HFONT font) {
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    BaseUnits units;
    HDC dc = ::GetDC(nullptr);
    if (!dc)
        return units;
    HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE letters{};
    TEXTMETRICW metrics{};
    if (::GetTextExtentPoint32W(dc, kLetters, 52, &letters) && ::GetTextMetricsW(dc, &metrics)) {
        units.x = (letters.cx / 26 + 1) / 2;
        units.y = metrics.tmHeight;
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(nullptr, dc);
    return units;
}

// The window round a client area of this size, its frame and title bar drawn at `dpi`.
RECT DpiLayout::FrameFor(HWND dialog, int clientWidth, int clientHeight, UINT dpi) {
    static const auto adjustForDpi =
        SystemFunction<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, clientWidth, clientHeight};
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
        ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return frame;
}

}  // namespace korwin
