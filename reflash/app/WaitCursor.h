// Shows the wait cursor for the life of the object.
#pragma once

#include "platform/Platform.h"
#include "platform/UserInterface.h"

class WaitCursor {
public:
    WaitCursor() { Set(true); }
    ~WaitCursor() { Set(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    static void Set(bool on) {
        if (platform::UserInterface* ui = platform::DefaultPlatform().ui)
            ui->SetWaitCursor(on);
    }
};
