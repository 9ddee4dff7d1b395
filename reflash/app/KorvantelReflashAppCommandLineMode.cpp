// The command-line actions: the firmware ID query and the reflash of the image
// file named on the command line, with its target check and confirmation.
#include "Lib/Trace.h"
#include "platform/InterruptGate.h"
#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "reflash/app/ExitStatus.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/ReflashOperations.h"
#include "reflash/app/SystemControl.h"
#include "reflash/app/TransportFactory.h"

namespace {

// Text numbers: the captions go to the message boxes as numbers, while the message texts are
// loaded through LoadAppString.
constexpr UINT kCaptionReflash = 1100;
constexpr UINT kCaptionConfirmation = 1179;
constexpr UINT kCaptionFailed = 1201;
constexpr UINT kCaptionError = 1212;
// The same text GetErrorMessage gives for result code 17.
constexpr UINT kCannotConnectDriver = 1152;
constexpr UINT kConfirmation = 1182;
constexpr UINT kSucceeded = 1200;
constexpr UINT kRebootRequired = 1218;
// This text, kConfirmation and kNoNeedToUpdate are format strings, so their placeholders must
// match the arguments passed where each is used.
constexpr UINT kWrongBoard = 1300;
constexpr UINT kNoNeedToUpdate = 1301;
constexpr UINT kShutdownFailed = 1302;

}  // namespace

// The return value says whether the command line asked for an action, not whether it worked: FALSE
// comes back only when neither a query nor a reflash was requested. The outcome is left in
// m_exitCode. A query wins when both are set.
BOOL CKorvantelReflashApp::RunCommandLineMode(ReflashProgressCallback callback) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::RunCommandLineMode");
    if (queryOnly)
        return QueryFirmwareId();
    if (!reflashNow)
        return FALSE;
    // Tested before the target check and the question, so nobody is asked to confirm a write that
    // cannot happen.
    if (!m_reflashRefusal.empty()) {
        ReportCommandLineResult(exitstatus::kFlashNotWritable);
        return TRUE;
    }
    // A boardId of 0 skips the whole target check, including the varnelId comparison inside
    // CheckTarget.
    if (boardId != 0 && !CheckTargetOnCommandLine())
        return TRUE;
    // A silent run gets no question, no console and no progress callback, but its result is still
    // reported below.
    if (!silent) {
        if (!ConfirmReflash())
            return TRUE;
        AttachToParentConsole();
        device->SetProgressCallback(callback, this);
    }
    // A signal held while the flash is written ends the program only once the
    // outcome has been told.
    const platform::DeferredInterrupts tellFirst(platform::DefaultPlatform().interrupts);
    // Every early return lies above this line, so the matching KeepSystemAwake(FALSE) is reached
    // after success and failure alike.
    KeepSystemAwake(TRUE);
    ReflashRequest request;
    request.imagePath = m_commandLinePath;
    DWORD newFirmwareId = 0;
    const DWORD result = m_engine.Reflash(*device, request, newFirmwareId);
    KeepSystemAwake(FALSE);
    // The callback context is this object, so the device must not keep it beyond the run.
    device->SetProgressCallback(nullptr, nullptr);
    ReportCommandLineResult(result);
    return TRUE;
}

BOOL CKorvantelReflashApp::CheckTargetOnCommandLine() {
    if (device->GetBoardID() != 0)
        return CheckTarget(*device);
    // The transport cannot read the board ID (SMBus): ask the driver instead.
    std::unique_ptr<CReflashDevice> checker = m_transports.CreateApiDevice(TRUE);
    // With no driver device to ask, code 2 stands in, so the user sees the same message as for a
    // connect that returned 2. The checker serves only this check; the reflash itself still goes
    // through device.
    const DWORD code = checker ? checker->Connect() : 2;
    if (code != 0) {
        ::ShowError(nullptr, GetErrorMessage(code), kCaptionError);
        m_exitCode = static_cast<int>(code);
        return FALSE;
    }
    checker->IsDriverReflashCapable(FALSE);
    return CheckTarget(*checker);
}

BOOL CKorvantelReflashApp::ConfirmReflash() {
    // commandLineImage is dereferenced here, so it must be set before a reflash that is not
    // silent.
    const std::string text =
        FormatAppText(LoadAppString(kConfirmation).c_str(), commandLineImage->boardIdText.c_str(),
                      commandLineImage->versionText.c_str(), device->BlockAccess() ? 2 : 20);
    const int answer = AppMessageBox(nullptr, text, LoadAppString(kCaptionConfirmation),
                                     platform::MB_YESNO | platform::MB_ICONQUESTION);
    // Only an explicit yes continues; another answer ends the run with kDeclined.
    if (answer == platform::IDYES)
        return TRUE;
    m_exitCode = exitstatus::kDeclined;
    return FALSE;
}

// Needs a result of 0 for success. For example, 15 becomes exit status 15 with an error box, and
// the forced shutdown is not tried.
void CKorvantelReflashApp::ReportCommandLineResult(DWORD result) {
    m_exitCode = static_cast<int>(result);
    if (result != 0) {
        ::ShowError(nullptr, GetErrorMessage(result), kCaptionFailed);
        return;
    }
    std::string text = LoadAppString(kSucceeded);
    if (device->IsRebootRequired())
        text += LoadAppString(kRebootRequired);
    ::ShowInfo(nullptr, text, kCaptionReflash);
    // A refused shutdown is only shown: the flash was written, so m_exitCode stays 0.
    if (forceShutdown && !ForceShutdown())
        ::ShowInfo(nullptr, LoadAppString(kShutdownFailed), kCaptionReflash);
}

// Returns TRUE on failure too, since the caller passes it on as "the command line was handled";
// the failure itself is in m_exitCode.
BOOL CKorvantelReflashApp::QueryFirmwareId() {
    DWORD firmwareId = 0;
    const LONG code = m_engine.QueryInfo(*device, firmwareId);
    m_exitCode = static_cast<int>(code);
    if (code != 0) {
        ::ShowError(nullptr, GetErrorMessage(static_cast<DWORD>(code)), kCaptionFailed);
        return TRUE;
    }
    ::ShowInfo(nullptr, FormatAppText("Current FW ID:  %ld\n", static_cast<long>(firmwareId)),
               kCaptionReflash);
    return TRUE;
}

// Accepts the target when the board IDs are equal and the device's varnelId is lower than the
// requested one. A refusal sets m_exitCode and shows its own message, so callers only have to
// stop.
BOOL CKorvantelReflashApp::CheckTarget(CReflashDevice& target) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::CheckTarget");
    const DWORD deviceBoardId = target.GetBoardID();
    if (deviceBoardId != boardId) {
        RefreshDriverDevices();
        ::ShowError(nullptr,
                    FormatAppText(LoadAppString(kWrongBoard).c_str(),
                                  static_cast<int>(deviceBoardId), static_cast<int>(boardId)),
                    kCaptionError);
        m_exitCode = exitstatus::kWrongBoard;
        return FALSE;
    }
    // Zero means there is no version to compare, and the matching board alone is enough.
    if (varnelId == 0)
        return TRUE;
    DWORD deviceVarnelId = 0;
    target.GetVarnelID(&deviceVarnelId);
    // Strictly lower: with varnelId 2500, a device at 2499 is reflashed, while one at 2500 or 2501
    // ends with kAlreadyCurrent.
    if (deviceVarnelId < varnelId)
        return TRUE;
    RefreshDriverDevices();
    ::ShowError(nullptr,
                FormatAppText(LoadAppString(kNoNeedToUpdate).c_str(),
                              static_cast<int>(deviceVarnelId), static_cast<int>(varnelId)),
                kCaptionError);
    m_exitCode = exitstatus::kAlreadyCurrent;
    return FALSE;
}

// A failure here is shown but leaves m_exitCode alone, so the reason for the refusal remains the
// exit status.
void CKorvantelReflashApp::RefreshDriverDevices() {
    if (m_transports.RefreshDriverDevices() != 0)
        ::ShowError(nullptr, LoadAppString(kCannotConnectDriver), kCaptionFailed);
}

// The context must be the application object given to SetProgressCallback; null is ignored.
void ConsoleProgressCallback(int percent, void* context) {
    auto* app = static_cast<CKorvantelReflashApp*>(context);
    if (!app)
        return;
    app->WriteConsole(FormatAppText("\nReflashing %d %%\r", percent));
    // Detaches at 99 already, after that line has been written, and again if a later call reports
    // 100.
    if (percent >= 99)
        app->DetachConsole();
}
