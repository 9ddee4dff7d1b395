// The magnifier program: holds its named mutex and runs its dialog once.
#pragma once

#include "Lib/KorTypes.h"
#include "OemModules/KorMagnifier/MagnifierWindow.h"
#include "platform/Process.h"
#include "platform/Screen.h"

class CKorMagnifierApp {
public:
    static constexpr const char* kMutexName = "KoraMagnifyMutex";

    CKorMagnifierApp(platform::Process& process, MagnifierWindow& window, platform::Screen& screen);

    // Runs the dialog and returns FALSE: the program ends without a loop of its own.
    BOOL InitInstance();
    // The code of the quit message that ended the dialog.
    int ExitCode() const { return m_nExitCode; }

private:
    platform::Process& m_process;
    MagnifierWindow& m_window;
    platform::Screen& m_screen;
    int m_nExitCode = 0;
};
