// The program's windows, loaded the first time one is to be shown: its boxes
// and its dialog mode stand in for the window module's and fall back on the
// console (boxes) or on saying that no window can be shown (dialogs) when
// windows are not wanted or the module cannot be had.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/UserInterface.h"
#include "reflash/app/DialogMode.h"

class WindowModule;

namespace platform {
class SessionEvents;
class SharedLibrary;
}  // namespace platform

class LazyWindows {
public:
    // `modulePath` is the window module; `wanted` false keeps everything on
    // the console. `console` and `session` (may be null) outlive this object.
    // `noWindows` says why, when no window can be shown.
    LazyWindows(std::string modulePath, bool wanted, UnavailableDialogMode::Reason noWindows,
                int argc, char** argv, platform::UserInterface& console,
                platform::SessionEvents* session);
    ~LazyWindows();
    LazyWindows(const LazyWindows&) = delete;
    LazyWindows& operator=(const LazyWindows&) = delete;

    platform::UserInterface& Boxes() { return m_boxes; }
    DialogMode& Dialogs() { return m_dialogs; }
    // True once the module was loaded and the toolkit started.
    bool Loaded() const { return m_module != nullptr; }

private:
    // The module, loaded on the first call; null when there are no windows.
    WindowModule* Module();

    class WindowBoxes : public platform::UserInterface {
    public:
        explicit WindowBoxes(LazyWindows& owner) : m_owner(owner) {}
        int MessageBox(std::string_view text, std::string_view caption,
                       std::uint32_t style) override;
        std::optional<std::string> OpenFileDialog(std::string_view title,
                                                  std::string_view filter) override;
        void SetWaitCursor(bool on) override;
        // Only the console loses a report; a window shows it or says why.
        bool ReportLost() const override { return m_owner.m_console.ReportLost(); }

    private:
        LazyWindows& m_owner;
    };

    class WindowDialogs : public DialogMode {
    public:
        WindowDialogs(LazyWindows& owner, UnavailableDialogMode::Reason noWindows)
            : m_owner(owner), m_unavailable(noWindows) {}
        bool Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) override;

    private:
        LazyWindows& m_owner;
        std::unique_ptr<DialogMode> m_mode;
        UnavailableDialogMode m_unavailable;
    };

    std::string m_modulePath;
    bool m_wanted;
    int m_argc;
    char** m_argv;
    platform::UserInterface& m_console;
    platform::SessionEvents* m_session;
    std::once_flag m_loadOnce;
    std::unique_ptr<platform::SharedLibrary> m_library;
    std::unique_ptr<WindowModule> m_module;
    WindowBoxes m_boxes{*this};
    WindowDialogs m_dialogs;
};
