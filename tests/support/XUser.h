// A user at an X display, from the outside: finds a window by its title,
// types on it with real key events (XTest) and closes it as a window manager
// does. Works on any program's windows, ours or a child process's.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

class XUser {
public:
    static constexpr std::chrono::milliseconds kLimit{15000};

    explicit XUser(const std::string& display = "") {
        // Windows come and go under us; a request on one that has just gone is no failure.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    }
    ~XUser() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;

    bool Ok() const { return m_display != nullptr; }
    Display* Raw() const { return m_display; }

    // The topmost shown window whose title is `title`, other than `other`, once it is there.
    std::optional<Window> WaitForWindow(const std::string& title,
                                        std::chrono::milliseconds limit = kLimit,
                                        Window other = None) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (auto found = FindShown(DefaultRootWindow(m_display), title, other, 2))
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // True once `window` is no longer shown.
    bool WaitUntilGone(Window window, std::chrono::milliseconds limit = kLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (!IsShown(window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Gives `window` the keyboard and presses and releases `key` (with `modifier` held, if any).
    void PressKey(Window window, KeySym key, KeySym modifier = NoSymbol) {
        XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
        // The toolkit takes a moment to notice it has the focus.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), True, CurrentTime);
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, CurrentTime);
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), False, CurrentTime);
        if (modifier != NoSymbol)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), False, CurrentTime);
        XSync(m_display, False);
    }

    // Asks `window` to close, as a window manager's close box does.
    void Close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

    std::string Title(Window window) {
        std::string title;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        if (title.empty()) {
            char* name = nullptr;
            if (XFetchName(m_display, window, &name) && name) {
                title = name;
                XFree(name);
            }
        }
        return title;
    }

private:
    bool IsShown(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    std::optional<Window> FindShown(Window parent, const std::string& title, Window other,
                                    int depth) {
        Window root = 0;
        Window up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, parent, &root, &up, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        for (unsigned i = count; i-- > 0 && !found;) {
            if (children[i] != other && IsShown(children[i]) && Title(children[i]) == title)
                found = children[i];
            else if (depth > 1)
                found = FindShown(children[i], title, other, depth - 1);
        }
        if (children)
            XFree(children);
        return found;
    }

    Display* m_display = nullptr;
};

}  // namespace testsupport
