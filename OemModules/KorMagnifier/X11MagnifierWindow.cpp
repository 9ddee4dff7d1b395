// The only file of the magnifier that speaks to X: an undecorated window kept
// above the others, pointer grab, cursor hiding, injected input and timers.
#include "OemModules/KorMagnifier/X11MagnifierWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <poll.h>
#include <cerrno>

#include <algorithm>

#include "OemModules/KorMagnifier/WindowTimers.h"
#include "platform/posix/TerminationPipe.h"

namespace {

// The dialog's size before it places itself: 66 x 55 dialog units at 8 points.
constexpr unsigned kInitialWidth = 99;
constexpr unsigned kInitialHeight = 89;
constexpr unsigned kLeftButton = 1;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
constexpr int kGrabRetryMs = 20;

class X11MagnifierWindow : public MagnifierWindow {
public:
    explicit X11MagnifierWindow(Display* display)
        : m_display(display), m_root(DefaultRootWindow(display)) {}

    ~X11MagnifierWindow() override {
        DestroyWindow();
        XCloseDisplay(m_display);
    }

    int DoModal(MagnifierWindowEvents& events) override {
        m_quit = m_ended = false;
        m_quitCode = 0;
        m_pendingPress = false;
        XGetInputFocus(m_display, &m_previousFocus, &m_previousRevert);
        CreateWindow();
        events.OnInitDialog();
        XMapRaised(m_display, m_window);
        platform::TerminationPipe signals;
        while (!m_quit && !m_ended) {
            if (!WaitForWork())
                break;
            m_timers.RunDue(events);
            if (m_captureWanted && !m_grabbed)
                TryGrab();
            while (!m_quit && !m_ended && XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                Dispatch(events, event);
            }
            // After the motion to the press's place, as the server would order them.
            if (!m_quit && !m_ended)
                DeliverPendingPress(events);
        }
        DestroyWindow();
        return m_quitCode;
    }

    void EndDialog(int) override { m_ended = true; }

    void PostQuitMessage(int code) override {
        m_quit = true;
        m_quitCode = code;
    }

    CPoint GetCursorPos() override { return QueryPointer().position; }

    CRect GetWindowRect() override { return m_rect; }

    void MoveWindow(const CRect& rect, BOOL) override {
        m_rect = rect;
        if (m_window)
            XMoveResizeWindow(m_display, m_window, rect.left, rect.top,
                              static_cast<unsigned>(std::max(1, rect.Width())),
                              static_cast<unsigned>(std::max(1, rect.Height())));
    }

    CPoint ClientToScreen(CPoint point) override {
        return {point.x + m_rect.left, point.y + m_rect.top};
    }

    void SetTimer(UINT id, UINT milliseconds) override { m_timers.Set(id, milliseconds); }

    void KillTimer(UINT id) override { m_timers.Kill(id); }

    void InjectMouseInput(UINT flags, LONG x, LONG y) override {
        // Pressed where it is asked for, so the press reaches this window even
        // when the pointer has wandered off meanwhile.
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
        if (flags & MOUSEEVENTF_LEFTDOWN) {
            if (LeftButtonDown()) {
                // The server drops a press of a button that is down already: hand
                // the press to the dialog ourselves and leave the button alone.
                m_pendingPress = true;
                XSync(m_display, False);
            } else {
                // The injecting device keeps its button down until it is released,
                // past our end and through the user's next press; so let go at once.
                // The server delivers both before it answers the sync: the release,
                // if it came to us, is taken out of the queue, the press stays.
                XTestFakeButtonEvent(m_display, kLeftButton, True, CurrentTime);
                XTestFakeButtonEvent(m_display, kLeftButton, False, CurrentTime);
                XSync(m_display, False);
                XEvent release;
                XCheckIfEvent(m_display, &release, IsOurRelease,
                              reinterpret_cast<XPointer>(&m_window));
            }
        }
        XFlush(m_display);
    }

    void SetCapture() override {
        m_captureWanted = true;
        TryGrab();
    }

    void ReleaseCapture() override {
        m_captureWanted = false;
        m_grabbed = false;
        XUngrabPointer(m_display, CurrentTime);
        XFlush(m_display);
    }

    int ShowCursor(BOOL show) override {
        m_cursorCount += show ? 1 : -1;
        if (!show && m_cursorCount == -1)
            XFixesHideCursor(m_display, m_root);
        else if (show && m_cursorCount == 0)
            XFixesShowCursor(m_display, m_root);
        XFlush(m_display);
        return m_cursorCount;
    }

private:
    static Bool IsOurRelease(Display*, XEvent* event, XPointer window) {
        return event->type == ButtonRelease && event->xbutton.button == kLeftButton &&
               event->xbutton.window == *reinterpret_cast<Window*>(window);
    }

    struct PointerState {
        CPoint position;
        unsigned mask = 0;
    };

    PointerState QueryPointer() {
        Window rootReturn, childReturn;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, m_root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY,
                      &mask);
        return {{rootX, rootY}, mask};
    }

    bool LeftButtonDown() { return QueryPointer().mask & Button1Mask; }

    // Another client's grab (a button held over its window) refuses ours until it
    // ends; the loop asks again meanwhile.
    void TryGrab() {
        m_grabbed =
            XGrabPointer(m_display, m_window, False,
                         ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        XFlush(m_display);
    }

    void DeliverPendingPress(MagnifierWindowEvents& events) {
        if (!m_pendingPress)
            return;
        m_pendingPress = false;
        events.OnLButtonDown(MK_LBUTTON, {m_rect.Width() / 2, m_rect.Height() / 2});
    }

    void CreateWindow() {
        XSetWindowAttributes attributes{};
        // No background: the window shows what lay beneath it and never erases.
        attributes.background_pixmap = None;
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                KeyPressMask | FocusChangeMask | StructureNotifyMask;
        m_rect = {0, 0, static_cast<LONG>(kInitialWidth), static_cast<LONG>(kInitialHeight)};
        m_window = XCreateWindow(m_display, m_root, 0, 0, kInitialWidth, kInitialHeight, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixmap | CWOverrideRedirect | CWEventMask, &attributes);
        XStoreName(m_display, m_window, "KorMagn");
    }

    void DestroyWindow() {
        if (!m_window)
            return;
        ReleaseCapture();
        while (m_cursorCount < 0)
            ShowCursor(TRUE);
        // Hand the focus back, unless another window has taken it meanwhile.
        if (m_focused)
            XSetInputFocus(m_display, m_previousFocus, m_previousRevert, CurrentTime);
        m_focused = false;
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        m_window = 0;
    }

    // Waits for an event or the next timer; false when the connection is gone.
    bool WaitForWork() {
        XFlush(m_display);
        if (XPending(m_display))
            return true;
        int timeout = m_timers.WaitMs();
        if (m_pendingPress)
            timeout = 0;
        else if (m_captureWanted && !m_grabbed)
            timeout = timeout < 0 ? kGrabRetryMs : std::min(timeout, kGrabRetryMs);
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0},
                         {platform::TerminationPipe::Fd(), POLLIN, 0}};
        const int ready = poll(fds, platform::TerminationPipe::Fd() >= 0 ? 2 : 1, timeout);
        if (ready < 0)
            return errno == EINTR;
        if (fds[1].revents & POLLIN) {
            m_ended = true;
            return false;
        }
        return !(fds[0].revents & (POLLHUP | POLLERR));
    }

    static UINT KeyFlags(unsigned state) {
        UINT flags = 0;
        if (state & ControlMask)
            flags |= MK_CONTROL;
        if (state & Button1Mask)
            flags |= MK_LBUTTON;
        return flags;
    }

    void Dispatch(MagnifierWindowEvents& events, XEvent& event) {
        switch (event.type) {
            case MapNotify:
                if (event.xmap.window == m_window) {
                    XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
                    events.OnShowWindow(TRUE);
                }
                break;
            case ConfigureNotify:
                if (event.xconfigure.window == m_window)
                    m_rect = {event.xconfigure.x, event.xconfigure.y,
                              event.xconfigure.x + event.xconfigure.width,
                              event.xconfigure.y + event.xconfigure.height};
                break;
            case ButtonPress:
                OnButtonPress(events, event.xbutton);
                break;
            case ButtonRelease:
                if (event.xbutton.button == kLeftButton)
                    events.OnLButtonUp(KeyFlags(event.xbutton.state),
                                       {event.xbutton.x, event.xbutton.y});
                break;
            case MotionNotify: {
                // Like a window's message queue: only the latest position counts.
                XEvent next;
                while (XPending(m_display)) {
                    XPeekEvent(m_display, &next);
                    if (next.type != MotionNotify)
                        break;
                    XNextEvent(m_display, &event);
                }
                events.OnMouseMove(KeyFlags(event.xmotion.state),
                                   {event.xmotion.x, event.xmotion.y});
                break;
            }
            case FocusIn:
                if (IsFocusChange(event.xfocus))
                    m_focused = true;
                break;
            case KeyPress:
                if (XLookupKeysym(&event.xkey, 0) == XK_Escape)
                    events.OnCancel();
                break;
            case FocusOut:
                // Focus given to another window deactivates us. Grabs do not, nor the
                // pointer-following focus we had before taking it ourselves.
                if (IsFocusChange(event.xfocus)) {
                    // The focus is the other window's now: ours to give back no more.
                    m_focused = false;
                    events.OnActivate(WA_INACTIVE);
                }
                break;
            default:
                break;
        }
    }

    // A real change of the focus window: not a grab, not our own children, not
    // the pointer-following focus we had before taking it ourselves.
    static bool IsFocusChange(const XFocusChangeEvent& focus) {
        return (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed) &&
               focus.detail != NotifyInferior && focus.detail <= NotifyNonlinearVirtual;
    }

    void OnButtonPress(MagnifierWindowEvents& events, const XButtonEvent& button) {
        const UINT flags = KeyFlags(button.state);
        if (button.button == kLeftButton)
            events.OnLButtonDown(flags, {button.x, button.y});
        else if (button.button == kWheelUp || button.button == kWheelDown)
            events.OnMouseWheel(
                flags, static_cast<short>(button.button == kWheelUp ? WHEEL_DELTA : -WHEEL_DELTA),
                {button.x_root, button.y_root});
    }

    Display* m_display;
    Window m_root;
    Window m_window = 0;
    CRect m_rect;
    WindowTimers m_timers;
    int m_cursorCount = 0;
    Window m_previousFocus = None;
    int m_previousRevert = RevertToPointerRoot;
    bool m_focused = false;
    bool m_pendingPress = false;
    bool m_captureWanted = false;
    bool m_grabbed = false;
    bool m_quit = false;
    bool m_ended = false;
    int m_quitCode = 0;
};

}  // namespace

std::unique_ptr<MagnifierWindow> CreateX11MagnifierWindow(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor) ||
        !XFixesQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11MagnifierWindow>(display);
}
