// The magnifier's window on a Wayland compositor: one surface over the whole
// output showing the desktop's picture one to one, on which the lens engine
// draws as on a screen.
#pragma once

#include <memory>
#include <string>

#include "OemModules/KorMagnifier/MagnifierWindow.h"

namespace platform {
class PictureScreen;
}

enum class WaylandWindowFailure {
    None,
    NoCompositor,  // no compositor answers at WAYLAND_DISPLAY
    NoSupport,     // it lacks what an overlay over the output needs
};

class WaylandMagnifierWindow : public MagnifierWindow {
public:
    // The picture to show, before DoModal; it must outlive the window's loop.
    virtual void ShowPicture(platform::PictureScreen& screen) = 0;
    // Why DoModal showed nothing, for standard error; empty when it showed the picture.
    virtual const std::string& SurfaceRefused() const = 0;
};

// Null with the reason in `failure` when the compositor cannot be used.
std::unique_ptr<WaylandMagnifierWindow> CreateWaylandMagnifierWindow(WaylandWindowFailure& failure);
