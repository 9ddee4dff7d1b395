// KorMagn on Windows: magnifies the screen round the pointer until the button
// is let go. It takes no arguments.
#include <cstdio>

#include "OemModules/KorMagnifier/KorMagnifierApp.h"
#include "OemModules/KorMagnifier/Win32MagnifierWindow.h"
#include "platform/Platform.h"
#include "platform/win32/screen/Win32Screen.h"
// Last: it brings the system's macros.
#include "OemModules/KorMagnifier/WindowsHeaders.h"

int main() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    auto screen = platform::CreateWin32Screen();
    auto window = CreateWin32MagnifierWindow();
    CKorMagnifierApp app(*platform::DefaultPlatform().process, *window, *screen);
    app.InitInstance();
    return app.ExitCode();
}
