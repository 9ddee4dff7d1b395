/*
 * Carries out the power, shutdown and tray application requests around a reflash through the
 * services of the default platform. Each call fetches its service anew, and a missing one yields
 * 0, FALSE or no action instead of an error. Reading the power state is kept apart from grading
 * it, so the grading depends only on the values passed in.
 */
#include "reflash/app/SystemControl.h"

#include "Lib/Trace.h"
#include "platform/Environment.h"
#include "platform/Platform.h"
#include "platform/Power.h"
#include "platform/SystemControl.h"
#include "platform/TextConvert.h"

LONG trayAppControl = 1;

namespace {

// Quoted, as the shell is given it.
constexpr const WCHAR* kTrayAppPath = u"\"%ProgramFiles%\\Korvantel\\KorTP\\KorTPEnh.exe\"";
// The expansion buffer holds this many wide characters with its terminator.
constexpr std::size_t kExpandedPathCapacity = 260;
constexpr const char* kTrayAppLogRequest = "-lrs";

}  // namespace

// The first match decides, so the order matters. Off mains, batteryFlag 1 with 3601 seconds gives
// 3, while 3600 seconds at 80 percent falls through to 4.
PowerStatus ClassifyPowerStatus(const platform::SystemPowerStatus& status) {
    if (status.acLineStatus == 1)
        return 5;
    if (status.batteryFlag == 1 && status.batteryLifeTime > 3600)
        return 3;
    // 49 gives 2 whatever the remaining time; 50 goes on to the next test.
    if (status.batteryLifePercent < 50)
        return 2;
    if (status.batteryFlag == 2 || status.batteryLifeTime < 360)
        return 1;
    return 4;
}

PowerStatus GetPowerStatus() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "GetPowerStatus");
    platform::Power* power = platform::DefaultPlatform().power;
    platform::SystemPowerStatus status;
    if (!power || !power->GetSystemPowerStatus(status))
        return 0;
    return ClassifyPowerStatus(status);
}

DWORD KeepSystemAwake(BOOL on) {
    platform::Power* power = platform::DefaultPlatform().power;
    if (!power)
        return 0;
    // ES_CONTINUOUS makes the request last until the next such call. Passed alone it drops the
    // earlier request, so both calls must come from the same thread.
    const std::uint32_t flags =
        on ? (platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED |
              platform::ES_DISPLAY_REQUIRED | platform::ES_AWAYMODE_REQUIRED)
           : platform::ES_CONTINUOUS;
    return power->SetThreadExecutionState(flags);
}

BOOL ForceShutdown() {
    platform::SystemControl* system = platform::DefaultPlatform().system;
    if (!system || !system->HasShutdownPrivilege())
        return FALSE;
    return system->PowerOff() ? TRUE : FALSE;
}

void StartKorTPEnh(LONG mode) {
    (void)mode;  // the log request is the only one the tray application is sent
    TRACE_SCOPE(scope, TRACE_ENTRY, "StartKorTPEnh");
    if (trayAppControl == 0)
        return;
    // Expanded before the length test because the limit applies to the final path: 259 characters
    // plus the terminator still fit, 260 start nothing.
    const std::u16string expanded = platform::ExpandEnvironmentReferences(kTrayAppPath);
    TRACE_MSG(scope, TRACE_LOG, "Get log file: \n%s", kortext::Utf16ToUtf8(kTrayAppPath).c_str());
    // A path cut to the buffer would start some other file: start nothing.
    if (expanded.size() + 1 > kExpandedPathCapacity)
        return;
    platform::SystemControl* system = platform::DefaultPlatform().system;
    if (system)
        system->ShellOpen(kortext::Utf16ToUtf8(expanded), kTrayAppLogRequest);
}
