// The magnifier's window on an X display.
#pragma once

#include <memory>

#include "OemModules/KorMagnifier/MagnifierWindow.h"

// Null when the display cannot be opened. `displayName` null: DISPLAY.
std::unique_ptr<MagnifierWindow> CreateX11MagnifierWindow(const char* displayName = nullptr);
