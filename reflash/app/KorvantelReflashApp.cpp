/*
 * Runs the program from the single-instance check to its exit status. InitInstance turns away a
 * run without a free lock, then Execute parses the arguments, opens the log, connects a transport,
 * checks the power and either finishes in command-line mode or hands over to the dialogs. The
 * steps share the current device and m_exitCode, which carries the outcome because InitInstance
 * returns FALSE on every path. The rest serves the image catalogue as its host, writes console
 * text and lets a caller swap the device in use.
 */
#include "reflash/app/KorvantelReflashApp.h"

#include <cstdio>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"
#include "platform/ConsoleText.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "platform/UserInterface.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/ExitStatus.h"
#include "reflash/app/LogFile.h"
#include "reflash/app/SystemControl.h"
#include "reflash/app/TransportFactory.h"

namespace {

constexpr UINT kCaptionPower = 1173;
constexpr UINT kCaptionError = 1212;
constexpr UINT kBatteryLow = 1175;
constexpr UINT kRunLockUnusable = 1321;
constexpr PowerStatus kLowestReflashLevel = 3;

}  // namespace

// The three services are held as references, so they must outlive this object. The catalogue gets
// this object as its host for strings, errors and resources.
CKorvantelReflashApp::CKorvantelReflashApp(TransportFactory& transports, ReflashOperations& engine,
                                           DialogMode& dialogs)
    : m_transports(transports), m_engine(engine), m_dialogs(dialogs), m_catalogue(*this) {}

CKorvantelReflashApp::~CKorvantelReflashApp() = default;

// Without a process service or a mutex the answer is Unusable, never Free. The caller owns the
// mutex, which is also filled in when another copy runs.
CKorvantelReflashApp::RunLock CKorvantelReflashApp::TakeRunLock(
    platform::Process* process, std::unique_ptr<platform::NamedMutex>& mutex) {
    if (!process)
        return RunLock::Unusable;
    bool otherCopyRuns = false;
    mutex = process->CreateNamedMutex(kMutexName, otherCopyRuns);
    if (!mutex)
        return RunLock::Unusable;
    return otherCopyRuns ? RunLock::OtherCopyRuns : RunLock::Free;
}

// A bool can only tell a free lock from a taken one; a caller that may meet an unusable lock needs
// the RunLock overload.
BOOL CKorvantelReflashApp::InitInstance(bool otherCopyRuns,
                                        const std::vector<std::string>& arguments) {
    return InitInstance(otherCopyRuns ? RunLock::OtherCopyRuns : RunLock::Free, arguments);
}

BOOL CKorvantelReflashApp::InitInstance(RunLock lock, const std::vector<std::string>& arguments) {
    // A second copy ends without a word and without touching the log.
    if (lock == RunLock::OtherCopyRuns) {
        m_exitCode = exitstatus::kOtherCopyRuns;
        return FALSE;
    }
    // A lock that cannot be used could hide a copy that is writing the same
    // touchpad: never take it for a free one. The log may be that copy's, so
    // it is left alone.
    if (lock == RunLock::Unusable) {
        ::ShowError(nullptr, LoadAppString(kRunLockUnusable), kCaptionError);
        m_exitCode = exitstatus::kRunLockUnusable;
        return FALSE;
    }
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::InitInstance");
    m_appName = kAppName;
    Execute(arguments);
    CLogFile::ReportLostLog();
    // An answer that never reached its reader is no success; a failure
    // already says more than the lost report would.
    const platform::UserInterface* ui = platform::DefaultPlatform().ui;
    if (m_exitCode == 0 && ui && ui->ReportLost())
        m_exitCode = exitstatus::kOutputLost;
    return FALSE;
}

void CKorvantelReflashApp::Execute(const std::vector<std::string>& arguments) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::Execute");
    if (!ParseCommandline(arguments))
        return;
    CLogFile::OpenLog();
    // An /I switch may already have made the device during parsing. Only the default made here
    // counts as a driver API device, and only when its creation succeeds.
    if (!device) {
        device = m_transports.CreateApiDevice(TRUE);
        m_deviceIsDriverApi = device != nullptr;
    }
    if (!ConnectTransport())
        return;
    device->IsDriverReflashCapable(FALSE);
    // Status 3 is the lowest that goes on; 2 stops here. The check comes before command-line mode,
    // so it holds for that mode and the dialogs alike.
    if (GetPowerStatus() < kLowestReflashLevel) {
        ::ShowInfo(nullptr, LoadAppString(kBatteryLow), kCaptionPower);
        m_exitCode = exitstatus::kBatteryLow;
        return;
    }
    // TRUE means that command-line mode has dealt with the run, so the device is released and no
    // dialog opens.
    if (RunCommandLineMode(ConsoleProgressCallback)) {
        device.reset();
        return;
    }
    CreateDeviceList(FALSE);
    m_catalogue.LoadBuiltInImages();
    m_catalogue.ScanImageFiles();
    // With no image to offer, the dialogs start in advanced mode even without /A.
    if (m_catalogue.Empty())
        advancedMode = TRUE;
    if (!m_dialogs.Run(*this, advancedMode, forceShutdown))
        m_exitCode = exitstatus::kNoWindow;
}

BOOL CKorvantelReflashApp::ConnectTransport() {
    // A device that could not be created is reported as code 2, through the same path as a failed
    // Connect.
    const DWORD code = device ? device->Connect() : 2;
    if (code == 0)
        return TRUE;
    ::ShowError(nullptr, GetErrorMessage(code), kCaptionError);
    // The failed device is dropped, and its code becomes the exit status unchanged: a Connect
    // result of 18 ends the program with 18.
    device.reset();
    m_exitCode = static_cast<int>(code);
    return FALSE;
}

ImageCatalogEntry* CKorvantelReflashApp::AddFwImage(const std::string& path, BOOL userAdded,
                                                    OwnerWindow owner) {
    return m_catalogue.AddFwImage(path, userAdded, owner);
}

std::vector<ImageCatalogEntry*> CKorvantelReflashApp::FilterFwImages(const DeviceEntry& entry,
                                                                     BOOL includeCurrent,
                                                                     BOOL includeUserAdded) const {
    return m_catalogue.FilterFwImages(entry.boardId, includeCurrent, includeUserAdded);
}

std::string CKorvantelReflashApp::LoadString(UINT id) {
    return LoadAppString(id);
}

LANGID CKorvantelReflashApp::TextLanguage() {
    return CLocalizer::GetBestLanguageMatch();
}

// The leading :: in the body picks the free function; without it this method would call itself
// without end.
void CKorvantelReflashApp::ShowError(OwnerWindow owner, const std::string& text, UINT captionId) {
    ::ShowError(owner, text, captionId);
}

// A missing resource service, an unknown key and a failed load all give nullopt. On success the
// caller gets its own copy of the bytes.
std::optional<std::vector<BYTE>> CKorvantelReflashApp::LoadRawResource(WORD type, WORD id) {
    platform::Resources* resources = platform::DefaultPlatform().resources;
    const auto key = resources ? resources->FindForUser(type, id) : std::nullopt;
    const auto bytes = key ? resources->Load(*key) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return std::vector<BYTE>(bytes->begin(), bytes->end());
}

void CKorvantelReflashApp::AttachToParentConsole() {
    platform::Process* process = platform::DefaultPlatform().process;
    m_consoleAttached = process && process->AttachParentConsole();
}

void CKorvantelReflashApp::WriteConsole(const std::string& text) {
    // Unattached text is dropped even when a writer is set, so a writer sees nothing before
    // AttachToParentConsole succeeds or after DetachConsole.
    if (!m_consoleAttached)
        return;
    if (m_consoleWriter) {
        m_consoleWriter(text);
        return;
    }
    platform::ConsoleText::Write(stdout, text);
}

std::unique_ptr<CReflashDevice> CKorvantelReflashApp::CreateDriverApiDevice(BOOL eraseBeforeWrite) {
    return m_transports.CreateApiDevice(eraseBeforeWrite);
}

// The caller receives the device that was in place and owns it; passing it back in a second call
// restores the first state. m_deviceIsDriverApi is not changed by the exchange.
std::unique_ptr<CReflashDevice> CKorvantelReflashApp::ExchangeDevice(
    std::unique_ptr<CReflashDevice> other) {
    device.swap(other);
    return other;
}
