#include "DialogMode.h"

#include "AppText.h"
#include "platform/UserInterface.h"

bool UnavailableDialogMode::Run(CKorvantelReflashApp& /*app*/, bool /*advancedMode*/,
                                bool /*forceShutdown*/) {
    AppMessageBox(nullptr,
                  "The Korvantel Reflash window needs a display.\n"
                  "Use the command line: /Q, or /I HID|SMB with an image file.",
                  LoadAppString(1100), platform::MB_OK | platform::MB_ICONERROR);
    return false;
}
