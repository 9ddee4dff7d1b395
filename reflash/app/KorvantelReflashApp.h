// The reflash program's application object: start-up, the command line, the
// device list, the image catalogue, the command-line mode and the reflash the
// main dialog's worker runs.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lib/KorTypes.h"
#include "Lib/StandardOptions.h"
#include "reflash/app/AppText.h"
#include "reflash/app/DeviceEntry.h"
#include "reflash/engine/ReflashDevice.h"
#include "reflash/image/ImageCatalog.h"

namespace platform {
class NamedMutex;
class Process;
}  // namespace platform

class DialogMode;
class MainWindow;
class ReflashOperations;
class TransportFactory;

class CKorvantelReflashApp : private ImageCatalogHost {
public:
    static constexpr const char* kMutexName = "Global\\{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}";
    static constexpr const char* kAppName = "KorvatnelReflash";
    static constexpr const char* kVersion = "17.0.8.2";
    static constexpr const char* kVersionDate = "08/13/13";

    CKorvantelReflashApp(TransportFactory& transports, ReflashOperations& engine,
                         DialogMode& dialogs);
    ~CKorvantelReflashApp() override;
    CKorvantelReflashApp(const CKorvantelReflashApp&) = delete;
    CKorvantelReflashApp& operator=(const CKorvantelReflashApp&) = delete;

    // --- Start-up and command line. ---------------------------------------

    // What the single-instance lock told at start-up.
    enum class RunLock {
        Free,           // no other copy runs: this one goes on
        OtherCopyRuns,  // ends at once without a word
        Unusable,       // cannot tell: refuses to start, with a message
    };

    // Takes the single-instance lock into `mutex`; one that cannot be used is
    // never taken for a free one.
    static RunLock TakeRunLock(platform::Process* process,
                               std::unique_ptr<platform::NamedMutex>& mutex);

    // The start-up sequence; a second copy (`otherCopyRuns`) ends at once.
    // Always false: the process ends when it returns.
    BOOL InitInstance(bool otherCopyRuns, const std::vector<std::string>& arguments);
    BOOL InitInstance(RunLock lock, const std::vector<std::string>& arguments);
    void Execute(const std::vector<std::string>& arguments);
    BOOL ParseCommandline(const std::vector<std::string>& tokens);
    BOOL ShowUsage(const std::string& errorText);
    // The usage text (string 1210) in the user's language, as the usage box shows it.
    static std::string UsageText(const std::string& appName = kAppName);
    // --help prints the usage text, --version the program's name and version,
    // both to `out`. The exit status: 0, or 1 when `out` could not be written.
    static int AnswerStandardOption(kor::StandardOption option, std::FILE* out);
    // The command line as one text, split at spaces only.
    static std::vector<std::string> SplitCommandLine(const std::string& commandLine);

    // The run's outcome as the process's exit status: 0 success, the Connect
    // or reflash code, 1 when the run was refused or declined.
    int ExitCode() const { return m_exitCode; }

    // --- Device list. ------------------------------------------------------

    void CreateDeviceList(BOOL refresh);
    const std::vector<DeviceEntry>& GetDeviceList(BOOL refresh);
    DeviceEntry SelectDeviceEntry(LONG handle) const;
    std::string GetErrorMessage(DWORD code) const;

    // --- Image catalogue. --------------------------------------------------

    ImageCatalogEntry* AddFwImage(const std::string& path, BOOL userAdded, OwnerWindow owner);
    std::vector<ImageCatalogEntry*> FilterFwImages(const DeviceEntry& entry, BOOL includeCurrent,
                                                   BOOL includeUserAdded) const;
    CImageCatalog& Catalogue() { return m_catalogue; }

    // --- Command-line mode and the dialog's reflash. ----------------------

    BOOL RunCommandLineMode(ReflashProgressCallback callback);
    BOOL QueryFirmwareId();
    BOOL CheckTarget(CReflashDevice& target);
    void RefreshDriverDevices();
    // The dialog's reflash. The chosen device that cannot be selected is
    // refused with kDeviceNotSelected before anything is written.
    DWORD Reflash(const LONG* handle, const ImageCatalogEntry* image,
                  ReflashProgressCallback callback, void* context);
    // "No supported devices found." (the code of Connect's empty device list).
    static constexpr DWORD kDeviceNotSelected = 18;

    // Why the touchpad's flash cannot keep what a reflash writes (in emulation,
    // a state file that cannot be written); empty when it can. Every reflash
    // is then refused before it starts, with status kFlashNotWritable; a query
    // still runs.
    void RefuseReflash(std::string why) { m_reflashRefusal = std::move(why); }

    // The main dialog announces its window for the stress test's title.
    void SetMainWindow(MainWindow* window) { m_mainWindow = window; }

    // The console of the parent process, for a reflash that is not silent.
    void AttachToParentConsole();
    void WriteConsole(const std::string& text);
    void DetachConsole() { m_consoleAttached = false; }
    bool ConsoleAttached() const { return m_consoleAttached; }
    // Where console text goes; standard output unless a test catches it.
    void SetConsoleWriter(std::function<void(const std::string&)> writer) {
        m_consoleWriter = std::move(writer);
    }

    // The transport that a switch or start-up made (none before).
    CReflashDevice* Device() const { return device.get(); }
    // The dialog's worker reflashes through a driver API device of its own
    // thread: these let it make one and put it in place for the reflash.
    bool DeviceIsDriverApi() const { return m_deviceIsDriverApi; }
    std::unique_ptr<CReflashDevice> CreateDriverApiDevice(BOOL eraseBeforeWrite);
    std::unique_ptr<CReflashDevice> ExchangeDevice(std::unique_ptr<CReflashDevice> other);
    CReflashDevice* SmbBusDevice() const { return smbBusDevice.get(); }
    // The image file as named on the command line.
    const std::string& CommandLinePath() const { return m_commandLinePath; }

    // --- Settings, as the command line leaves them. ------------------------

    BOOL advancedMode = FALSE;
    BOOL eraseFirst = TRUE;
    BOOL forceShutdown = FALSE;
    BOOL silent = FALSE;
    BOOL queryOnly = FALSE;
    BOOL reflashNow = FALSE;
    DWORD boardId = 0;
    DWORD varnelId = 0;
    DWORD stressCount = 0;
    ImageCatalogEntry* commandLineImage = nullptr;
    std::vector<DeviceEntry> deviceList;

private:
    // ImageCatalogHost
    std::string LoadString(UINT id) override;
    LANGID TextLanguage() override;
    void ShowError(OwnerWindow owner, const std::string& text, UINT captionId) override;
    std::optional<std::vector<BYTE>> LoadRawResource(WORD type, WORD id) override;

    // One token of the command line; false ends the parse (`index` moves past
    // a consumed argument).
    BOOL ParseSwitch(const std::vector<std::string>& tokens, std::size_t& index);
    BOOL ParseImageToken(const std::vector<std::string>& tokens, std::size_t index);
    BOOL ParseBusSwitch(const std::string& argument);
    BOOL ParseInterfaceSwitch(const std::string& argument);
    // /T or /P: the number into `id`, or an argument error.
    BOOL ParseIdSwitch(const std::string& argument, DWORD& id);
    void ShowDiagnostics();
    std::string DescribeImage(const ImageCatalogEntry* image);

    BOOL ConnectTransport();
    BOOL CheckTargetOnCommandLine();
    BOOL ConfirmReflash();
    void ReportCommandLineResult(DWORD result);
    // The runs back to back; `remaining` is left at the number of runs not
    // completed (0 when all passed or no stress test was asked for).
    DWORD RunStressTest(CReflashDevice& working, const ImageCatalogEntry& image, BOOL force,
                        DWORD& remaining);
    void SetStressTitle(DWORD run);

    TransportFactory& m_transports;
    ReflashOperations& m_engine;
    DialogMode& m_dialogs;
    CImageCatalog m_catalogue;
    std::unique_ptr<CReflashDevice> device;
    std::unique_ptr<CReflashDevice> smbBusDevice;
    std::string m_appName = kAppName;
    std::string m_commandLinePath;
    MainWindow* m_mainWindow = nullptr;
    std::string m_storedTitle;
    bool m_consoleAttached = false;
    std::function<void(const std::string&)> m_consoleWriter;
    int m_exitCode = 0;
    std::string m_reflashRefusal;
    bool m_deviceIsDriverApi = false;
};

// The command-line reflash's progress: one console line per report, and the
// console is let go at 99 %. `context` is the application.
void ConsoleProgressCallback(int percent, void* context);
