// What the Windows dialogs tell their presenters. The windows include the
// system's headers, whose type names clash with the portable code's, so they
// reach the presenters only through these plain interfaces.
#pragma once

#include <functional>

class AdvancedDialogView;
class AboutDialogView;

namespace korwin {

class MainDialogEvents {
public:
    virtual ~MainDialogEvents() = default;
    virtual void InitDialog() = 0;
    virtual void ClickStart() = 0;
    virtual void ClickAdvanced() = 0;
    virtual void ClickReleaseNotes() = 0;
    virtual void SystemCommand(unsigned int command) = 0;
    // The window may close only while no reflash runs.
    virtual bool CanClose() = 0;
    virtual bool WorkerRunning() = 0;
    // The urgent part of a suspend or the end of the session: the worker stops.
    virtual void StopWorkerNow() = 0;
    virtual void SuspendNotice() = 0;
    virtual void EndSession(bool logOff) = 0;
};

class AdvancedDialogEvents {
public:
    virtual ~AdvancedDialogEvents() = default;
    // Binds the window to its presenter and fills it.
    virtual void InitDialog(AdvancedDialogView& view) = 0;
    virtual void SelchangeDeviceList() = 0;
    virtual void SelchangeFwFilesList() = 0;
    virtual void ClickBrowse() = 0;
    virtual void ClickRefresh() = 0;
    virtual void ClickOk() = 0;
    virtual void ClickCancel() = 0;
};

}  // namespace korwin
