// The window side of the application: what runs when no command-line action
// was asked for, and the main window's title that the stress test writes to.
#pragma once

#include <string>

class CKorvantelReflashApp;

class MainWindow {
public:
    virtual ~MainWindow() = default;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& title) = 0;
};

class DialogMode {
public:
    virtual ~DialogMode() = default;
    // Shows the main dialog modally and returns when it is closed. False when
    // no window could be shown.
    virtual bool Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) = 0;
};

// Used where no window can be shown: says why and ends.
class UnavailableDialogMode : public DialogMode {
public:
    enum class Reason { NoDisplay, ConsoleChosen };
    explicit UnavailableDialogMode(Reason reason) : m_reason(reason) {}
    bool Run(CKorvantelReflashApp& app, bool advancedMode, bool forceShutdown) override;

private:
    Reason m_reason;
};
