#include "OemModules/KorMagnifier/KorMagnifierApp.h"

#include <memory>

#include "OemModules/KorMagnifier/KorMagnifierDlg.h"

CKorMagnifierApp::CKorMagnifierApp(platform::Process& process, MagnifierWindow& window,
                                   platform::Screen& screen)
    : m_process(process), m_window(window), m_screen(screen) {}

BOOL CKorMagnifierApp::InitInstance() {
    // Whether another magnifier holds the mutex is not asked: both run.
    bool alreadyExists = false;
    auto mutex = m_process.CreateNamedMutex(kMutexName, alreadyExists);
    if (!mutex)
        return FALSE;

    auto dialog = std::make_unique<CKorMagnifierDlg>(m_window, m_screen);
    m_nExitCode = m_window.DoModal(*dialog);

    mutex.reset();
    // Every way out has restored the screen already; this is the last guard.
    dialog->Magnifier().Reset(0, 0, 1);
    dialog.reset();
    return FALSE;
}
