/*
 * Turns the window messages given to Feed into events for one handler, and answers the system when
 * it asks whether it may suspend or end the session. One mutex guards both the handler and the
 * count of refusals. Each is undone by the hold object its caller receives, which keeps a
 * reference back here, so this object must outlive its holds.
 */
#include "platform/win32/Win32SessionEvents.h"

#include <windows.h>

namespace platform {

class Win32SessionEvents::WatchHold : public SessionHold {
public:
    explicit WatchHold(Win32SessionEvents& owner) : m_owner(owner) {}
    ~WatchHold() override {
        const std::lock_guard<std::mutex> guard(m_owner.m_lock);
        m_owner.m_handler = nullptr;
    }

private:
    Win32SessionEvents& m_owner;
};

class Win32SessionEvents::RefusalHold : public SessionHold {
public:
    explicit RefusalHold(Win32SessionEvents& owner) : m_owner(owner) {
        const std::lock_guard<std::mutex> guard(m_owner.m_lock);
        ++m_owner.m_refusals;
    }
    ~RefusalHold() override {
        const std::lock_guard<std::mutex> guard(m_owner.m_lock);
        --m_owner.m_refusals;
    }

private:
    Win32SessionEvents& m_owner;
};

std::unique_ptr<SessionHold> Win32SessionEvents::Watch(Handler handler) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_handler = std::move(handler);
    return std::make_unique<WatchHold>(*this);
}

// Takes no lock here: the hold's constructor locks the same non-recursive mutex to raise the
// count. Refusals add up, so with two holds alive, dropping one leaves the count at 1 and suspend
// is still refused.
std::unique_ptr<SessionHold> Win32SessionEvents::RefuseSuspend() {
    return std::make_unique<RefusalHold>(*this);
}

bool Win32SessionEvents::SuspendRefused() const {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_refusals > 0;
}

// Copies the handler under the lock but calls it after release, so a handler may call Watch,
// RefuseSuspend or SuspendRefused without deadlocking.
void Win32SessionEvents::Raise(SessionEvent event) {
    Handler handler;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        handler = m_handler;
    }
    if (handler)
        handler(event);
}

bool Win32SessionEvents::Feed(unsigned int message, std::uintptr_t wParam, std::intptr_t lParam,
                              std::intptr_t& answer) {
    switch (message) {
        case WM_POWERBROADCAST:
            answer = TRUE;
            // A query that allows an answer is refused while the refusal holds.
            if (wParam == PBT_APMQUERYSUSPEND && (lParam & 1) && SuspendRefused())
                answer = BROADCAST_QUERY_DENY;
            else if (wParam == PBT_APMSUSPEND)
                Raise(SessionEvent::SuspendNotice);
            return true;
        case WM_QUERYENDSESSION:
            // Cutting a flash short leaves the touchpad without firmware: the
            // session is asked to wait while the refusal holds. A session that
            // ends anyway still arrives as WM_ENDSESSION.
            answer = SuspendRefused() ? FALSE : TRUE;
            return true;
        case WM_ENDSESSION:
            answer = 0;
            // A zero wParam means the session is not ending after all: the message is answered,
            // but no event is raised.
            if (wParam)
                Raise((static_cast<std::uint32_t>(lParam) & ENDSESSION_LOGOFF)
                          ? SessionEvent::LogOff
                          : SessionEvent::Shutdown);
            return true;
        default:
            return false;
    }
}

}  // namespace platform
