// A session-events double that raises events on demand, on the caller's thread.
#pragma once

#include <memory>

#include "platform/SessionEvents.h"

namespace platform {

class FakeSessionEvents : public SessionEvents {
public:
    FakeSessionEvents();

    std::unique_ptr<SessionHold> Watch(Handler handler) override;
    std::unique_ptr<SessionHold> RefuseSuspend() override;

    // Hands the event to the handler being watched with; false when nobody watches.
    bool Raise(SessionEvent event);
    bool Watching() const;
    bool SuspendRefused() const;

    // When set, Watch and RefuseSuspend fail as on a system without the service.
    bool unreachable = false;

private:
    struct State;
    class Hold;
    std::shared_ptr<State> m_state;
};

}  // namespace platform
