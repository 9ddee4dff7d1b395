// The console face of a window program. A program built for windows gets no
// console of its own: the command processor neither waits for it nor takes its
// exit status, and its texts reach no console. A small console program beside
// it (KorvantelReflash.com, which the command processor prefers to the .exe of
// the same name) starts it with its own standard handles and console, waits for
// it and ends with its status.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Set for the window program while a console launcher waits for it: the
// program then joins the launcher's console at once (its control events
// included), and removes the variable so its own children do not inherit it.
inline constexpr char kConsoleLauncherVariable[] = "KORVANTEL_CONSOLE_LAUNCHER";

// In the window program: when a console launcher started it, attaches it to
// the launcher's console and removes the variable. True when it did.
bool JoinLauncherConsole();

// What follows the program's name in a command line, as the system's parser
// reads the name (quoted, or up to the first blank), with the blanks between
// them dropped: the arguments are passed on exactly as they were typed.
std::wstring ArgumentsAfterProgramName(std::wstring_view commandLine);

// The window program for the launcher at `launcherPath`: the same name with
// the extension ".exe".
std::wstring WindowProgramBeside(std::wstring_view launcherPath);

// Starts the window program beside this launcher with this process's
// arguments, standard handles and console, and waits for it. Ctrl+C and
// Ctrl+Break are left to the window program, which shares the console and
// tells its outcome before it ends. Returns its exit status, or
// `cannotStartStatus` (after a line on standard error) when it cannot start.
int RunWindowProgram(int cannotStartStatus);

}  // namespace platform
