// The magnifier's window as its dialog sees it: the window services it calls,
// and the messages the window delivers. The X11 backend and the tests' scripted
// window both speak this.
#pragma once

#include "Lib/KorTypes.h"
#include "OemModules/KorMagnifier/Magnifier.h"

enum : UINT {
    MK_LBUTTON = 0x0001,
    MK_CONTROL = 0x0008,
    MOUSEEVENTF_LEFTDOWN = 0x0002,
    MOUSEEVENTF_ABSOLUTE = 0x8000,
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    WHEEL_DELTA = 120,
};

// The messages of the dialog's message map, delivered by the window's loop.
class MagnifierWindowEvents {
public:
    virtual ~MagnifierWindowEvents() = default;
    virtual BOOL OnInitDialog() = 0;
    virtual void OnLButtonDown(UINT flags, CPoint point) = 0;
    virtual void OnLButtonUp(UINT flags, CPoint point) = 0;
    virtual void OnMouseMove(UINT flags, CPoint point) = 0;
    virtual void OnActivate(UINT state) = 0;
    virtual void OnShowWindow(BOOL show) = 0;
    virtual void OnTimer(UINT id) = 0;
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point) = 0;
    virtual BOOL OnEraseBkgnd() = 0;
    virtual void OnCancel() = 0;
    // Another window took the mouse capture away while it was held.
    virtual void OnCaptureLost() = 0;
};

class MagnifierWindow {
public:
    virtual ~MagnifierWindow() = default;

    // Shows the window, delivers its messages to `events` until the quit
    // message or the end of the dialog, and returns the quit code (0 otherwise).
    virtual int DoModal(MagnifierWindowEvents& events) = 0;
    virtual void EndDialog(int result) = 0;
    virtual void PostQuitMessage(int code) = 0;

    virtual CPoint GetCursorPos() = 0;
    virtual CRect GetWindowRect() = 0;
    virtual void MoveWindow(const CRect& rect, BOOL repaint) = 0;
    virtual CPoint ClientToScreen(CPoint point) = 0;
    virtual void SetTimer(UINT id, UINT milliseconds) = 0;
    virtual void KillTimer(UINT id) = 0;
    // Injected mouse input at screen coordinates, as the pointing device would give it.
    virtual void InjectMouseInput(UINT flags, LONG x, LONG y) = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    // One step of the cursor's display count; returns the new count.
    virtual int ShowCursor(BOOL show) = 0;
};
