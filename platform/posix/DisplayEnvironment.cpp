/*
 * Reads the environment afresh on each call; the console choice outranks a named display, and a
 * display variable set to an empty string counts as unset.
 */
#include "platform/posix/DisplayEnvironment.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool ConsoleChosen() {
    const char* ui = std::getenv("KORVANTEL_UI");
    return ui && std::strcmp(ui, "console") == 0;
}

bool WindowsWanted() {
    if (ConsoleChosen())
        return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace platform
