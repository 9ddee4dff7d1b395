#include "platform/win32/Win32InterruptGate.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// What the system's default handler ends a program with on these events.
constexpr UINT kControlExit = 0xC000013A;

std::atomic<Win32InterruptGate*> s_gate{nullptr};

ConsoleControl FromSystem(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            return ConsoleControl::Interrupt;
        case CTRL_BREAK_EVENT:
            return ConsoleControl::Break;
        case CTRL_CLOSE_EVENT:
            return ConsoleControl::Close;
        case CTRL_LOGOFF_EVENT:
            return ConsoleControl::Logoff;
        case CTRL_SHUTDOWN_EVENT:
            return ConsoleControl::Shutdown;
        default:
            return ConsoleControl::Other;
    }
}

BOOL WINAPI OnSystemConsoleControl(DWORD type) {
    Win32InterruptGate* gate = s_gate.load();
    return gate && gate->OnConsoleControl(FromSystem(type)) ? TRUE : FALSE;
}

}  // namespace

Win32InterruptGate::Win32InterruptGate(std::function<void()> notice,
                                       std::function<void()> beforeEnd)
    : m_notice(std::move(notice)), m_beforeEnd(std::move(beforeEnd)) {
    s_gate = this;
}

Win32InterruptGate::~Win32InterruptGate() {
    Uninstall();
    s_gate = nullptr;
}

bool Win32InterruptGate::Pending(ConsoleControl& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    event = m_event;
    return m_pending;
}

bool Win32InterruptGate::OnConsoleControl(ConsoleControl event) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const ConsoleControlAnswer answer = AnswerConsoleControl(event, m_installed);
    if (answer == ConsoleControlAnswer::PassOn)
        return false;
    const bool first = !m_pending;
    if (first) {
        m_pending = true;
        m_event = event;
    }
    lock.unlock();
    if (first && m_notice)
        m_notice();
    if (answer == ConsoleControlAnswer::Hold)
        return true;
    // The system ends the program once this returns: keep it waiting until the
    // holding thread ends the program itself, after the outcome was told, or
    // until the system's time limit runs out.
    lock.lock();
    m_uninstalled.wait(lock, [this] { return !m_installed; });
    return true;
}

// The system calls the handlers with its console lock taken, and
// SetConsoleCtrlHandler takes that lock: never called with m_mutex held.
void Win32InterruptGate::Install() {
    SetConsoleCtrlHandler(OnSystemConsoleControl, TRUE);
}

void Win32InterruptGate::Uninstall() {
    bool wasInstalled = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        wasInstalled = m_installed;
        m_installed = false;
    }
    if (wasInstalled)
        SetConsoleCtrlHandler(OnSystemConsoleControl, FALSE);
    m_uninstalled.notify_all();
}

void Win32InterruptGate::Hold() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth++ > 0 || m_installed)
            return;
        m_pending = false;
        m_event = ConsoleControl::Other;
        m_installed = true;
    }
    Install();
}

void Win32InterruptGate::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || --m_depth > 0 || m_deferDepth > 0)
            return;
    }
    EndIfPending();
}

void Win32InterruptGate::Defer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_deferDepth;
}

void Win32InterruptGate::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_deferDepth == 0 || --m_deferDepth > 0 || m_depth > 0 || !m_installed)
            return;
    }
    EndIfPending();
}

void Win32InterruptGate::EndIfPending() {
    ConsoleControl event = ConsoleControl::Other;
    if (!Pending(event)) {
        Uninstall();
        return;
    }
    // The handler stays until the program ends: one kept waiting by a closing
    // console must not return and let the system end the program halfway
    // through, and removing it would wait for the console lock that handler holds.
    if (m_beforeEnd)
        m_beforeEnd();
    std::fflush(nullptr);
    ExitProcess(kControlExit);
}

}  // namespace platform
