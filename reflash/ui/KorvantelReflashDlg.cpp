/*
 * Drives the main dialog from choosing a device and image, through confirmation and the power
 * check, to a worker thread that reflashes and reports. Start is enabled only while
 * m_selectedDevice has a handle other than -1 and m_pNewImage is set, so changes to either go
 * through SetDevice or SetNewFwImage. Two atomics link the threads: m_workerRunning spans the
 * worker's life, and m_workerStopped tells it that suspend or session end cut the work short.
 * Attach must precede OnInitDialog, and the destructor waits for the worker.
 */
#include "reflash/ui/KorvantelReflashDlg.h"

#include "Lib/Trace.h"
#include "platform/InterruptGate.h"
#include "platform/Platform.h"
#include "platform/StopSignal.h"
#include "platform/TextConvert.h"
#include "platform/UserInterface.h"
#include "reflash/app/AppText.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/WaitCursor.h"
#include "reflash/ui/AdvancedDlg.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/DialogText.h"

using namespace dlg;

namespace {

// The lowest level at which a reflash may start: 3 passes, while 0, 1 and 2 are refused.
constexpr PowerStatus kLowestReflashLevel = 3;

}  // namespace

CKorvantelReflashDlg::CKorvantelReflashDlg(CKorvantelReflashApp& app, BOOL advancedMode,
                                           BOOL forceShutdown)
    : m_app(app), m_advancedMode(advancedMode), m_forceShutdown(forceShutdown) {}

CKorvantelReflashDlg::~CKorvantelReflashDlg() {
    JoinWorker();
}

void CKorvantelReflashDlg::Attach(MainDialogView& view, AdvancedDialogRunner& advanced) {
    m_pView = &view;
    m_pAdvanced = &advanced;
}

// A std::thread that is still joinable ends the program when it is destroyed or assigned over, so
// this runs before both. Joining also returns at once when no worker was ever started.
void CKorvantelReflashDlg::JoinWorker() {
    if (m_worker.joinable())
        m_worker.join();
}

BOOL CKorvantelReflashDlg::OnInitDialog() {
    const std::string about = LoadProgramString(IDS_ABOUTBOX);
    if (!about.empty())
        m_pView->AddAboutItem(about);
    struct Label {
        int control;
        UINT text;
    };
    for (const Label& l : {Label{IDC_DEVICE_LABEL, IDS_DEVICE},
                           Label{IDC_CURRENT_LABEL, IDS_CURRENT}, Label{IDC_NEW_LABEL, IDS_NEW},
                           Label{IDC_RELEASE_NOTES, IDS_RELEASE_NOTES}, Label{IDC_START, IDS_START},
                           Label{IDC_ADVANCED, IDS_ADVANCED}, Label{IDCANCEL_BUTTON, IDS_CANCEL}}) {
        m_pView->SetControlText(l.control, LoadAppString(l.text));
    }
    // Read before SetCurrentFwImage, which prefers this image's version over the device's own id.
    m_pCurrentImage = m_app.Catalogue().CurrentImage();
    SetCurrentFwImage();
    m_pView->SetProgress(0);
    m_pView->EnableControl(IDC_PROGRESS, false);
    if (!m_advancedMode)
        ChooseDeviceAutomatically();
    if (m_advancedMode)
        m_pView->PostAdvancedClick();
    UpdateStartButton();
    m_pView->EnableControl(IDC_RELEASE_NOTES, false);
    return TRUE;
}

// Takes the first device, in list order, that has a matching image, together with the first of its
// images. Devices without one are passed over, and a box tells the user when none qualifies.
void CKorvantelReflashDlg::ChooseDeviceAutomatically() {
    const std::vector<DeviceEntry> devices = m_app.GetDeviceList(FALSE);
    if (devices.empty()) {
        ShowBox(IDS_NO_DEVICES);
        return;
    }
    for (const DeviceEntry& entry : devices) {
        // A lone device with no board id is selected without looking for images. No new image is
        // set, so Start stays disabled until one is chosen in the advanced dialog.
        if (entry.boardId == 0 && devices.size() == 1) {
            SetDevice(entry);
            return;
        }
        const auto images = m_app.FilterFwImages(entry, FALSE, FALSE);
        if (!images.empty()) {
            SetDevice(entry);
            SetNewFwImage(images.front());
            return;
        }
    }
    ShowBox(IDS_NO_UPDATES);
}

void CKorvantelReflashDlg::SetDevice(const DeviceEntry& entry) {
    // Stored first, because both calls below read m_selectedDevice.
    m_selectedDevice = entry;
    m_pView->SetControlText(IDC_DEVICE_NAME, kortext::Utf16ToUtf8(entry.name));
    SetCurrentFwImage();
    UpdateStartButton();
}

// Three sources in order: the catalogue's current image, the id read from the device, then the
// unknown text. Without a current image, a listed device with varnelId 1234 shows "1234".
void CKorvantelReflashDlg::SetCurrentFwImage() {
    std::string text;
    if (m_pCurrentImage) {
        text = m_pCurrentImage->versionText;
    } else if (m_selectedDevice.handle != -1 && m_selectedDevice.varnelId != 0) {
        text = std::to_string(m_selectedDevice.varnelId);
    } else {
        text = LoadAppString(IDS_UNKNOWN);
    }
    m_pView->SetControlText(IDC_CURRENT_VERSION, text);
}

// A null image is allowed: it empties the version text and disables Start.
void CKorvantelReflashDlg::SetNewFwImage(ImageCatalogEntry* image) {
    m_pNewImage = image;
    m_pView->SetControlText(IDC_NEW_VERSION, image ? image->versionText : std::string());
    UpdateStartButton();
}

void CKorvantelReflashDlg::UpdateStartButton() {
    m_pView->EnableControl(IDC_START, m_selectedDevice.handle != -1 && m_pNewImage != nullptr);
}

void CKorvantelReflashDlg::EnableControls(BOOL on) {
    for (int id : {IDCANCEL_BUTTON, IDC_ADVANCED})
        m_pView->EnableControl(id, on != FALSE);
    // Start comes back only with a listed device and an image.
    if (on)
        UpdateStartButton();
    else
        m_pView->EnableControl(IDC_START, false);
    m_pView->EnableClose(on != FALSE);
}

void CKorvantelReflashDlg::ShowBox(UINT textId, UINT extraTextId) {
    std::string text = LoadAppString(textId);
    if (extraTextId)
        text += LoadAppString(extraTextId);
    ShowInfo(m_pView->Owner(), text, IDS_CAPTION);
}

// Warns below level 3 and returns the level either way, leaving the decision to the caller. Level
// 0 shows the AC text, 1 and 2 the low battery text.
PowerStatus CKorvantelReflashDlg::CheckPowerStatus() {
    const PowerStatus level = GetPowerStatus();
    if (level < kLowestReflashLevel) {
        AppMessageBox(m_pView->Owner(),
                      LoadAppString(level == 0 ? IDS_NO_AC_STATUS : IDS_BATTERY_LOW),
                      LoadAppString(IDS_POWER_CAPTION), platform::MB_OK | platform::MB_ICONWARNING);
    }
    return level;
}

void CKorvantelReflashDlg::OnBnClickedButtonStart() {
    const std::string deviceText = m_selectedDevice.boardId != 0
                                       ? std::to_string(m_selectedDevice.boardId)
                                       : "<" + LoadAppString(IDS_UNKNOWN) + ">";
    // The minutes quoted in the question: 2 with block access, 20 without.
    const int minutes = m_selectedDevice.blockAccess ? 2 : 20;
    const std::string question =
        FormatAppText(LoadAppString(IDS_CONFIRM).c_str(), deviceText.c_str(),
                      m_pNewImage ? m_pNewImage->versionText.c_str() : "", minutes);
    if (AppMessageBox(m_pView->Owner(), question, LoadAppString(IDS_CONFIRM_CAPTION),
                      platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        return;
    }
    if (CheckPowerStatus() < kLowestReflashLevel)
        return;
    m_pView->EnableControl(IDC_PROGRESS, true);
    m_pView->SetProgress(0);
    // Locks Start, Cancel, Advanced and closing before the worker exists, so no second run can be
    // started from the dialog meanwhile.
    EnableControls(FALSE);
    JoinWorker();  // a finished earlier worker
    // Set before the thread starts, so StopWorkerNow and CanClose see the run from its first
    // moment. Set afterwards, it could overwrite the false a quick worker had already stored.
    m_workerRunning = true;
    m_worker = std::thread([this] { ReflashThreadFunc(); });
}

DWORD CKorvantelReflashDlg::ReflashThreadFunc() {
    // The driver's component is used from the thread that made it: the worker
    // reflashes through a driver API device of its own.
    std::unique_ptr<CReflashDevice> remembered;
    if (m_app.DeviceIsDriverApi()) {
        std::unique_ptr<CReflashDevice> own = m_app.CreateDriverApiDevice(m_app.eraseFirst);
        if (own) {
            own->Connect();
            // ExchangeDevice hands back the device that was in use; it is kept here and put back
            // after the outcome is reported. If no own device could be made, remembered stays null
            // and nothing is swapped.
            remembered = m_app.ExchangeDevice(std::move(own));
        }
    }
    // A signal held while the flash is written ends the program only once the
    // outcome's box has been shown.
    const platform::DeferredInterrupts tellFirst(platform::DefaultPlatform().interrupts);
    KeepSystemAwake(TRUE);
    ShowBox(IDS_DONT_TOUCH);
    const LONG handle = m_selectedDevice.handle;
    const DWORD result =
        m_app.Reflash(&handle, m_pNewImage, &CKorvantelReflashDlg::ProgressCallback, this);
    // Tested before any control is touched or box shown, because the suspend and session handlers
    // do their own reporting.
    if (m_workerStopped) {
        // Ended by suspend or the end of the session: leave everything as it stands.
        m_workerRunning = false;
        return result;
    }
    KeepSystemAwake(FALSE);
    // Fetches the entry again, so the version shown and the Start state follow the device after
    // the reflash.
    SetDevice(m_app.SelectDeviceEntry(m_selectedDevice.handle));
    EnableControls(TRUE);
    ReportOutcome(result);
    if (remembered)
        m_app.ExchangeDevice(std::move(remembered));
    // Cleared last, so CanClose keeps refusing until the outcome's boxes have been answered.
    m_workerRunning = false;
    return result;
}

// The Cancel button is relabelled on each path: it reads OK after success and returns to Cancel
// after a failure, even if an earlier run had succeeded. Shutdown is tried only after success, and
// only when it was asked for.
void CKorvantelReflashDlg::ReportOutcome(DWORD result) {
    if (result == CKorvantelReflashApp::kDeviceNotSelected) {
        // Refused before anything was written: say why; there is no log to send.
        ShowInfo(m_pView->Owner(), LoadAppString(IDS_FAILED) + m_app.GetErrorMessage(result),
                 IDS_CAPTION);
        m_pView->SetControlText(IDCANCEL_BUTTON, LoadAppString(IDS_CANCEL));
        return;
    }
    if (result != 0) {
        ShowBox(IDS_FAILED, IDS_SEND_LOG);
        {
            WaitCursor wait;
            StartKorTPEnh(2);
        }
        m_pView->SetControlText(IDCANCEL_BUTTON, LoadAppString(IDS_CANCEL));
        return;
    }
    ShowBox(IDS_SUCCEEDED, IDS_REBOOT);
    m_pView->SetControlText(IDCANCEL_BUTTON, LoadAppString(IDS_OK));
    if (m_forceShutdown && !ForceShutdown())
        ShowBox(IDS_SHUTDOWN_FAILED);
}

// Static so it can be passed as a plain function; dialog is the this pointer that
// ReflashThreadFunc gave to Reflash.
void CKorvantelReflashDlg::ProgressCallback(int percent, void* dialog) {
    static_cast<CKorvantelReflashDlg*>(dialog)->m_pView->SetProgress(percent);
}

void CKorvantelReflashDlg::OnBnClickedButtonAdvanced() {
    CAdvancedDlg advanced(m_app);
    if (m_pAdvanced->RunAdvancedDialog(advanced) != IDOK_BUTTON)
        return;
    // The advanced dialog is a local object, so its choices are taken over before it goes out of
    // scope. The image may be null, which disables Start.
    SetDevice(advanced.SelectedDevice());
    SetNewFwImage(advanced.SelectedImage());
}

void CKorvantelReflashDlg::OnSysCommand(UINT command) {
    // The low four bits are masked off before comparing: 0x13 becomes 0x10 and still opens the
    // about box.
    if ((command & 0xFFF0) == IDM_ABOUTBOX)
        m_pView->ShowAbout();
}

void CKorvantelReflashDlg::StopWorkerNow() {
    if (!WorkerRunning())
        return;
    // The flag is raised before the signal, so a worker that returns because of the signal already
    // finds it set.
    m_workerStopped = true;
    platform::StopSignal::Raise();
}

LONG CKorvantelReflashDlg::OnEndSession(BOOL ending, DWORD flags) {
    TRACE_SCOPE(scope, TRACE_LOG, "OnEndSession");
    if (!ending)
        return 0;
    StopWorkerNow();
    // Tests the flag, not whether this call stopped the worker, since another thread may have
    // called StopWorkerNow earlier. m_stopReported is shared with OnPowerBroadcast, so one stop is
    // traced once.
    if (m_workerStopped && !m_stopReported) {
        m_stopReported = true;
        TRACE_MSG(scope, TRACE_ERROR,
                  (flags & ENDSESSION_LOGOFF) ? "Terminating reflash due to user logging off.\n"
                                              : "Terminating reflash due to system shutdown.\n");
    }
    return 0;
}

LONG CKorvantelReflashDlg::OnPowerBroadcast(UINT event, DWORD flags) {
    TRACE_SCOPE(scope, TRACE_DETAIL, "OnPowerBroadcast");
    // A suspend query is denied only if bit 0 of flags is set and an unstopped worker is running;
    // other queries are answered TRUE. The suspend event itself cannot be refused here, so it
    // stops the worker.
    if (event == PBT_APMQUERYSUSPEND && (flags & 1) && WorkerRunning() && !m_workerStopped) {
        return BROADCAST_QUERY_DENY;
    }
    if (event != PBT_APMSUSPEND)
        return TRUE;
    StopWorkerNow();
    if (m_workerStopped && !m_stopReported) {
        m_stopReported = true;
        TRACE_MSG(scope, TRACE_ERROR, "Terminating reflash due to system suspension.\n");
        ShowBox(IDS_SUSPENDED);
        // The reflash is gone; let the user leave the dialog.
        m_pView->EnableControl(IDCANCEL_BUTTON, true);
        m_pView->EnableClose(true);
    }
    return TRUE;
}

std::string CKorvantelReflashDlg::GetTitle() {
    return m_pView->GetTitle();
}

void CKorvantelReflashDlg::SetTitle(const std::string& title) {
    m_pView->SetTitle(title);
}
