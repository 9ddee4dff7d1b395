// The only file of the magnifier that speaks to the Windows user interface:
// the dialog from template 102, mouse capture, cursor hiding, injected input
// and timers.
#include "OemModules/KorMagnifier/Win32MagnifierWindow.h"

#include <exception>

#include "OemModules/KorMagnifier/WindowsHeaders.h"

namespace {

constexpr int kTemplateId = 102;
constexpr int kIconId = 128;
// While the mouse is captured the pointer is also asked for: a system that
// routes captured moves only over its own windows would otherwise leave the
// lens behind.
constexpr UINT_PTR kPollTimerId = 0x4B50;
constexpr UINT kPollMs = 15;
// Marks the input this window injects, so that it knows its own release.
constexpr ULONG_PTR kInjectedTag = 0x4B4F524D;
// The dialog could not be made (its template is missing): nothing was shown.
constexpr int kNoWindow = -1;

CPoint PointOf(LPARAM lParam) {
    return {static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
}

RECT VirtualScreen() {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
            top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Absolute input spans the desktop in 65536 steps; this is the middle of the pixel.
int Normalized(int offset, int size) {
    if (size <= 0)
        return 0;
    return static_cast<int>((2LL * offset + 1) * 65536 / (2LL * size));
}

UINT KeyFlags() {
    UINT flags = 0;
    if (::GetKeyState(VK_CONTROL) < 0)
        flags |= MK_CONTROL;
    if (::GetKeyState(VK_LBUTTON) < 0)
        flags |= MK_LBUTTON;
    return flags;
}

bool LeftButtonDown() {
    // The primary button is the right one when the user swapped them.
    const int button = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (::GetAsyncKeyState(button) & 0x8000) != 0;
}

// What the screen showed where the window appears, kept as the window's face:
// the window looks like the screen beneath it, and the lens never magnifies a
// blank square at its centre.
class ScreenBeneath {
public:
    ScreenBeneath() = default;
    ~ScreenBeneath() { Clear(); }
    ScreenBeneath(const ScreenBeneath&) = delete;
    ScreenBeneath& operator=(const ScreenBeneath&) = delete;

    void Take(const RECT& area) {
        Clear();
        HDC screen = ::GetDC(nullptr);
        if (!screen)
            return;
        m_width = area.right - area.left;
        m_height = area.bottom - area.top;
        HDC memory = ::CreateCompatibleDC(screen);
        m_bitmap = ::CreateCompatibleBitmap(screen, m_width, m_height);
        if (memory && m_bitmap) {
            HGDIOBJ previous = ::SelectObject(memory, m_bitmap);
            ::BitBlt(memory, 0, 0, m_width, m_height, screen, area.left, area.top, SRCCOPY);
            ::SelectObject(memory, previous);
        }
        if (memory)
            ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
    }

    void Paint(HDC target) const {
        if (!m_bitmap)
            return;
        HDC memory = ::CreateCompatibleDC(target);
        if (!memory)
            return;
        HGDIOBJ previous = ::SelectObject(memory, m_bitmap);
        ::BitBlt(target, 0, 0, m_width, m_height, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, previous);
        ::DeleteDC(memory);
    }

    void Clear() {
        if (m_bitmap)
            ::DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

class Win32MagnifierWindow : public MagnifierWindow {
public:
    Win32MagnifierWindow() : m_instance(::GetModuleHandleW(nullptr)) {}

    int DoModal(MagnifierWindowEvents& events) override {
        m_events = &events;
        m_quitPosted = false;
        m_quitCode = 0;
        const INT_PTR result = ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(kTemplateId), nullptr,
                                                 &DialogProc, reinterpret_cast<LPARAM>(this));
        GiveBackInput();
        m_events = nullptr;
        m_hwnd = nullptr;
        m_beneath.Clear();
        // The dialog's loop leaves the quit message in the queue; it was ours.
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        return result == -1 ? kNoWindow : m_quitCode;
    }

    void EndDialog(int result) override {
        if (m_hwnd)
            ::EndDialog(m_hwnd, result);
    }

    // The first code counts: the messages of the window's own ending (its loss of
    // activation) stop the magnifier again and must not hide why it ended.
    void PostQuitMessage(int code) override {
        if (m_quitPosted)
            return;
        m_quitPosted = true;
        m_quitCode = code;
        ::PostQuitMessage(code);
    }

    CPoint GetCursorPos() override {
        POINT point{};
        ::GetCursorPos(&point);
        return {point.x, point.y};
    }

    CRect GetWindowRect() override {
        RECT rect{};
        ::GetWindowRect(m_hwnd, &rect);
        return {rect.left, rect.top, rect.right, rect.bottom};
    }

    void MoveWindow(const CRect& rect, BOOL repaint) override {
        ::MoveWindow(m_hwnd, rect.left, rect.top, rect.Width(), rect.Height(), repaint);
    }

    CPoint ClientToScreen(CPoint point) override {
        POINT p{point.x, point.y};
        ::ClientToScreen(m_hwnd, &p);
        return {p.x, p.y};
    }

    void SetTimer(UINT id, UINT milliseconds) override {
        ::SetTimer(m_hwnd, id, milliseconds, nullptr);
    }

    void KillTimer(UINT id) override { ::KillTimer(m_hwnd, id); }

    void InjectMouseInput(UINT flags, LONG x, LONG y) override {
        if ((flags & MOUSEEVENTF_LEFTDOWN) && LeftButtonDown()) {
            // The user holds the button: their own release is to come, and a press
            // on top of it would be no new press. The dialog gets it directly.
            POINT client{x, y};
            ::ScreenToClient(m_hwnd, &client);
            ::PostMessageW(m_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
            return;
        }
        // At the place asked for, so the press reaches this window even when the
        // pointer has wandered off meanwhile.
        const RECT desktop = VirtualScreen();
        INPUT inputs[2] = {};
        inputs[0].type = INPUT_MOUSE;
        inputs[0].mi.dx = Normalized(x - desktop.left, desktop.right - desktop.left);
        inputs[0].mi.dy = Normalized(y - desktop.top, desktop.bottom - desktop.top);
        inputs[0].mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_VIRTUALDESK;
        inputs[0].mi.dwExtraInfo = kInjectedTag;
        UINT count = 1;
        if (flags & MOUSEEVENTF_LEFTDOWN) {
            // An injected press stays down until something lets it go, past our
            // end and into the next program: let go at once, and the window
            // knows this release by its tag and passes it by.
            inputs[1].type = INPUT_MOUSE;
            inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
            inputs[1].mi.dwExtraInfo = kInjectedTag;
            count = 2;
        }
        ::SendInput(count, inputs, sizeof(INPUT));
    }

    void SetCapture() override {
        m_captureWanted = true;
        ::SetCapture(m_hwnd);
        ::SetTimer(m_hwnd, kPollTimerId, kPollMs, nullptr);
    }

    void ReleaseCapture() override {
        // First, so that the change this causes is known as ours.
        m_captureWanted = false;
        if (m_hwnd)
            ::KillTimer(m_hwnd, kPollTimerId);
        ::ReleaseCapture();
    }

    int ShowCursor(BOOL show) override {
        m_cursorCount += show ? 1 : -1;
        return ::ShowCursor(show);
    }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            reinterpret_cast<Win32MagnifierWindow*>(lParam)->m_hwnd = hwnd;
        }
        auto* self = reinterpret_cast<Win32MagnifierWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
        if (!self || !self->m_events)
            return FALSE;
        try {
            return self->OnMessage(message, wParam, lParam);
        } catch (const std::exception&) {
            // Nothing may unwind through the system's frames: end as a failed update does.
            self->PostQuitMessage(1);
            return TRUE;
        }
    }

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        MagnifierWindowEvents& events = *m_events;
        switch (message) {
            case WM_INITDIALOG: {
                SetIcons();
                const BOOL result = events.OnInitDialog();
                RECT area{};
                ::GetWindowRect(m_hwnd, &area);
                m_beneath.Take(area);
                return result;
            }
            case WM_PAINT:
                Paint();
                return TRUE;
            case WM_QUERYDRAGICON:
                return reinterpret_cast<INT_PTR>(m_bigIcon);
            case WM_LBUTTONDOWN:
                events.OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
                return FALSE;
            case WM_LBUTTONUP:
                if (static_cast<ULONG_PTR>(::GetMessageExtraInfo()) == kInjectedTag)
                    return TRUE;
                events.OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
                return FALSE;
            case WM_MOUSEMOVE:
                m_lastMove = PointOf(lParam);
                events.OnMouseMove(static_cast<UINT>(wParam), m_lastMove);
                return FALSE;
            case WM_ACTIVATE:
                events.OnActivate(LOWORD(wParam));
                return FALSE;
            case WM_SHOWWINDOW:
                events.OnShowWindow(static_cast<BOOL>(wParam));
                return FALSE;
            case WM_TIMER:
                if (wParam == kPollTimerId)
                    PollPointer();
                else
                    events.OnTimer(static_cast<UINT>(wParam));
                return TRUE;
            case WM_MOUSEWHEEL:
                return Result(events.OnMouseWheel(GET_KEYSTATE_WPARAM(wParam),
                                                  GET_WHEEL_DELTA_WPARAM(wParam), PointOf(lParam)));
            case WM_ERASEBKGND:
                return Result(events.OnEraseBkgnd());
            case WM_COMMAND:
                // Escape comes as the cancel command from the dialog's own keyboard handling.
                if (LOWORD(wParam) != IDCANCEL)
                    return FALSE;
                events.OnCancel();
                return TRUE;
            case WM_CLOSE:
                events.OnCancel();
                return TRUE;
            case WM_CAPTURECHANGED:
                if (m_captureWanted && reinterpret_cast<HWND>(lParam) != m_hwnd) {
                    m_captureWanted = false;
                    ::KillTimer(m_hwnd, kPollTimerId);
                    events.OnCaptureLost();
                }
                return TRUE;
            case WM_DPICHANGED:
                // The program sees the screen in its own pixels at every DPI,
                // and the lens keeps its size in them: the system's scaling of
                // the dialog to the new monitor stays off.
                return TRUE;
            case WM_ENDSESSION:
                // The process ends when this returns: the lens goes first.
                if (wParam)
                    events.OnCancel();
                return TRUE;
            default:
                return FALSE;
        }
    }

    // A value the dialog's caller is to see as the message's result.
    INT_PTR Result(BOOL value) {
        ::SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, value);
        return TRUE;
    }

    void SetIcons() {
        m_bigIcon = static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(kIconId),
                                                    IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                    ::GetSystemMetrics(SM_CYICON), LR_SHARED));
        HICON small = static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(kIconId),
                                                      IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                      ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
        ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }

    void Paint() {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(m_hwnd, &paint);
        if (::IsIconic(m_hwnd)) {
            RECT client{};
            ::GetClientRect(m_hwnd, &client);
            const int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
            const int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
            ::DrawIcon(dc, x, y, m_bigIcon);
        } else {
            m_beneath.Paint(dc);
        }
        ::EndPaint(m_hwnd, &paint);
    }

    void PollPointer() {
        POINT point{};
        if (!::GetCursorPos(&point) || !::ScreenToClient(m_hwnd, &point))
            return;
        const CPoint client{point.x, point.y};
        if (client == m_lastMove)
            return;
        m_lastMove = client;
        m_events->OnMouseMove(KeyFlags(), client);
    }

    // Whatever way the dialog ended: no capture, and the cursor's display count
    // as it was before.
    void GiveBackInput() {
        m_captureWanted = false;
        ::ReleaseCapture();
        for (; m_cursorCount < 0; ++m_cursorCount)
            ::ShowCursor(TRUE);
        for (; m_cursorCount > 0; --m_cursorCount)
            ::ShowCursor(FALSE);
    }

    HINSTANCE m_instance;
    HWND m_hwnd = nullptr;
    MagnifierWindowEvents* m_events = nullptr;
    HICON m_bigIcon = nullptr;
    ScreenBeneath m_beneath;
    CPoint m_lastMove;
    int m_cursorCount = 0;
    bool m_captureWanted = false;
    bool m_quitPosted = false;
    int m_quitCode = 0;
};

}  // namespace

std::unique_ptr<MagnifierWindow> CreateWin32MagnifierWindow() {
    return std::make_unique<Win32MagnifierWindow>();
}
