// Calls into a window from any thread. The window's own thread runs a call at
// once; another thread posts it to the window and waits until the window's
// thread has run it, so the window is only ever touched by its own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace korwin {

class WindowCalls {
public:
    // The window message that carries the posted calls.
    static constexpr unsigned int kMessage = 0x8000 + 0x4B;  // WM_APP + 'K'

    // The window that serves the calls, from its own thread.
    void Bind(void* window);
    // Runs `call` on the window's thread. Does nothing once the window is closed.
    void Call(const std::function<void()>& call);
    // The window's thread serves every waiting call (on kMessage).
    void Serve();
    // The window is going: waiting callers return without their call running.
    void Close();

private:
    struct Pending {
        const std::function<void()>* call;
        bool done = false;
    };

    std::mutex m_lock;
    std::condition_variable m_served;
    std::deque<Pending*> m_pending;
    void* m_window = nullptr;
    unsigned long m_threadId = 0;
    bool m_closed = false;
};

}  // namespace korwin
