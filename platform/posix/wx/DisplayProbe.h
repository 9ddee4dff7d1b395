// Whether windows can be shown, found out before the toolkit starts: the
// toolkit ends the whole process when its display cannot be opened.
#pragma once

namespace platform {

enum class WindowAccess {
    Available,
    ConsoleChosen,  // KORVANTEL_UI=console asks for the console
    NoDisplay,      // no display named, or none answers, or it refuses us
};

WindowAccess ProbeWindowAccess();

// True when WAYLAND_DISPLAY names a compositor whose socket accepts us.
bool WaylandCompositorAnswers();

}  // namespace platform
