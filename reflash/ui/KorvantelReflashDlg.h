// The main dialog's behaviour: the automatic choice of device and image, Start
// with its confirmation and power check, the reflash worker, and the answers to
// suspend and the end of the session. The window itself is a MainDialogView.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "reflash/app/DeviceEntry.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/SystemControl.h"
#include "reflash/image/ImageCatalog.h"
#include "reflash/ui/MainDialogView.h"

class CKorvantelReflashApp;
class CAdvancedDlg;

// Opens the advanced dialog modally over the main one; returns 1 (OK) or 2.
class AdvancedDialogRunner {
public:
    virtual ~AdvancedDialogRunner() = default;
    virtual int RunAdvancedDialog(CAdvancedDlg& dialog) = 0;
};

class CKorvantelReflashDlg : public MainWindow {
public:
    // Power broadcast events and answers, numbered as the system numbers them.
    static constexpr UINT PBT_APMQUERYSUSPEND = 0;
    static constexpr UINT PBT_APMSUSPEND = 4;
    static constexpr LONG BROADCAST_QUERY_DENY = 0x424D5144;
    static constexpr DWORD ENDSESSION_LOGOFF = 0x80000000;

    CKorvantelReflashDlg(CKorvantelReflashApp& app, BOOL advancedMode, BOOL forceShutdown);
    ~CKorvantelReflashDlg() override;
    CKorvantelReflashDlg(const CKorvantelReflashDlg&) = delete;
    CKorvantelReflashDlg& operator=(const CKorvantelReflashDlg&) = delete;

    // Binds the window and the advanced dialog's runner; before OnInitDialog.
    void Attach(MainDialogView& view, AdvancedDialogRunner& advanced);

    BOOL OnInitDialog();
    void SetDevice(const DeviceEntry& entry);
    void SetCurrentFwImage();
    void SetNewFwImage(ImageCatalogEntry* image);
    void OnBnClickedButtonStart();
    void OnBnClickedButtonAdvanced();
    void OnBnClickedButtonReleaseNotes() {}
    void OnSysCommand(UINT command);
    PowerStatus CheckPowerStatus();
    // The window may close only while no reflash runs (Cancel is the only way out).
    bool CanClose() const { return !WorkerRunning() || m_workerStopped; }

    // Session and power messages; the return values are the window's answers.
    LONG OnEndSession(BOOL ending, DWORD flags);
    LONG OnPowerBroadcast(UINT event, DWORD flags);
    // The urgent part of a suspend or the end of the session, from any thread:
    // the worker is stopped before the window's own thread gets to the message.
    void StopWorkerNow();

    static void ProgressCallback(int percent, void* dialog);

    // MainWindow, for the stress test's run counter in the title.
    std::string GetTitle() override;
    void SetTitle(const std::string& title) override;

    // Read by tests and the window.
    const DeviceEntry& SelectedDevice() const { return m_selectedDevice; }
    ImageCatalogEntry* NewImage() const { return m_pNewImage; }
    bool WorkerRunning() const { return m_workerRunning.load(); }
    // Waits until a worker has finished; for tests and the window's teardown.
    void JoinWorker();

private:
    void UpdateStartButton();
    void EnableControls(BOOL on);
    void ChooseDeviceAutomatically();
    DWORD ReflashThreadFunc();
    void ReportOutcome(DWORD result);
    void ShowBox(UINT textId, UINT extraTextId = 0);

    CKorvantelReflashApp& m_app;
    MainDialogView* m_pView = nullptr;
    AdvancedDialogRunner* m_pAdvanced = nullptr;
    BOOL m_advancedMode;
    BOOL m_forceShutdown;
    DeviceEntry m_selectedDevice;
    ImageCatalogEntry* m_pCurrentImage = nullptr;
    ImageCatalogEntry* m_pNewImage = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
    // Set when suspend or the end of the session ended the worker, and once that is traced.
    std::atomic<bool> m_workerStopped{false};
    bool m_stopReported = false;
};
