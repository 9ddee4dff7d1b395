// What the main dialog's presenter needs of its window. A view only draws; it
// holds no behaviour. Every call may come from the worker thread: the window
// implementation hands it to the main thread and waits, as the original
// system's window calls do.
#pragma once

#include <string>

class MainDialogView {
public:
    virtual ~MainDialogView() = default;

    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    // The Close command of the window menu (and the title bar's close button).
    virtual void EnableClose(bool enable) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void AddAboutItem(const std::string& text) = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Clicks Advanced once the dialog is shown.
    virtual void PostAdvancedClick() = 0;
    virtual void ShowAbout() = 0;
    // The owner handed to message boxes.
    virtual void* Owner() = 0;
};
