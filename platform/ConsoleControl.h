// What the program does with a console's control events on Windows (Ctrl+C,
// Ctrl+Break, the console window closed, log-off, shut-down) while the flash
// is written. Kept apart from the handler so that the rule can be checked on
// every system.
#pragma once

namespace platform {

enum class ConsoleControl { Interrupt, Break, Close, Logoff, Shutdown, Other };

enum class ConsoleControlAnswer {
    // Not ours to hold: the system's default handler ends the program.
    PassOn,
    // Noted and answered: the program ends once the flash and its outcome are done.
    Hold,
    // Noted, but the system ends the program when the handler returns or after
    // its time limit: the handler keeps the system waiting for as long as it
    // allows.
    HoldAndWait,
};

// `holding` is true from the first hold until the outcome has been told.
ConsoleControlAnswer AnswerConsoleControl(ConsoleControl event, bool holding);

}  // namespace platform
