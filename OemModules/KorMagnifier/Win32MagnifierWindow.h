// The magnifier's window on Windows: dialog template 102 of the program's own
// resources, run modally.
#pragma once

#include <memory>

#include "OemModules/KorMagnifier/MagnifierWindow.h"

// The resources of the program that runs it: template 102 and icon 128.
std::unique_ptr<MagnifierWindow> CreateWin32MagnifierWindow();
