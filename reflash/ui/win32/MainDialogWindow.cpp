#include "reflash/ui/win32/MainDialogWindow.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32SessionEvents.h"
#include "platform/win32/Win32UserInterface.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/win32/AboutDialogWindow.h"
#include "reflash/ui/win32/DialogEvents.h"
#include "reflash/ui/win32/TemplateDialog.h"
#include "reflash/ui/win32/WindowCalls.h"

// windows.h (through TemplateDialog.h) first: the common controls build on it.
#include <commctrl.h>

namespace korwin {

namespace {

using namespace dlg;

constexpr int kMainTemplate = 102;
constexpr int kProgramIcon = 128;
constexpr UINT_PTR kWorkerTimer = 1;
constexpr UINT kWorkerPollMs = 200;
// Carries a session event's slow part (its box) to after the system's message.
constexpr UINT kSessionMessage = WM_APP + 0x4C;

class MainWindow : public TemplateDialog, public MainDialogWindow {
public:
    MainWindow(MainDialogEvents& events, platform::Win32SessionEvents* session, bool rightToLeft)
        : TemplateDialog(kMainTemplate, rightToLeft),
          m_events(events),
          m_session(session),
          m_rightToLeft(rightToLeft) {}

    bool RunModal() override { return TemplateDialog::RunModal(nullptr) != -1; }
    void* Handle() override { return Window(); }

    // MainDialogView: callable from the worker thread.
    void SetControlText(int id, const std::string& text) override {
        m_calls.Call([&] { SetItemText(id, text); });
    }
    void EnableControl(int id, bool enable) override {
        m_calls.Call([&] {
            ::EnableWindow(::GetDlgItem(Window(), id), enable);
            KeepFocusUsable();
        });
    }
    void EnableClose(bool enable) override {
        m_calls.Call([&] {
            m_closeEnabled = enable;
            ::EnableMenuItem(::GetSystemMenu(Window(), FALSE), SC_CLOSE,
                             MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
        });
    }
    void SetProgress(int percent) override {
        m_calls.Call(
            [&] { ::SendDlgItemMessageW(Window(), IDC_PROGRESS, PBM_SETPOS, percent, 0); });
    }
    void AddAboutItem(const std::string& text) override {
        m_calls.Call([&] {
            HMENU menu = ::GetSystemMenu(Window(), FALSE);
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, platform::Wide(text).c_str());
        });
    }
    std::string GetTitle() override {
        std::string title;
        m_calls.Call([&] {
            std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Window())) + 1,
                              L'\0');
            text.resize(static_cast<std::size_t>(
                ::GetWindowTextW(Window(), text.data(), static_cast<int>(text.size()))));
            title = platform::Narrow(text);
        });
        return title;
    }
    void SetTitle(const std::string& title) override {
        m_calls.Call([&] { ::SetWindowTextW(Window(), platform::Wide(title).c_str()); });
    }
    void PostAdvancedClick() override {
        ::PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_ADVANCED, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(Window(), IDC_ADVANCED)));
    }
    void ShowAbout() override {
        m_calls.Call([&] { RunAboutDialogWindow(Window(), m_rightToLeft); });
    }
    void* Owner() override { return Window(); }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        LONG_PTR answer = 0;
        if (m_session && m_session->Feed(message, wParam, lParam, answer)) {
            SetReply(answer);
            return true;
        }
        switch (message) {
            case WM_INITDIALOG:
                InitDialog();
                return true;  // the system sets the focus
            case WindowCalls::kMessage:
                m_calls.Serve();
                return true;
            case kSessionMessage:
                OnSessionEvent(static_cast<platform::SessionEvent>(wParam));
                return true;
            case WM_COMMAND:
                return OnCommand(LOWORD(wParam));
            case WM_TIMER:
                if (wParam == kWorkerTimer)
                    WatchWorker();
                return true;
            case WM_SYSCOMMAND:
                return OnSysCommand(static_cast<UINT>(wParam));
            case WM_CLOSE:
                if (ClosingAllowed() && m_closeEnabled && m_events.CanClose())
                    ::EndDialog(Window(), IDCANCEL);
                return true;
            case WM_GETMINMAXINFO:
                KeepControlsInSight(*reinterpret_cast<MINMAXINFO*>(lParam));
                return true;
            case WM_PAINT:
                return PaintIcon();
            case WM_QUERYDRAGICON:
                SetReply(reinterpret_cast<LONG_PTR>(m_icon));
                return true;
            case WM_DESTROY:
                ::KillTimer(Window(), kWorkerTimer);
                m_calls.Close();
                m_watch.reset();
                m_suspendRefused.reset();
                return false;
            default:
                return false;
        }
    }

private:
    void InitDialog() {
        m_calls.Bind(Window());
        m_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon));
        ::SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        ::SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        ::SendDlgItemMessageW(Window(), IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
        if (m_session) {
            HWND window = Window();
            m_watch = m_session->Watch([this, window](platform::SessionEvent event) {
                m_events.StopWorkerNow();
                if (event == platform::SessionEvent::SuspendNotice) {
                    // Its box comes after the system has its answer.
                    ::PostMessageW(window, kSessionMessage, static_cast<WPARAM>(event), 0);
                } else {
                    // The process may be ended as soon as the answer is given:
                    // the log says why now.
                    OnSessionEvent(event);
                }
            });
        }
        m_events.InitDialog();
        Centre();
    }

    bool OnCommand(int id) {
        // A second confirmation over the first, say, from a click that got past the box.
        if (platform::InputMeantForBox(::GetMessageTime()))
            return true;
        switch (id) {
            case IDC_START:
                m_events.ClickStart();
                if (m_events.WorkerRunning()) {
                    // Suspend is refused for as long as the reflash runs.
                    if (m_session)
                        m_suspendRefused = m_session->RefuseSuspend();
                    ::SetTimer(Window(), kWorkerTimer, kWorkerPollMs, nullptr);
                }
                return true;
            case IDC_ADVANCED:
                m_events.ClickAdvanced();
                return true;
            case IDC_RELEASE_NOTES:
                m_events.ClickReleaseNotes();
                return true;
            case IDCANCEL:
                OnCancel();
                return true;
            default:
                return false;
        }
    }

    // Escape and the Cancel button both come here; a disabled Cancel ends nothing.
    void OnCancel() {
        if (!ClosingAllowed() || !::IsWindowEnabled(::GetDlgItem(Window(), IDCANCEL)))
            return;
        if (m_events.CanClose())
            ::EndDialog(Window(), IDCANCEL);
        else
            m_closeWhenWorkerEnds = true;  // the reflash is over, its worker finishing
    }

    bool OnSysCommand(UINT command) {
        if ((command & 0xFFF0) == IDM_ABOUTBOX) {
            m_events.SystemCommand(command);
            return true;
        }
        // Alt+F4 and the like while the reflash runs: swallowed, as the greyed item is.
        if ((command & 0xFFF0) == SC_CLOSE &&
            !(ClosingAllowed() && m_closeEnabled && m_events.CanClose()))
            return true;
        return false;
    }

    // While a box is open (and for the input typed into it), the dialog does
    // not end: a key meant for the box, such as Escape, that some window
    // systems hand on to the dialog must not close it behind the box's back.
    bool ClosingAllowed() {
        return ::IsWindowEnabled(Window()) && !platform::InputMeantForBox(::GetMessageTime());
    }

    void WatchWorker() {
        if (m_events.WorkerRunning())
            return;
        ::KillTimer(Window(), kWorkerTimer);
        m_suspendRefused.reset();
        if (m_closeWhenWorkerEnds)
            ::EndDialog(Window(), IDCANCEL);
    }

    void OnSessionEvent(platform::SessionEvent event) {
        if (event == platform::SessionEvent::SuspendNotice)
            m_events.SuspendNotice();
        else
            m_events.EndSession(event == platform::SessionEvent::LogOff);
    }

    // A control that is disabled keeps the focus it had, and then the dialog
    // takes no keys at all, not even Escape: hand the focus on.
    void KeepFocusUsable() {
        HWND focus = ::GetFocus();
        if (focus && ::IsWindowEnabled(focus) && ::IsChild(Window(), focus))
            return;
        for (int id : {IDC_START, IDCANCEL_BUTTON, IDC_ADVANCED}) {
            HWND control = ::GetDlgItem(Window(), id);
            if (control && ::IsWindowEnabled(control)) {
                ::SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
                return;
            }
        }
    }

    // The window cannot be made smaller than its controls with the margin the
    // template keeps round them, so no button can be hidden.
    void KeepControlsInSight(MINMAXINFO& limits) {
        RECT extent{LONG_MAX, LONG_MAX, 0, 0};
        for (HWND child = ::GetWindow(Window(), GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            RECT place{};
            ::GetWindowRect(child, &place);
            // A mirrored window's coordinates run from the right; either way
            // the distances from its edges are what count.
            ::MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&place), 2);
            extent.left = std::min({extent.left, place.left, place.right});
            extent.top = std::min(extent.top, place.top);
            extent.right = std::max({extent.right, place.left, place.right});
            extent.bottom = std::max(extent.bottom, place.bottom);
        }
        if (extent.left == LONG_MAX)
            return;
        RECT needed{0, 0, extent.right + extent.left, extent.bottom + extent.top};
        ::AdjustWindowRectEx(&needed, static_cast<DWORD>(::GetWindowLongPtrW(Window(), GWL_STYLE)),
                             FALSE, static_cast<DWORD>(::GetWindowLongPtrW(Window(), GWL_EXSTYLE)));
        limits.ptMinTrackSize.x = needed.right - needed.left;
        limits.ptMinTrackSize.y = needed.bottom - needed.top;
    }

    // While minimised the window shows the program's icon in its middle.
    bool PaintIcon() {
        if (!::IsIconic(Window()))
            return false;
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(Window(), &paint);
        ::SendMessageW(Window(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client;
        ::GetClientRect(Window(), &client);
        const int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::DrawIcon(dc, x, y, m_icon);
        ::EndPaint(Window(), &paint);
        return true;
    }

    MainDialogEvents& m_events;
    platform::Win32SessionEvents* m_session;
    bool m_rightToLeft;
    WindowCalls m_calls;
    HICON m_icon = nullptr;
    std::unique_ptr<platform::SessionHold> m_watch;
    std::unique_ptr<platform::SessionHold> m_suspendRefused;
    bool m_closeEnabled = true;
    bool m_closeWhenWorkerEnds = false;
};

}  // namespace

std::unique_ptr<MainDialogWindow> CreateMainDialogWindow(MainDialogEvents& events,
                                                         platform::Win32SessionEvents* session,
                                                         bool rightToLeft) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    return std::make_unique<MainWindow>(events, session, rightToLeft);
}

}  // namespace korwin
