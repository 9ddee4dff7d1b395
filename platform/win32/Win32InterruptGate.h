// Holds a console's control events on Windows while the flash is written: a
// Ctrl+C or Ctrl+Break is answered and noted; the console window closed, a
// log-off or a shut-down is noted and its handler keeps the system waiting,
// since the system ends the program as soon as that handler returns, and
// after its own time limit whatever the handler does (about 5 s after a close,
// 20 s at log-off and shut-down). The user is told once (the notice). When
// the hold ends, or the deferral around it (the outcome told), a noted event
// ends the program as the system's own handler would (STATUS_CONTROL_C_EXIT).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/ConsoleControl.h"
#include "platform/InterruptGate.h"

namespace platform {

class Win32InterruptGate : public InterruptGate {
public:
    // `notice` runs on the system's handler thread when the first event of a
    // hold came; `beforeEnd` runs on the holding thread just before a held
    // event ends the program.
    explicit Win32InterruptGate(std::function<void()> notice,
                                std::function<void()> beforeEnd = nullptr);
    ~Win32InterruptGate() override;
    Win32InterruptGate(const Win32InterruptGate&) = delete;
    Win32InterruptGate& operator=(const Win32InterruptGate&) = delete;

    void Hold() override;
    void Release() override;
    void Defer() override;
    void Resume() override;

    // The event noted during the current hold; false when none.
    bool Pending(ConsoleControl& event);
    // One console control event, as the system's handler thread delivers it;
    // true when the program answered it.
    bool OnConsoleControl(ConsoleControl event);

private:
    void Install();
    void Uninstall();
    void EndIfPending();

    std::function<void()> m_notice;
    std::function<void()> m_beforeEnd;
    std::mutex m_mutex;
    std::condition_variable m_uninstalled;
    int m_depth = 0;
    int m_deferDepth = 0;
    bool m_installed = false;
    bool m_pending = false;
    ConsoleControl m_event = ConsoleControl::Other;
};

}  // namespace platform
