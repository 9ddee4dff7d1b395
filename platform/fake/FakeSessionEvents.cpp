/*
 * Plays the session service with counters and one handler slot in a state shared with the holds it
 * hands out. Watch and RefuseSuspend each add to a counter and return a hold whose destructor
 * takes it off again. Raise runs the stored handler before it returns.
 */
#include "platform/fake/FakeSessionEvents.h"

#include <mutex>

namespace platform {

struct FakeSessionEvents::State {
    std::mutex mutex;
    Handler handler;
    int watches = 0;
    int refusals = 0;
};

// Undoes its own registration when dropped, even after the fake is gone.
class FakeSessionEvents::Hold : public SessionHold {
public:
    Hold(std::shared_ptr<State> state, bool watch) : m_state(std::move(state)), m_watch(watch) {}
    ~Hold() override {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_watch) {
            --m_state->refusals;
        } else if (--m_state->watches == 0) {
            // Cleared with the last watch only; dropping one of two leaves the handler in place.
            m_state->handler = nullptr;
        }
    }

private:
    std::shared_ptr<State> m_state;
    bool m_watch;
};

FakeSessionEvents::FakeSessionEvents() : m_state(std::make_shared<State>()) {}

std::unique_ptr<SessionHold> FakeSessionEvents::Watch(Handler handler) {
    if (unreachable)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // There is one slot: a second Watch replaces the handler of the first, though both holds
    // count.
    m_state->handler = std::move(handler);
    ++m_state->watches;
    return std::make_unique<Hold>(m_state, true);
}

std::unique_ptr<SessionHold> FakeSessionEvents::RefuseSuspend() {
    if (unreachable)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->refusals;
    return std::make_unique<Hold>(m_state, false);
}

bool FakeSessionEvents::Raise(SessionEvent event) {
    // Copied under the lock and called outside it, so that the handler may query this object or
    // drop its hold without deadlock.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        handler = m_state->handler;
    }
    if (!handler)
        return false;
    handler(event);
    return true;
}

bool FakeSessionEvents::Watching() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->watches > 0;
}

bool FakeSessionEvents::SuspendRefused() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->refusals > 0;
}

}  // namespace platform
