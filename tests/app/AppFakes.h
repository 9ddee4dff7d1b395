// Doubles for the application's collaborators: a transport device whose
// answers are set by the test, a factory that records what it made, scripted
// engine results and a power supply.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "reflash/app/DialogMode.h"
#include "reflash/app/ReflashOperations.h"
#include "reflash/app/TransportFactory.h"
#include "reflash/engine/ReflashDevice.h"

namespace apptest {

struct FakeDeviceInfo {
    DeviceHandle handle = 1;
    LONG type = 0;
    DWORD flags = 0;
    WideString name = u"Touchpad";
    // Zero stands for a device whose ID cannot be read: GetVarnelID then fails.
    DWORD varnelId = 0;
    DWORD boardId = 0;
};

// Answers for the device at index current in devices. Register transfers, page selects and
// attention waits are refused, so code that runs on this double has to leave the actual flashing
// to FakeReflashOperations.
class FakeTransport : public CReflashDevice {
public:
    explicit FakeTransport(BOOL erase, std::string kind = "API")
        : CReflashDevice(erase), kind(std::move(kind)) {}

    DWORD Connect() override {
        // Counted before the answer, so failed attempts are included.
        ++connects;
        return connectCode;
    }
    BOOL IsRebootRequired() override { return rebootRequired; }
    DWORD IsDriverReflashCapable(BOOL) override { return 0; }
    BOOL IsDeviceReflashCapable() override { return TRUE; }
    BOOL SelectDevice(DeviceHandle handle) override {
        // Logged even when the selection fails. It succeeds only for a handle that is listed and
        // not in unselectable; otherwise current keeps its old value.
        selected.push_back(handle);
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].handle == handle && !unselectable.count(handle)) {
                current = i;
                return TRUE;
            }
        }
        return FALSE;
    }
    BOOL GetVarnelID(DWORD* id) override {
        // The empty list is tested first, because devices[current] needs an entry to look at.
        if (devices.empty() || devices[current].varnelId == 0)
            return FALSE;
        *id = devices[current].varnelId;
        return TRUE;
    }
    DWORD GetBoardID() override { return devices.empty() ? 0 : devices[current].boardId; }
    BOOL BeginRMIBackdoor() override { return TRUE; }
    BOOL IsRMIBackdoorActive() override { return FALSE; }
    BOOL EndRMIBackdoor() override { return TRUE; }
    BOOL EnumerateDevices(DeviceHandleList& list, BOOL redetect) override {
        // Keeps the redetect flag of each call, including calls refused because enumerable is off.
        enumerations.push_back(redetect);
        if (!enumerable)
            return FALSE;
        // A redetection swaps in the prepared list, and current returns to 0 since the old index
        // may lie beyond the new list. redetected stays set, so each later redetection installs it
        // afresh.
        if (redetect && redetected) {
            devices = *redetected;
            current = 0;
        }
        // Handles are appended; whatever the caller's list already held stays in front.
        for (const auto& device : devices)
            list.push_back(device.handle);
        return TRUE;
    }
    // Type, flags and name are read without a test for an empty list, so devices needs an entry
    // when they are asked for.
    LONG GetDeviceType() override { return devices[current].type; }
    DWORD GetConnectionFlags() override { return devices[current].flags; }
    WideString GetDeviceName() override { return devices[current].name; }
    BOOL WriteRegistersBlock(WORD, const BYTE*, WORD, LONG, BOOL) override { return FALSE; }
    BOOL ReadRegistersBlock(WORD, BYTE*, WORD, LONG) override { return FALSE; }
    BOOL WritePageSelect(BYTE) override { return FALSE; }
    BOOL ReadCommunicationDetails(const BYTE*) override { return TRUE; }
    BOOL SupportsAttention() override { return FALSE; }
    BOOL WaitForAttention(RMIDeviceInfo&) override { return FALSE; }
    BOOL SetRMIMode(LONG) override { return TRUE; }

    // Sets the base class's flag directly, as a transport with block access would have it; the
    // confirmation test sees a shorter time estimate because of it.
    void SetBlockAccess(BOOL on) { m_bBlockAccess = on; }
    BOOL EraseBeforeWrite() const { return m_bEraseBeforeWrite; }
    // With CallbackContext, lets FakeReflashOperations report progress the way an engine would,
    // through what was registered on the device.
    ReflashProgressCallback Callback() const { return m_pfnProgress; }
    void* CallbackContext() const { return m_pProgressContext; }

    std::string kind;
    BOOL askRestart = FALSE;
    BYTE busAddress = 0;
    DWORD connectCode = 0;
    BOOL rebootRequired = FALSE;
    BOOL enumerable = TRUE;
    std::vector<FakeDeviceInfo> devices{FakeDeviceInfo{}};
    std::set<DeviceHandle> unselectable;
    // What the driver lists once it is asked to detect its devices anew.
    std::optional<std::vector<FakeDeviceInfo>> redetected;
    // Must stay a valid index into devices whenever that list is not empty.
    std::size_t current = 0;
    int connects = 0;
    std::vector<DeviceHandle> selected;
    std::vector<BOOL> enumerations;
};

// Makes FakeTransports; the next device of a kind can be prepared by the test.
class FakeTransportFactory : public TransportFactory {
public:
    std::unique_ptr<CReflashDevice> CreateApiDevice(BOOL erase) override {
        // The API and HID kinds have no restart question and no bus address, so both are recorded
        // as FALSE and 0.
        return Make(erase, "API", FALSE, 0);
    }
    std::unique_ptr<CReflashDevice> CreateHidDevice(BOOL erase) override {
        return Make(erase, "HID", FALSE, 0);
    }
    std::unique_ptr<CReflashDevice> CreateSmbDevice(BOOL erase, BOOL askRestart,
                                                    BYTE busAddress) override {
        return Make(erase, "SMB", askRestart, busAddress);
    }
    HRESULT RefreshDriverDevices() override {
        ++refreshes;
        return refreshAnswer;
    }

    // Gives the same device on each call until Make takes it, so a test can adjust it in several
    // steps. The reference stays good after that for as long as the taker keeps the device.
    FakeTransport& Next(const std::string& kind) {
        auto& slot = m_prepared[kind];
        if (!slot) {
            slot = std::make_unique<FakeTransport>(TRUE, kind);
            // Copies the common list at this moment; a later change to listedDevices does not
            // reach a device already prepared.
            if (const auto listed = listedDevices.find(kind); listed != listedDevices.end())
                slot->devices = listed->second;
        }
        return *slot;
    }

    // What each device was made as, kept after the device itself is gone.
    struct Made {
        std::string kind;
        BOOL askRestart;
        BYTE busAddress;
    };

    // Owned by whoever took them: valid only while the taker keeps them.
    std::vector<FakeTransport*> made;
    std::vector<Made> madeAs;
    int refreshes = 0;
    HRESULT refreshAnswer = 0;
    // What every later device of a kind lists when none was prepared (one
    // driver answers all of them alike).
    std::map<std::string, std::vector<FakeDeviceInfo>> listedDevices;

private:
    std::unique_ptr<CReflashDevice> Make(BOOL erase, const std::string& kind, BOOL askRestart,
                                         BYTE busAddress) {
        // Moving the device out leaves the slot null, so a prepared device serves one creation and
        // the next of that kind starts from a new one.
        std::unique_ptr<FakeTransport> device = std::move(m_prepared[kind]);
        if (!device) {
            device = std::make_unique<FakeTransport>(erase, kind);
            if (const auto listed = listedDevices.find(kind); listed != listedDevices.end())
                device->devices = listed->second;
        }
        // Needed for a prepared device, which Next built with TRUE before the real setting was
        // known.
        device->SetEraseBeforeWrite(erase);
        device->askRestart = askRestart;
        device->busAddress = busAddress;
        // Noted before ownership passes to the caller. The pointer dies with the device, while the
        // entry in madeAs can be read after the run.
        made.push_back(device.get());
        madeAs.push_back({kind, askRestart, busAddress});
        return device;
    }

    std::map<std::string, std::unique_ptr<FakeTransport>> m_prepared;
};

// Stands in for the engine: it logs each reflash, plays the scripted progress and then returns the
// next scripted result.
class FakeReflashOperations : public ReflashOperations {
public:
    struct Call {
        // Tells which device was used; it may be gone by the time the test looks, so compare it
        // rather than follow it.
        CReflashDevice* device;
        ReflashRequest request;
        BOOL eraseFirst;
    };

    DWORD Reflash(CReflashDevice& device, const ReflashRequest& request,
                  DWORD& newFirmwareId) override {
        // Holds only for devices from FakeTransportFactory; another CReflashDevice must not be
        // passed in.
        auto& fake = static_cast<FakeTransport&>(device);
        // The erase setting is captured now, because the device is often released before the test
        // checks it.
        calls.push_back({&device, request, fake.EraseBeforeWrite()});
        // Without a registered callback the progress script is skipped.
        if (auto callback = fake.Callback()) {
            for (int percent : progress)
                callback(percent, fake.CallbackContext());
        }
        newFirmwareId = 0;
        // Results are used one per call and an empty script means success: {16} fails the first
        // reflash and lets later ones return 0.
        if (results.empty())
            return 0;
        const DWORD result = results.front();
        results.pop_front();
        return result;
    }
    LONG QueryInfo(CReflashDevice& device, DWORD& firmwareId) override {
        ++queries;
        DWORD id = 0;
        // The answer is ignored on purpose of the script: a device without an ID yields 0, and the
        // returned code comes from queryCode alone.
        device.GetVarnelID(&id);
        firmwareId = id;
        return queryCode;
    }
    BOOL PrepareHandOver(CReflashDevice& device) override {
        handOvers.push_back(&device);
        return handOverWorks;
    }

    std::deque<DWORD> results;
    std::vector<int> progress;
    std::vector<Call> calls;
    int queries = 0;
    LONG queryCode = 0;
    std::vector<CReflashDevice*> handOvers;
    BOOL handOverWorks = TRUE;
};

class FakeDialogMode : public DialogMode {
public:
    bool Run(CKorvantelReflashApp&, bool advanced, bool shutdown) override {
        // Returns at once without showing anything; the two flags keep the values of the latest
        // run.
        ++runs;
        advancedMode = advanced;
        forceShutdown = shutdown;
        return true;
    }
    int runs = 0;
    bool advancedMode = false;
    bool forceShutdown = false;
};

class FakeMainWindow : public MainWindow {
public:
    std::string GetTitle() override { return title; }
    void SetTitle(const std::string& text) override {
        title = text;
        // Holds the titles set in order. The starting title is not among them, so an empty list
        // means it was never changed.
        titles.push_back(text);
    }
    std::string title = "Korvantel Reflash";
    std::vector<std::string> titles;
};

}  // namespace apptest
