// The end of the session and the system's suspend, as a running reflash must
// see them.
#pragma once

#include <functional>
#include <memory>

namespace platform {

enum class SessionEvent {
    SuspendNotice,  // the system is about to suspend
    Shutdown,       // the session ends because the system shuts down
    LogOff,         // the session ends because the user logs off
};

// Held for as long as the object lives.
class SessionHold {
public:
    virtual ~SessionHold() = default;
};

class SessionEvents {
public:
    using Handler = std::function<void(SessionEvent)>;

    virtual ~SessionEvents() = default;

    // Delivers every event to `handler` for as long as the returned object
    // lives. The handler runs on a thread of the service's own; the system
    // waits (briefly) for it to return before it suspends or shuts down, so it
    // must do the urgent part at once and hand anything that needs a window to
    // the window's thread. Null when the system cannot be watched.
    virtual std::unique_ptr<SessionHold> Watch(Handler handler) = 0;

    // The system's requests to suspend are refused for as long as the returned
    // object lives. A suspend that cannot be refused still arrives as a
    // SuspendNotice. Null when the refusal could not be put in place.
    virtual std::unique_ptr<SessionHold> RefuseSuspend() = 0;
};

}  // namespace platform
