// The end of the session and the system's suspend on Windows. The system tells
// them to top-level windows, so the events come from the window messages of the
// program's main dialog, which hands each one to Feed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/SessionEvents.h"

namespace platform {

class Win32SessionEvents : public SessionEvents {
public:
    std::unique_ptr<SessionHold> Watch(Handler handler) override;
    std::unique_ptr<SessionHold> RefuseSuspend() override;

    // One window message (WM_POWERBROADCAST, WM_QUERYENDSESSION, WM_ENDSESSION).
    // True when the message is one of them; `answer` is then the window's reply.
    bool Feed(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
              std::intptr_t& answer);

    bool SuspendRefused() const;

private:
    class WatchHold;
    class RefusalHold;

    void Raise(SessionEvent event);

    mutable std::mutex m_lock;
    Handler m_handler;
    int m_refusals = 0;
};

}  // namespace platform
