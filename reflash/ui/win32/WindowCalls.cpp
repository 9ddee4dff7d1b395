/*
 * One mutex guards the binding, the closed flag and a first-in, first-out queue. A caller on
 * another thread queues a record from its own stack and sleeps until Serve or Close marks it done.
 * Bind has to come first, since Call drops everything while no window is set.
 */
#include "reflash/ui/win32/WindowCalls.h"

#include <windows.h>

namespace korwin {

void WindowCalls::Bind(void* window) {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_window = window;
    m_threadId = ::GetCurrentThreadId();
    m_closed = false;
}

void WindowCalls::Call(const std::function<void()>& call) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_closed || !m_window)
        return;
    if (::GetCurrentThreadId() == m_threadId) {
        // Unlocked first, so the call may itself use Call without a deadlock.
        guard.unlock();
        call();
        return;
    }
    Pending pending{&call};
    m_pending.push_back(&pending);
    if (!::PostMessageW(static_cast<HWND>(m_window), kMessage, 0, 0)) {
        m_pending.pop_back();
        return;
    }
    m_served.wait(guard, [&] { return pending.done; });
}

void WindowCalls::Serve() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_pending.empty()) {
        Pending* pending = m_pending.front();
        m_pending.pop_front();
        guard.unlock();
        (*pending->call)();
        guard.lock();
        // Set only after the call ran: the record lives in the waiting caller's frame.
        pending->done = true;
        m_served.notify_all();
    }
}

void WindowCalls::Close() {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
    for (Pending* pending : m_pending)
        pending->done = true;
    m_pending.clear();
    m_served.notify_all();
}

}  // namespace korwin
