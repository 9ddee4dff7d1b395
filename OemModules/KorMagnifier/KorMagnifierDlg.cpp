/*
 * Turns window messages into calls on the lens engine. The show message arms a timer whose handler
 * injects a button press at the window's centre; a press reads the settings and starts the lens,
 * pointer moves then shift it, and Ctrl with the wheel restarts it at another zoom. Release,
 * cancel, lost activation or lost capture stop the lens first and then post the quit message.
 */
#include "OemModules/KorMagnifier/KorMagnifierDlg.h"

#include "Lib/RegistryEx.h"

namespace {

const WCHAR kSettingsKey[] = u"Software\\Korvantel\\KorTPEnh\\Magnifier";
constexpr int kMinZoom = 2;
constexpr int kMaxZoom = 16;

}  // namespace

CKorMagnifierDlg::CKorMagnifierDlg(MagnifierWindow& window, platform::Screen& screen)
    : m_window(window),
      m_magnifier(screen, [&window](int code) { window.PostQuitMessage(code); }) {}

BOOL CKorMagnifierDlg::OnInitDialog() {
    const CPoint pointer = m_window.GetCursorPos();
    const int half = kWindowSize / 2;
    // Centres the window on the pointer, so the press OnTimer injects lands at the same spot: a
    // pointer at x 100 gives 75 to 125, whose middle is 100 again.
    m_window.MoveWindow({pointer.x - half, pointer.y - half, pointer.x - half + kWindowSize,
                         pointer.y - half + kWindowSize},
                        FALSE);
    return TRUE;
}

void CKorMagnifierDlg::OnLButtonDown(UINT /*flags*/, CPoint /*point*/) {
    ReadSettings();
    StartMagnifying();
}

void CKorMagnifierDlg::OnLButtonUp(UINT /*flags*/, CPoint /*point*/) {
    StopMagnifying();
    m_window.PostQuitMessage(0);
}

void CKorMagnifierDlg::OnMouseMove(UINT /*flags*/, CPoint point) {
    if (m_bActive && !(point == m_ptLast))
        m_magnifier.Update(m_window.ClientToScreen(point));
    m_ptLast = point;
}

void CKorMagnifierDlg::OnActivate(UINT state) {
    if (state == WA_INACTIVE) {
        StopMagnifying();
        m_window.PostQuitMessage(0);
    }
}

void CKorMagnifierDlg::OnShowWindow(BOOL show) {
    if (show && !m_bActive)
        m_window.SetTimer(kStartTimerId, kStartDelayMs);
}

void CKorMagnifierDlg::OnTimer(UINT id) {
    // Makes the timer fire once; a further tick would inject another press.
    m_window.KillTimer(id);
    const CRect rect = m_window.GetWindowRect();
    // A press only: the user's own release ends the magnifier.
    m_window.InjectMouseInput(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN,
                              (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

BOOL CKorMagnifierDlg::OnMouseWheel(UINT flags, short delta, CPoint /*point*/) {
    if ((flags & MK_CONTROL) && m_bActive) {
        int zoom = m_nZoom;
        // Only the limits themselves stop a step; a zoom read from outside them keeps going.
        if (delta < 0) {
            if (zoom != kMinZoom)
                --zoom;
        } else if (zoom != kMaxZoom) {
            ++zoom;
        }
        if (zoom != m_nZoom) {
            m_nZoom = zoom;
            StartMagnifying();
        }
    }
    return TRUE;
}

void CKorMagnifierDlg::OnCancel() {
    StopMagnifying();
    m_window.PostQuitMessage(0);
    m_window.EndDialog(0);
}

// Without the capture the lens would stop following the pointer and stay on
// the screen: the magnifier ends as when it loses the activation.
void CKorMagnifierDlg::OnCaptureLost() {
    if (!m_bActive)
        return;
    StopMagnifying();
    m_window.PostQuitMessage(0);
}

void CKorMagnifierDlg::ReadSettings() {
    CRegistryEx key(HKEY_CURRENT_USER, kSettingsKey, FALSE);
    const struct {
        const WCHAR* name;
        int& member;
    } settings[] = {{u"Width", m_nWidth}, {u"Height", m_nHeight}, {u"Zoom", m_nZoom}};
    for (const auto& setting : settings) {
        // The member's present value is both the starting value and the fallback handed to the
        // query.
        const DWORD fallback = static_cast<DWORD>(setting.member);
        DWORD value = fallback;
        key.QueryDWORD(setting.name, &value, &fallback);
        setting.member = static_cast<int>(value);
    }
    key.Close();
}

void CKorMagnifierDlg::StartMagnifying() {
    // Reset first puts back the screen under an earlier lens, which lets a zoom step call this
    // while active. Only the low 16 bits of the zoom are passed on, so 65538 would act as 2.
    m_magnifier.Reset(m_nWidth, m_nHeight, LOWORD(static_cast<DWORD>(m_nZoom)));
    m_bActive = 1;
    m_window.ShowCursor(FALSE);
    m_window.SetCapture();
    m_magnifier.Update(m_window.GetCursorPos());
}

void CKorMagnifierDlg::StopMagnifying() {
    // Cleared before the release, so an OnCaptureLost call caused by it returns at once and posts
    // no second quit.
    m_bActive = 0;
    m_window.ReleaseCapture();
    m_window.ShowCursor(TRUE);
    m_magnifier.Reset(0, 0, 1);
}
