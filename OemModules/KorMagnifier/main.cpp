// KorMagn: magnifies the screen round the pointer until the button is let go.
#include <cstdio>

#include "KorMagnifierApp.h"
#include "X11MagnifierWindow.h"
#include "platform/Platform.h"
#include "platform/posix/x11/X11Screen.h"

int main() {
    auto screen = platform::CreateX11Screen();
    auto window = CreateX11MagnifierWindow();
    if (!screen || !window) {
        std::fprintf(stderr, "KorMagn: no usable X display\n");
        return 1;
    }
    CKorMagnifierApp app(*platform::DefaultPlatform().process, *window, *screen);
    app.InitInstance();
    return app.ExitCode();
}
