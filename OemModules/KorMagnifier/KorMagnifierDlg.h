// The magnifier's dialog: a small window at the pointer that grabs the mouse,
// feeds the pointer to the lens engine and ends the program when let go.
#pragma once

#include "Lib/KorTypes.h"
#include "OemModules/KorMagnifier/Magnifier.h"
#include "OemModules/KorMagnifier/MagnifierWindow.h"

// Holds the lens engine together with the settings and the active flag that decide when it runs.
// The window delivers its messages to the public handlers, which go through the private start and
// stop pair. The window and screen are kept by reference and must outlive the dialog.
class CKorMagnifierDlg : public MagnifierWindowEvents {
public:
    static constexpr UINT kStartTimerId = 1024;
    static constexpr UINT kStartDelayMs = 300;
    static constexpr int kWindowSize = 50;

    CKorMagnifierDlg(MagnifierWindow& window, platform::Screen& screen);

    BOOL OnInitDialog() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnActivate(UINT state) override;
    void OnShowWindow(BOOL show) override;
    void OnTimer(UINT id) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnEraseBkgnd() override { return TRUE; }
    void OnCancel() override;
    void OnCaptureLost() override;

    CMagnifier& Magnifier() { return m_magnifier; }
    BOOL IsActive() const { return m_bActive; }
    int ZoomSetting() const { return m_nZoom; }
    int WidthSetting() const { return m_nWidth; }
    int HeightSetting() const { return m_nHeight; }

private:
    void ReadSettings();
    void StartMagnifying();
    void StopMagnifying();

    MagnifierWindow& m_window;
    // Set by StartMagnifying and cleared by StopMagnifying; moves and wheel steps leave the lens
    // alone while it is 0.
    BOOL m_bActive = 0;
    int m_nZoom = 2;
    int m_nWidth = 200;
    int m_nHeight = 100;
    CMagnifier m_magnifier;
    // Client position of the last move, recorded while idle too; a repeated position causes no
    // repaint.
    CPoint m_ptLast;
};
