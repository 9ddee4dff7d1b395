// Whether the program should try windows at all, from its environment.
#pragma once

namespace platform {

// True when a display is named and KORVANTEL_UI is not "console".
bool WindowsWanted();

// True when KORVANTEL_UI asks for the console.
bool ConsoleChosen();

}  // namespace platform
