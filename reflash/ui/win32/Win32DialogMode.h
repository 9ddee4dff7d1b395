// Dialog mode on Windows: the main dialog from its template, shown modally.
#pragma once

#include "reflash/app/DialogMode.h"

namespace platform {
class Win32SessionEvents;
}

namespace korwin {

class Win32DialogMode : public DialogMode {
public:
    // `session` may be null.
    explicit Win32DialogMode(platform::Win32SessionEvents* session) : m_session(session) {}
    bool Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) override;

private:
    platform::Win32SessionEvents* m_session;
};

}  // namespace korwin
