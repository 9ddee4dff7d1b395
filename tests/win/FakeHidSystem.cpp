/*
 * Answers the SetupAPI, HID and overlapped file calls of platform::Win32HidApi from the
 * collections of a platform::HidHost. A caller lists the collections, fetches each path by its
 * index, opens it, reads its capabilities and moves reports through transfers that are started,
 * waited for and collected. The host's ports do the real work; the maps of devices, events and
 * transfers here decide which handles are valid and what state a transfer is in. The test steers
 * failures through the shared faults, read afresh at each call, and finds counts and arguments in
 * the shared log.
 */
#include "tests/win/FakeHidSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/win32/WideText.h"
#include "platform/win32/hid/Win32HidApi.h"

namespace wintest {

namespace {

// Only compared, not dereferenced. Each successful listing returns this same value, so all sets
// share one list of paths.
const HDEVINFO kDeviceSet = reinterpret_cast<HDEVINFO>(0x5E7);

// A type that is neither input nor output falls through to Feature, so a bad type is not refused
// here.
const platform::HidReportTypeCaps& TypeCaps(const platform::HidCaps& caps, HIDP_REPORT_TYPE type) {
    return caps.Of(type == HidP_Input    ? platform::HidReportType::Input
                   : type == HidP_Output ? platform::HidReportType::Output
                                         : platform::HidReportType::Feature);
}

// One template serves button and value capabilities, because both system structs use the same
// names for these fields.
template <typename System, typename Ours>
void SetUsages(System& to, const Ours& from) {
    to.UsagePage = from.usagePage;
    to.ReportID = from.reportId;
    // Range and NotRange share storage in the system's structs, and IsRange tells the reader which
    // one holds. Usages 1 to 8 give IsRange true with both bounds; 0x30 to 0x30 gives IsRange
    // false and the single usage 0x30.
    to.IsRange = from.usageMin != from.usageMax;
    if (to.IsRange) {
        to.Range.UsageMin = from.usageMin;
        to.Range.UsageMax = from.usageMax;
    } else {
        to.NotRange.Usage = from.usageMin;
    }
}

HIDP_BUTTON_CAPS ToSystem(const platform::HidButtonCaps& from) {
    HIDP_BUTTON_CAPS to{};
    SetUsages(to, from);
    return to;
}

// Fields without a counterpart here, such as the physical range and the units, stay zero from the
// initialiser.
HIDP_VALUE_CAPS ToSystem(const platform::HidValueCaps& from) {
    HIDP_VALUE_CAPS to{};
    SetUsages(to, from);
    to.BitSize = from.bitSize;
    to.ReportCount = from.reportCount;
    to.LogicalMin = from.logicalMin;
    to.LogicalMax = from.logicalMax;
    return to;
}

// Fills up to *count capabilities as the system does; too small a buffer is
// the system's error.
template <typename System, typename Ours>
NTSTATUS FillCaps(const std::vector<Ours>& from, System* to, USHORT* count) {
    // With 3 capabilities and room for 2, *count becomes 3 and the buffer is left untouched, so
    // the caller can learn the size it needs.
    if (*count < from.size()) {
        *count = static_cast<USHORT>(from.size());
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < from.size(); ++i)
        to[i] = ToSystem(from[i]);
    *count = static_cast<USHORT>(from.size());
    return HIDP_STATUS_SUCCESS;
}

// {4D1E55B2-F16F-11CF-88CB-001111000030}, the HID interface class.
const GUID kHidGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The constants on the left must equal the system's own. A wrong one stops the build here instead
// of letting a test inject or expect a different error.
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);
static_assert(kErrorCrc == ERROR_CRC);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorInvalidData == ERROR_INVALID_DATA);
static_assert(kErrorDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED);
static_assert(kHidpInvalidPreparsedData == HIDP_STATUS_INVALID_PREPARSED_DATA);
static_assert(kHidpInvalidReportType == HIDP_STATUS_INVALID_REPORT_TYPE);

}  // namespace

// Holds the state behind the handles it gives out. Faults and log are references to the objects of
// the FakeHidSystem that creates it, so a test may change a fault between two calls and see it
// take effect.
class FakeHidSystem::Calls : public platform::Win32HidApi {
public:
    Calls(platform::HidHost& collections, FakeHidFaults& faults, FakeHidLog& log)
        : faults(faults), log(log), m_collections(collections) {}

    void HidD_GetHidGuid(GUID* guid) override { *guid = kHidGuid; }
    HDEVINFO SetupDiGetClassDevsW(const GUID* guid, DWORD flags) override;
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, const GUID* guid, DWORD index,
                                     SP_DEVICE_INTERFACE_DATA* data) override;
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                          SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size,
                                          DWORD* required) override;
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override;

    HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                       DWORD flags) override;
    BOOL CloseHandle(HANDLE handle) override;
    HANDLE CreateEventW(BOOL manualReset, BOOL initialState) override;
    BOOL ReadFile(HANDLE file, void* buffer, DWORD length, OVERLAPPED* overlapped) override;
    BOOL WriteFile(HANDLE file, const void* buffer, DWORD length, OVERLAPPED* overlapped) override;
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override;
    BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait) override;
    BOOL CancelIo(HANDLE file) override;
    // Successful calls leave the last code in place, and the HidD_ calls do not set one even when
    // they return FALSE. The value means something only right after a call that sets it.
    DWORD GetLastError() override { return m_lastError; }

    BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) override;
    BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) override;
    BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes) override;
    BOOLEAN HidD_SetFeature(HANDLE device, void* report, ULONG length) override;
    BOOLEAN HidD_FlushQueue(HANDLE device) override;
    NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) override;
    NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* count,
                                PHIDP_PREPARSED_DATA data) override;
    NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* count,
                               PHIDP_PREPARSED_DATA data) override;

    FakeHidFaults& faults;
    FakeHidLog& log;

private:
    // An open collection. The capabilities are read once at opening and serve all later length
    // checks and HidP_ answers.
    struct Device {
        std::unique_ptr<platform::HidPort> port;
        platform::HidCaps caps;
    };
    // One overlapped transfer from its start until its result is collected.
    struct Transfer {
        // Points at the element inside m_devices. A std::map keeps its elements in place while
        // others come and go, so this holds until that device is erased.
        Device* device = nullptr;
        HANDLE event = nullptr;
        bool read = true;
        // Belongs to the caller and must stay alive until the transfer ends, since the port may
        // use it as late as the wait or the collection.
        std::uint8_t* buffer = nullptr;
        DWORD length = 0;
        // Neither flag set means pending. CancelIo skips finished transfers and Run skips
        // cancelled ones, so the two flags are not set together.
        bool done = false;
        bool cancelled = false;
        DWORD bytes = 0;
        DWORD error = 0;
    };

    Device* DeviceOf(HANDLE handle);
    Device* DeviceOf(PHIDP_PREPARSED_DATA data);
    // Devices and events draw from one counter, 0x1008 first and then 0x1010, so a handle belongs
    // to one kind only and a closed one is not handed out again.
    HANDLE NewHandle() { return reinterpret_cast<HANDLE>(m_nextHandle += 8); }
    BOOL Fail(DWORD error) {
        m_lastError = error;
        return FALSE;
    }
    // Common path of ReadFile and WriteFile; `read` picks the report type and the length rule.
    BOOL Start(HANDLE file, bool read, std::uint8_t* buffer, DWORD length, OVERLAPPED* overlapped);
    // Lets the device answer within `milliseconds`; true when the transfer ended.
    bool Run(Transfer& transfer, DWORD milliseconds);
    // Transfers of `device` whose result was never collected are abandoned.
    void CountAbandoned(const Device* device);

    platform::HidHost& m_collections;
    // A position in this list is the interface index that the enumeration and detail calls use.
    std::vector<std::string> m_listed;
    std::map<HANDLE, Device> m_devices;
    // Only the existence of an event is kept. Whether it counts as signalled follows from the
    // transfer that names it.
    std::set<HANDLE> m_events;
    // Keyed by the address of the caller's OVERLAPPED, which must therefore be the same one at the
    // start and at the collection.
    std::map<OVERLAPPED*, Transfer> m_transfers;
    std::uintptr_t m_nextHandle = 0x1000;
    DWORD m_lastError = 0;
};

FakeHidSystem::FakeHidSystem(platform::HidHost& collections)
    : m_calls(std::make_unique<Calls>(collections, faults, log)) {}

// Defined here because the unique_ptr needs the complete Calls type to destroy it.
FakeHidSystem::~FakeHidSystem() = default;

platform::Win32HidApi& FakeHidSystem::Api() {
    return *m_calls;
}

HDEVINFO FakeHidSystem::Calls::SetupDiGetClassDevsW(const GUID* guid, DWORD flags) {
    log.listedHidClass = IsEqualGUID(*guid, kHidGuid);
    log.classFlags = flags;
    // The fault is tested first, so the host is not asked when it is set. Either failure leaves
    // liveSets alone, as there is no set to destroy.
    if (faults.noDeviceSet || !m_collections.EnumerateDevices(m_listed)) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    // Another interface class lists none of the HID collections.
    if (!IsEqualGUID(*guid, kHidGuid))
        m_listed.clear();
    ++log.liveSets;
    return kDeviceSet;
}

BOOL FakeHidSystem::Calls::SetupDiEnumDeviceInterfaces(HDEVINFO set, const GUID*, DWORD index,
                                                       SP_DEVICE_INTERFACE_DATA* data) {
    // The caller must fill in cbSize before the call, as the system demands.
    if (set != kDeviceSet || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_PARAMETER);
    // Looked up before the end of the list, so an error can also replace the normal end: with 2
    // collections, a fault at index 2 is returned instead of ERROR_NO_MORE_ITEMS.
    if (const auto error = faults.enumErrors.find(index); error != faults.enumErrors.end())
        return Fail(error->second);
    if (index >= m_listed.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    // Carries the index to SetupDiGetDeviceInterfaceDetailW, so the caller must hand the struct
    // back unchanged. The other fields are not filled in.
    data->Reserved = index;
    return TRUE;
}

BOOL FakeHidSystem::Calls::SetupDiGetDeviceInterfaceDetailW(
    HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail,
    DWORD size, DWORD* required) {
    if (set != kDeviceSet || data->Reserved >= m_listed.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const std::wstring path = platform::Wide(m_listed[data->Reserved]);
    // Counts the fixed part before the path and the closing null. A path of 10 characters needs 4
    // + 11 * 2 = 26 bytes.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                           (path.size() + 1) * sizeof(wchar_t));
    // Written before the buffer is judged: the usual first call passes no buffer, gets
    // ERROR_INSUFFICIENT_BUFFER and reads the size from here.
    if (required)
        *required = needed;
    if (!detail || size < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Recorded before the check, so the log shows wrong values too. The field must hold the size
    // of the declared struct, not of the whole buffer.
    log.detailSizeFields.push_back(detail->cbSize);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // Reached only with a large enough buffer, so the size query for this index still works and
    // the second call is the one that fails.
    if (faults.detailFails.count(static_cast<std::uint32_t>(data->Reserved)))
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return TRUE;
}

BOOL FakeHidSystem::Calls::SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    if (set != kDeviceSet)
        return Fail(ERROR_INVALID_HANDLE);
    // Only the count changes; the listed paths stay until the next listing.
    --log.liveSets;
    return TRUE;
}

HANDLE FakeHidSystem::Calls::CreateFileW(const wchar_t* path, DWORD access, DWORD share,
                                         DWORD creation, DWORD flags) {
    const std::string name = platform::Narrow(path);
    // Logged before anything can fail, so refused and failed attempts appear as well. Other open
    // modes are counted below but do not make the call fail.
    log.opened.push_back(name);
    if (access != (GENERIC_READ | GENERIC_WRITE) || share != (FILE_SHARE_READ | FILE_SHARE_WRITE) ||
        creation != OPEN_EXISTING || flags != FILE_FLAG_OVERLAPPED)
        ++log.opensWithOtherModes;
    // Checked before the host is asked, so a refused path opens no port.
    if (const auto refused = faults.refusedOpens.find(name); refused != faults.refusedOpens.end()) {
        m_lastError = refused->second;
        return INVALID_HANDLE_VALUE;
    }
    // Stays local until port and capabilities are both there; on the failure path its destructor
    // releases the port and no handle is counted.
    Device device;
    device.port = m_collections.Open(name);
    if (!device.port || !device.port->GetCaps(device.caps)) {
        m_lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = NewHandle();
    m_devices.emplace(handle, std::move(device));
    ++log.liveHandles;
    return handle;
}

// Drops finished transfers too if their result was not fetched. The erase returns the next
// position, which keeps the loop valid.
void FakeHidSystem::Calls::CountAbandoned(const Device* device) {
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        if (it->second.device == device) {
            ++log.abandonedTransfers;
            it = m_transfers.erase(it);
        } else {
            ++it;
        }
    }
}

BOOL FakeHidSystem::Calls::CloseHandle(HANDLE handle) {
    if (const auto device = m_devices.find(handle); device != m_devices.end()) {
        // Must come before the erase: the transfers are found by the address of this element and
        // would otherwise keep a pointer to a destroyed device.
        CountAbandoned(&device->second);
        m_devices.erase(device);
        --log.liveHandles;
        return TRUE;
    }
    // Reached when the handle is no open device; erase returns 0 for an unknown event, which ends
    // in the error below.
    if (m_events.erase(handle)) {
        --log.liveEvents;
        return TRUE;
    }
    return Fail(ERROR_INVALID_HANDLE);
}

// Both arguments are ignored, as no signalled state is stored.
HANDLE FakeHidSystem::Calls::CreateEventW(BOOL, BOOL) {
    if (faults.noEvent) {
        m_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    const HANDLE event = NewHandle();
    m_events.insert(event);
    ++log.liveEvents;
    return event;
}

// Gives null for closed, unknown and event handles; callers turn that into their own error.
FakeHidSystem::Calls::Device* FakeHidSystem::Calls::DeviceOf(HANDLE handle) {
    const auto device = m_devices.find(handle);
    return device == m_devices.end() ? nullptr : &device->second;
}

// Preparsed data is the device handle under another type, so it stops being valid here once that
// device is closed.
FakeHidSystem::Calls::Device* FakeHidSystem::Calls::DeviceOf(PHIDP_PREPARSED_DATA data) {
    return DeviceOf(reinterpret_cast<HANDLE>(data));
}

BOOL FakeHidSystem::Calls::Start(HANDLE file, bool read, std::uint8_t* buffer, DWORD length,
                                 OVERLAPPED* overlapped) {
    Device* device = DeviceOf(file);
    if (!device || !overlapped || !m_events.count(overlapped->hEvent))
        return Fail(ERROR_INVALID_PARAMETER);
    // Comes before the length check, so the fault applies whatever the length of the buffer.
    if (faults.startError)
        return Fail(faults.startError);
    // The HID class moves whole reports of the collection's length only.
    const platform::HidReportType type =
        read ? platform::HidReportType::Input : platform::HidReportType::Output;
    const std::uint32_t reportLength = device->caps.Of(type).reportByteLength;
    // A read buffer may be larger than the report, a write must match it exactly. With 64-byte
    // reports, a read of 128 starts and one of 32 is refused, while a write of 63 or 65 is
    // refused.
    if (read ? length < reportLength : length != reportLength)
        return Fail(ERROR_INVALID_USER_BUFFER);
    // One transfer per device at a time: one still uncollected was given up.
    CountAbandoned(device);
    Transfer& transfer = m_transfers[overlapped];
    // The assignment resets the flags, bytes and error, so a reused OVERLAPPED carries nothing
    // over from its previous transfer.
    transfer = Transfer{device, overlapped->hEvent, read, buffer, length};
    // Even when it ends here the transfer stays in the map, and its bytes and error are still
    // collected through GetOverlappedResult. If the device has nothing ready within 0 ms, the call
    // goes on as pending.
    if (faults.completeAtOnce && Run(transfer, 0))
        return TRUE;
    // Win32 reports a started transfer as FALSE with ERROR_IO_PENDING, so this is the normal
    // outcome and not a failure.
    return Fail(ERROR_IO_PENDING);
}

BOOL FakeHidSystem::Calls::ReadFile(HANDLE file, void* buffer, DWORD length,
                                    OVERLAPPED* overlapped) {
    return Start(file, true, static_cast<std::uint8_t*>(buffer), length, overlapped);
}

BOOL FakeHidSystem::Calls::WriteFile(HANDLE file, const void* buffer, DWORD length,
                                     OVERLAPPED* overlapped) {
    // Transfer keeps one pointer type for both directions, hence the cast; Run passes the buffer
    // of a write to WriteReport only.
    return Start(file, false, static_cast<std::uint8_t*>(const_cast<void*>(buffer)), length,
                 overlapped);
}

bool FakeHidSystem::Calls::Run(Transfer& transfer, DWORD milliseconds) {
    // An ended transfer does not touch the port again, so waiting and then collecting moves one
    // report, not two.
    if (transfer.done || transfer.cancelled)
        return transfer.done;
    platform::HidPort& port = *transfer.device->port;
    const platform::HidTransfer outcome =
        transfer.read ? port.ReadReport(transfer.buffer, transfer.length, milliseconds)
                      : port.WriteReport(transfer.buffer, transfer.length, milliseconds);
    // The transfer stays pending, and a later wait or collection asks the port again.
    if (outcome.status == platform::HidTransferStatus::TimedOut)
        return false;
    transfer.done = true;
    transfer.bytes = outcome.bytes;
    // A completed transfer takes the injected error, where 0 means success. A failed one takes the
    // port's error, or ERROR_GEN_FAILURE if the port gave 0, so that it cannot pass for a success.
    transfer.error = outcome.status == platform::HidTransferStatus::Completed
                         ? faults.completionError
                         : (outcome.error ? outcome.error : ERROR_GEN_FAILURE);
    return true;
}

DWORD FakeHidSystem::Calls::WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // Logged first, so waits that fail are recorded with their timeout as well.
    log.waits.push_back(milliseconds);
    if (faults.waitFails || !m_events.count(handle)) {
        m_lastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    // The transfer is driven from here: the port gets the caller's timeout. WAIT_OBJECT_0 only
    // says that the transfer ended, perhaps with an error. An event without a transfer gives
    // WAIT_TIMEOUT at once, without sleeping.
    for (auto& [overlapped, transfer] : m_transfers)
        if (transfer.event == handle)
            return Run(transfer, milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    return WAIT_TIMEOUT;
}

BOOL FakeHidSystem::Calls::GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes,
                                               BOOL wait) {
    const auto found = m_transfers.find(overlapped);
    if (!DeviceOf(file) || found == m_transfers.end())
        return Fail(ERROR_INVALID_PARAMETER);
    Transfer& transfer = found->second;
    if (!transfer.done && !transfer.cancelled) {
        // The transfer remains in the map, so the caller can wait and collect again.
        if (!wait)
            return Fail(ERROR_IO_INCOMPLETE);
        // Nothing will end it: the caller would hang here.
        if (!Run(transfer, 0)) {
            ++log.waitsForever;
            return Fail(ERROR_IO_INCOMPLETE);
        }
    }
    // Copied because the erase destroys what the reference points to. From here on the transfer is
    // collected, whether it succeeded or not, and a second call for it gets
    // ERROR_INVALID_PARAMETER.
    const Transfer ended = transfer;
    m_transfers.erase(found);
    *bytes = ended.done ? ended.bytes : 0;
    // Not done at this point means cancelled, reported with 0 bytes.
    if (!ended.done)
        return Fail(ERROR_OPERATION_ABORTED);
    // The byte count has already been stored, so a transfer that ends in error still reports what
    // it moved.
    if (ended.error)
        return Fail(ended.error);
    return TRUE;
}

BOOL FakeHidSystem::Calls::CancelIo(HANDLE file) {
    ++log.cancels;
    Device* device = DeviceOf(file);
    if (!device)
        return Fail(ERROR_INVALID_HANDLE);
    // Cancelled transfers stay in the map until GetOverlappedResult fetches them; closing the
    // device or starting another transfer first counts them as abandoned. Finished ones keep their
    // result.
    for (auto& [overlapped, transfer] : m_transfers)
        if (transfer.device == device && !transfer.done)
            transfer.cancelled = true;
    return TRUE;
}

BOOLEAN FakeHidSystem::Calls::HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) {
    if (faults.noPreparsedData || !DeviceOf(device))
        return FALSE;
    // The handle stands for the parsed descriptor; it is never read through.
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(device);
    // Goes back down in HidD_FreePreparsedData, so a count above zero at the end shows data that
    // was not released.
    ++log.livePreparsed;
    return TRUE;
}

BOOLEAN FakeHidSystem::Calls::HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) {
    if (!data)
        return FALSE;
    // The data is not looked up, so it can be released after its device was closed.
    --log.livePreparsed;
    return TRUE;
}

BOOLEAN FakeHidSystem::Calls::HidD_GetAttributes(HANDLE handle, HIDD_ATTRIBUTES* attributes) {
    Device* device = DeviceOf(handle);
    // Size must be set by the caller beforehand, as for the system call.
    if (faults.noAttributes || !device || attributes->Size != sizeof(HIDD_ATTRIBUTES))
        return FALSE;
    platform::HidAttributes ours;
    if (!device->port->GetAttributes(ours))
        return FALSE;
    attributes->VendorID = ours.vendorId;
    attributes->ProductID = ours.productId;
    attributes->VersionNumber = ours.versionNumber;
    return TRUE;
}

BOOLEAN FakeHidSystem::Calls::HidD_SetFeature(HANDLE handle, void* report, ULONG length) {
    Device* device = DeviceOf(handle);
    if (!device)
        return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(report);
    // Copied before the checks, so refused reports and those of the wrong length are in the log
    // too.
    log.features.emplace_back(bytes, bytes + length);
    if (faults.featureRefused ||
        length != device->caps.Of(platform::HidReportType::Feature).reportByteLength)
        return FALSE;
    return device->port->SetFeature(bytes, length);
}

BOOLEAN FakeHidSystem::Calls::HidD_FlushQueue(HANDLE handle) {
    Device* device = DeviceOf(handle);
    if (!device)
        return FALSE;
    // Counts flushes of open devices only.
    ++log.flushes;
    device->port->FlushInput();
    return TRUE;
}

NTSTATUS FakeHidSystem::Calls::HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) {
    const Device* device = DeviceOf(data);
    // An unknown device is reported ahead of the injected status, here and in the two capability
    // calls below.
    if (!device)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (faults.capsStatus != 0)
        return faults.capsStatus;
    *caps = HIDP_CAPS{};
    const platform::HidCaps& ours = device->caps;
    caps->UsagePage = ours.usagePage;
    caps->Usage = ours.usage;
    const auto& input = ours.Of(platform::HidReportType::Input);
    const auto& output = ours.Of(platform::HidReportType::Output);
    const auto& feature = ours.Of(platform::HidReportType::Feature);
    // What is not assigned from here on, such as the number of link collection nodes, stays zero.
    caps->InputReportByteLength = static_cast<USHORT>(input.reportByteLength);
    caps->OutputReportByteLength = static_cast<USHORT>(output.reportByteLength);
    caps->FeatureReportByteLength = static_cast<USHORT>(feature.reportByteLength);
    // These six counts are the sizes of the lists that FillCaps copies, so a buffer sized by them
    // is just large enough.
    caps->NumberInputButtonCaps = static_cast<USHORT>(input.buttonCaps.size());
    caps->NumberInputValueCaps = static_cast<USHORT>(input.valueCaps.size());
    caps->NumberOutputButtonCaps = static_cast<USHORT>(output.buttonCaps.size());
    caps->NumberOutputValueCaps = static_cast<USHORT>(output.valueCaps.size());
    caps->NumberFeatureButtonCaps = static_cast<USHORT>(feature.buttonCaps.size());
    caps->NumberFeatureValueCaps = static_cast<USHORT>(feature.valueCaps.size());
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS FakeHidSystem::Calls::HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps,
                                                  USHORT* count, PHIDP_PREPARSED_DATA data) {
    const Device* device = DeviceOf(data);
    if (!device)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (faults.buttonCapsStatus != 0)
        return faults.buttonCapsStatus;
    // *count is both the room in the buffer on entry and the number of capabilities on return.
    return FillCaps(TypeCaps(device->caps, type).buttonCaps, caps, count);
}

NTSTATUS FakeHidSystem::Calls::HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps,
                                                 USHORT* count, PHIDP_PREPARSED_DATA data) {
    const Device* device = DeviceOf(data);
    if (!device)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (faults.valueCapsStatus != 0)
        return faults.valueCapsStatus;
    // The element type of the list selects the ToSystem overload for values, which adds the bit
    // size, count and logical range.
    return FillCaps(TypeCaps(device->caps, type).valueCaps, caps, count);
}

}  // namespace wintest
