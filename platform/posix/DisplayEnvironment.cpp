#include "DisplayEnvironment.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool WindowsWanted() {
    const char* ui = std::getenv("KORVANTEL_UI");
    if (ui && std::strcmp(ui, "console") == 0)
        return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace platform
