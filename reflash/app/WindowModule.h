// The reflash program's windows: the toolkit, its message boxes and the
// dialogs. They live in a module of their own, libkorvantel-wx.so, loaded only
// when a window or a windowed box is about to be shown, so that a command line
// run on the console never maps the window toolkit.
#pragma once

#include <memory>

class DialogMode;

namespace platform {
class SessionEvents;
class UserInterface;
}  // namespace platform

class WindowModule {
public:
    virtual ~WindowModule() = default;
    // The message boxes, file-open dialog and wait cursor as windows.
    virtual platform::UserInterface& Boxes() = 0;
    // The main dialog; `session` may be null.
    virtual std::unique_ptr<DialogMode> CreateDialogMode(platform::SessionEvents* session) = 0;
};

// The module's one export: starts the toolkit and gives the windows, or null
// when no display can be opened. The program's own symbols (application,
// texts, trace, platform) are the module's: it is linked against the program.
#define KORVANTEL_WINDOW_MODULE_SYMBOL "KorvantelCreateWindowModule"
using CreateWindowModuleFn = WindowModule* (*)(int argc, char** argv);
