// Lays a template's dialog out for the DPI of the monitor it is on, as the
// system would have made it there: the template's font at that DPI, dialog
// units from that font, and the dialog's size and every control's place from
// the template. The system scales a dialog only for the DPI it started with
// (and newer systems their own way, which knows nothing of fitted texts), so
// the dialog does it itself when it starts elsewhere and when it moves to a
// monitor of another DPI (WM_DPICHANGED).
#pragma once

#include <optional>

#include "reflash/ui/win32/DialogTemplate.h"

#include <windows.h>

namespace korwin {

class DpiLayout {
public:
    DpiLayout() = default;
    ~DpiLayout();
    DpiLayout(const DpiLayout&) = delete;
    DpiLayout& operator=(const DpiLayout&) = delete;

    // The template the dialog is made from; without one nothing is laid out.
    void SetTemplate(std::optional<DialogTemplate> dialogTemplate);

    // At WM_INITDIALOG: lays the dialog out for its monitor's DPI unless the
    // system already made it so; true when it did.
    bool Init(HWND dialog);
    // At WM_DPICHANGED: lays the dialog out for `dpi` at the place the system
    // suggests; true when it did.
    bool Change(HWND dialog, UINT dpi, const RECT& suggested);

    // The DPI of the monitor the window is on: the system's answer where it
    // has one (Windows 10 1607 on), else its device context's.
    static UINT DpiOf(HWND window);

private:
    struct BaseUnits {
        int x = 0;
        int y = 0;
    };

    bool LayOut(HWND dialog, UINT dpi, POINT topLeft);
    HFONT FontFor(HWND dialog, UINT dpi) const;
    static BaseUnits UnitsOf(HFONT font);
    static RECT FrameFor(HWND dialog, int clientWidth, int clientHeight, UINT dpi);

    std::optional<DialogTemplate> m_template;
    HFONT m_font = nullptr;  // ours, set into the controls
};

}  // namespace korwin
