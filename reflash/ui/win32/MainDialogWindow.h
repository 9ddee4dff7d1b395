// The main dialog's window on Windows (template 102): it draws and forwards;
// the presenter decides.
#pragma once

#include <memory>

#include "reflash/ui/MainDialogView.h"

namespace platform {
class Win32SessionEvents;
}

namespace korwin {

class MainDialogEvents;

class MainDialogWindow : public MainDialogView {
public:
    // Shows the dialog until it ends; false when it could not be shown.
    virtual bool RunModal() = 0;
    // The window's handle (HWND), null while it is not shown.
    virtual void* Handle() = 0;
};

// `session` may be null: then nothing is watched or refused.
std::unique_ptr<MainDialogWindow> CreateMainDialogWindow(MainDialogEvents& events,
                                                         platform::Win32SessionEvents* session,
                                                         bool rightToLeft);

}  // namespace korwin
