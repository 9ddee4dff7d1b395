// A modal dialog from one of the program's DIALOGEX templates, with its dialog
// procedure routed to the object. Right-to-left languages get the template
// mirrored (WS_EX_LAYOUTRTL), so the controls' places, the title bar and the
// reading order all run from the right, as on a localized system. The dialog
// follows the DPI of the monitor it is on (DpiLayout).
#pragma once

#include <string>

#include "reflash/ui/win32/DpiLayout.h"

#include <windows.h>

namespace korwin {

class TemplateDialog {
public:
    TemplateDialog(int templateId, bool rightToLeft)
        : m_templateId(templateId), m_rightToLeft(rightToLeft) {}
    virtual ~TemplateDialog() = default;
    TemplateDialog(const TemplateDialog&) = delete;
    TemplateDialog& operator=(const TemplateDialog&) = delete;

    // Shows the dialog over `parent` (may be null) until it ends; its result,
    // or -1 when it could not be shown.
    INT_PTR RunModal(HWND parent);
    HWND Window() const { return m_window; }

protected:
    // The dialog procedure: true when the message was handled.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    void SetItemText(int id, const std::string& text);
    // The dialog's reply to the message being handled.
    void SetReply(LONG_PTR reply);
    // Places the dialog over its owner's centre (the screen's without one).
    void Centre();

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Lays the dialog out anew for the DPI of the monitor it moved to.
    void FollowDpi(UINT dpi, const RECT& suggested);

    int m_templateId;
    bool m_rightToLeft;
    HWND m_window = nullptr;
    void* m_previousBoxOwner = nullptr;
    DpiLayout m_layout;
};

}  // namespace korwin
