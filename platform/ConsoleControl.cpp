/*
 * While the caller is holding, interrupts are merely held, whereas events after which the system
 * ends the program also keep it waiting; when not holding, everything is passed on.
 */
#include "platform/ConsoleControl.h"

namespace platform {

ConsoleControlAnswer AnswerConsoleControl(ConsoleControl event, bool holding) {
    if (!holding)
        return ConsoleControlAnswer::PassOn;
    switch (event) {
        case ConsoleControl::Interrupt:
        case ConsoleControl::Break:
            return ConsoleControlAnswer::Hold;
        case ConsoleControl::Close:
        case ConsoleControl::Logoff:
        case ConsoleControl::Shutdown:
            return ConsoleControlAnswer::HoldAndWait;
        case ConsoleControl::Other:
            break;
    }
    return ConsoleControlAnswer::PassOn;
}

}  // namespace platform
