// Dialog mode with windows: the main dialog shown modally.
#pragma once

#include "reflash/app/DialogMode.h"

namespace platform {
class SessionEvents;
}

namespace korui {

class WxDialogMode : public DialogMode {
public:
    // `session` may be null.
    explicit WxDialogMode(platform::SessionEvents* session) : m_session(session) {}
    bool Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) override;

private:
    platform::SessionEvents* m_session;
};

}  // namespace korui
