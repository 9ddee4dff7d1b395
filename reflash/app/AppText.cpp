#include "AppText.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "platform/Platform.h"
#include "platform/UserInterface.h"

namespace {

// The English texts the application shows.
const std::map<UINT, const char*>& EnglishStrings() {
    static const std::map<UINT, const char*> strings = {
        {1100, "Korvantel Reflash"},
        {1150, "Reflash failed."},
        {1151,
         "A Korvantel pointing device driver is required for reflashing.\nPlease install a "
         "Korvantel driver version %s or newer."},
        {1152, "Cannot connect to the Korvantel driver."},
        {1153,
         "This driver version does not support RMI firmware reflash.\nPlease install a "
         "Korvantel driver version %s or newer."},
        {1154, "No supported devices found."},
        {1155, "The selected pointing device does not support reflash."},
        {1156, "Error in verifying image."},
        {1157, "No SMB driver or reflashable device found."},
        {1160, "Image File"},
        {1161, "Error opening image file:\n   %s\n%s"},
        {1162, "Error: Image file does not have a valid header."},
        {1163, "Error: Checksum verification failed."},
        {1164, "Error: Version 0 image format not supported."},
        {1173, "Korvantel Reflash Power Settings"},
        {1175, "Battery life is low.\nPlease plugin AC power to reflash."},
        {1179, "Korvantel Reflash Confirmation"},
        {1182,
         "Device %s will be reflashed with %s.\nReflashing this device will take approximately "
         "%d minutes.\nThis operation cannot be interrupted.\n\nPlease do not log out, switch "
         "user, suspend, or power\ndown the system during the reflash.\n\nProceed with "
         "reflashing?"},
        {1200, "Reflash succeeded."},
        {1201, "Reflash failed.\n"},
        {1207, "Version %s - %s"},
        {1208, "Korvantel TouchPad Reflash Application"},
        {1209, "ERROR: Invalid argument: %s"},
        {1210,
         "Usage: %s [options] [image file]\n  [options]\n    /A          Open in advanced "
         "mode.\n    /F           Force shut system down.\n    /S           Silent mode.\n    /N "
         "         Do not erase firmware image before reflash.\n    /L           Output "
         "diagnostic information.\n    /I            Interface type: HID or SMB.\n    /Q      "
         "    Query device information, right now only support varnel ID.\n    /P         "
         "Specified Varnel ID:VR1234567.\n    /T         Specified Board ID:BD4417.\n    /H    "
         "     This help message.\n\n  [image file]\n  Optional path to image file to "
         "reflash.\n"},
        {1211, "Korvantel Reflash Usage"},
        {1212, "Korvantel Reflash Error"},
        {1213, "Unknown"},
        {1214, "None"},
        {1215, "Current firmware image:"},
        {1216, "New firmware image(s):"},
        {1217, "%s,   Board ID: %s,   Version: %s"},
        {1218, "Please reboot the system for the device to work properly."},
        {1219, "/I requires interface argument."},
        {1220, "/I unsupported interface: %s."},
        {1300, "No Supported TP.\r\nCurrent Board ID:%d, Expect Board ID:%d."},
        {1301, "FW no need to update.\r\nCurrent Varnel ID:%d, New Varnel ID:%d."},
        {1302, "Auto Shutdown Fail!\r\nPlease shut down system with shift Key."},
    };
    return strings;
}

void ShowBox(OwnerWindow context, const std::string& text, UINT captionId, UINT icon) {
    AppMessageBox(context, text, LoadAppString(captionId), platform::MB_OK | icon);
}

}  // namespace

std::string LoadAppString(UINT id) {
    const auto& strings = EnglishStrings();
    const auto found = strings.find(id);
    return found == strings.end() ? std::string() : std::string(found->second);
}

std::string FormatAppText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

int AppMessageBox(OwnerWindow /*owner*/, std::string_view text, std::string_view caption,
                  UINT type) {
    platform::UserInterface* ui = platform::DefaultPlatform().ui;
    return ui ? ui->MessageBox(text, caption, type) : platform::IDCANCEL;
}

void ShowInfo(OwnerWindow context, const std::string& text, UINT captionId) {
    ShowBox(context, text, captionId, platform::MB_ICONINFORMATION);
}

void ShowError(OwnerWindow context, const std::string& text, UINT captionId) {
    ShowBox(context, text, captionId, platform::MB_ICONERROR);
}
