#include "platform/posix/wx/DisplayProbe.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The toolkit prefers a Wayland compositor when one is named and answers.
bool WaylandCompositorAnswers() {
    const std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    const std::string path =
        name.front() == '/' ? name : Environment("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path) || path.front() != '/')
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

namespace {

// Opening the display is the only sure test: the server may be gone, or may
// refuse us (another user's session, a wrong XAUTHORITY). The connection stays
// open for the life of the process: a server with no other client (a kiosk's
// xinit, a bare Xvfb) resets when its last client goes and refuses the
// toolkit's own connection while it does.
bool XServerAnswers() {
    if (Environment("DISPLAY").empty())
        return false;
    struct CloseDisplay {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    static std::unique_ptr<Display, CloseDisplay> probe;
    if (!probe)
        probe.reset(XOpenDisplay(nullptr));
    return probe != nullptr;
}

// GDK_BACKEND limits the toolkit to the backends it names.
bool BackendAllowed(const char* name) {
    const std::string allowed = Environment("GDK_BACKEND");
    return allowed.empty() || allowed.find('*') != std::string::npos ||
           allowed.find(name) != std::string::npos;
}

}  // namespace

WindowAccess ProbeWindowAccess() {
    if (Environment("KORVANTEL_UI") == "console")
        return WindowAccess::ConsoleChosen;
    const bool reachable = (BackendAllowed("wayland") && WaylandCompositorAnswers()) ||
                           (BackendAllowed("x11") && XServerAnswers());
    return reachable ? WindowAccess::Available : WindowAccess::NoDisplay;
}

}  // namespace platform
