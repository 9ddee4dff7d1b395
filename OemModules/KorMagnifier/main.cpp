// KorMagn: magnifies the screen round the pointer until the button is let go.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "KorMagnifierApp.h"
#include "X11MagnifierWindow.h"
#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "platform/posix/x11/X11Screen.h"

namespace {

constexpr const char* kNeedsX11 =
    "KorMagn needs an X11 session: it reads and paints the screen through the X server, "
    "and this Wayland session offers none (no XWayland). Log in to an X11 session, or "
    "enable XWayland, and start KorMagn again.";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The compositor's socket answers: the toolkit, unlike its start-up check,
// would otherwise abort the program on a session that is gone.
bool WaylandAnswers() {
    std::string path = std::getenv("WAYLAND_DISPLAY");
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// Under Wayland the toolkit can still show a box where X cannot.
void ShowNeedsX11(int argc, char** argv) {
    std::fprintf(stderr, "KorMagn: %s\n", kNeedsX11);
    if (!platform::WindowsWanted() || !WaylandAnswers())
        return;
    platform::WxRuntime runtime(argc, argv);
    if (runtime.Ok())
        platform::CreateWxUserInterface()->MessageBox(kNeedsX11, "KorMagn",
                                                      platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

int main(int argc, char** argv) {
    if (!Set("DISPLAY") && Set("WAYLAND_DISPLAY")) {
        ShowNeedsX11(argc, argv);
        return 1;
    }
    auto screen = platform::CreateX11Screen();
    auto window = CreateX11MagnifierWindow();
    if (!screen || !window) {
        std::fprintf(stderr, "KorMagn: no usable X display\n");
        return 1;
    }
    CKorMagnifierApp app(*platform::DefaultPlatform().process, *window, *screen);
    app.InitInstance();
    return app.ExitCode();
}
