/*
 * Opens one HID collection, keeps its attributes and capabilities in memory, and moves whole
 * reports under a time limit. Open wraps the handle in a port and runs ReadCapabilities, which
 * fills m_attributes and m_caps and sizes m_input; GetAttributes and GetCaps then answer from
 * those copies without asking the system again. ReadReport and WriteReport both go through
 * Transfer, which starts one overlapped operation and waits on an event made for it. Successive
 * reads share m_input, so two reads on one port must not overlap.
 */
#include "platform/win32/hid/Win32HidPort.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

// The event one transfer signals, closed when the transfer is over.
class TransferEvent {
public:
    explicit TransferEvent(Win32HidApi& api)
        : m_api(api), m_event(api.CreateEventW(FALSE, FALSE)) {}
    ~TransferEvent() {
        if (m_event)
            m_api.CloseHandle(m_event);
    }
    TransferEvent(const TransferEvent&) = delete;
    TransferEvent& operator=(const TransferEvent&) = delete;

    // Null when the event could not be created; Transfer checks this before starting anything.
    HANDLE Get() const { return m_event; }

private:
    Win32HidApi& m_api;
    HANDLE m_event;
};

// IsRange tells which member of the system's union holds the usages; a single usage becomes a
// range of one. The count is derived from that range: usages 1 to 5 give 5, a lone usage gives 1.
HidButtonCaps FromSystem(const HIDP_BUTTON_CAPS& from) {
    HidButtonCaps caps;
    caps.reportId = from.ReportID;
    caps.usagePage = from.UsagePage;
    caps.usageMin = from.IsRange ? from.Range.UsageMin : from.NotRange.Usage;
    caps.usageMax = from.IsRange ? from.Range.UsageMax : from.NotRange.Usage;
    caps.reportCount = static_cast<std::uint16_t>(caps.usageMax - caps.usageMin + 1);
    return caps;
}

// Usages are chosen as for buttons, but the count is copied: one usage may cover several fields of
// bitSize bits, so the range cannot supply it.
HidValueCaps FromSystem(const HIDP_VALUE_CAPS& from) {
    HidValueCaps caps;
    caps.reportId = from.ReportID;
    caps.usagePage = from.UsagePage;
    caps.usageMin = from.IsRange ? from.Range.UsageMin : from.NotRange.Usage;
    caps.usageMax = from.IsRange ? from.Range.UsageMax : from.NotRange.Usage;
    caps.bitSize = from.BitSize;
    caps.reportCount = from.ReportCount;
    caps.logicalMin = from.LogicalMin;
    caps.logicalMax = from.LogicalMax;
    return caps;
}

// Every capability of one kind and report type, in the system's order.
template <typename System, typename Getter>
bool ReadCapsArray(USHORT count, Getter get, std::vector<System>& out) {
    out.clear();
    if (count == 0)
        return true;
    out.resize(count);
    // Goes in as the room available and comes back as the number of records written. Trimming to
    // the smaller of the two drops unfilled records and never grows the array past what was asked
    // for.
    USHORT filled = count;
    if (get(out.data(), &filled) != HIDP_STATUS_SUCCESS)
        return false;
    out.resize(std::min(filled, count));
    return true;
}

}  // namespace

Win32HidPort::Win32HidPort(Win32HidApi& api, HANDLE handle) : m_api(api), m_handle(handle) {}

Win32HidPort::~Win32HidPort() {
    // Still null when the open failed before the preparsed data was had.
    if (m_preparsed)
        m_api.HidD_FreePreparsedData(m_preparsed);
    m_api.CloseHandle(m_handle);
}

std::unique_ptr<Win32HidPort> Win32HidPort::Open(Win32HidApi& api, const std::string& path) {
    const HANDLE handle =
        api.CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return nullptr;
    // The port owns the handle from here on, so a failure below closes it, and frees any preparsed
    // data, through the destructor.
    std::unique_ptr<Win32HidPort> port(new Win32HidPort(api, handle));
    if (!port->ReadCapabilities())
        return nullptr;
    return port;
}

bool Win32HidPort::ReadCapabilities() {
    if (!m_api.HidD_GetPreparsedData(m_handle, &m_preparsed)) {
        // Whatever the failed call left here must not reach the destructor, which frees any
        // non-null pointer.
        m_preparsed = nullptr;
        return false;
    }
    HIDD_ATTRIBUTES attributes{};
    // The system requires the structure's size to be filled in before the call.
    attributes.Size = sizeof(attributes);
    if (!m_api.HidD_GetAttributes(m_handle, &attributes))
        return false;
    m_attributes.vendorId = attributes.VendorID;
    m_attributes.productId = attributes.ProductID;
    m_attributes.versionNumber = attributes.VersionNumber;

    HIDP_CAPS caps{};
    // The success status of the HidP calls is not zero, so it has to be compared by name and not
    // tested as a truth value.
    if (m_api.HidP_GetCaps(m_preparsed, &caps) != HIDP_STATUS_SUCCESS)
        return false;
    m_caps.usagePage = caps.UsagePage;
    m_caps.usage = caps.Usage;
    if (!ReadTypeCaps(HidP_Input, caps.InputReportByteLength, caps.NumberInputButtonCaps,
                      caps.NumberInputValueCaps, m_caps.Of(HidReportType::Input)) ||
        !ReadTypeCaps(HidP_Output, caps.OutputReportByteLength, caps.NumberOutputButtonCaps,
                      caps.NumberOutputValueCaps, m_caps.Of(HidReportType::Output)) ||
        !ReadTypeCaps(HidP_Feature, caps.FeatureReportByteLength, caps.NumberFeatureButtonCaps,
                      caps.NumberFeatureValueCaps, m_caps.Of(HidReportType::Feature)))
        return false;
    // Sized once for the reads to come; the system's length counts the report ID byte at the
    // front.
    m_input.assign(caps.InputReportByteLength, 0);
    return true;
}

bool Win32HidPort::ReadTypeCaps(HIDP_REPORT_TYPE type, USHORT length, USHORT buttons, USHORT values,
                                HidReportTypeCaps& caps) {
    caps.reportByteLength = length;
    std::vector<HIDP_BUTTON_CAPS> buttonCaps;
    std::vector<HIDP_VALUE_CAPS> valueCaps;
    // A kind with a count of zero succeeds without a system call, so a collection that lacks, say,
    // feature values still opens. A failure in either array fails the whole open.
    const bool read = ReadCapsArray(
                          buttons,
                          [&](HIDP_BUTTON_CAPS* out, USHORT* count) {
                              return m_api.HidP_GetButtonCaps(type, out, count, m_preparsed);
                          },
                          buttonCaps) &&
                      ReadCapsArray(
                          values,
                          [&](HIDP_VALUE_CAPS* out, USHORT* count) {
                              return m_api.HidP_GetValueCaps(type, out, count, m_preparsed);
                          },
                          valueCaps);
    if (!read)
        return false;
    caps.buttonCaps.clear();
    for (const HIDP_BUTTON_CAPS& from : buttonCaps)
        caps.buttonCaps.push_back(FromSystem(from));
    caps.valueCaps.clear();
    for (const HIDP_VALUE_CAPS& from : valueCaps)
        caps.valueCaps.push_back(FromSystem(from));
    return true;
}

bool Win32HidPort::GetAttributes(HidAttributes& attributes) {
    attributes = m_attributes;
    return true;
}

bool Win32HidPort::GetCaps(HidCaps& caps) {
    caps = m_caps;
    return true;
}

HidTransfer Win32HidPort::Transfer(bool read, void* buffer, DWORD length, DWORD timeoutMs) {
    const TransferEvent event(m_api);
    if (!event.Get())
        return HidOutcome(HidTransferStatus::EventFailed, 0, m_api.GetLastError());
    OVERLAPPED overlapped{};
    // The wait below is on this event and not on the file handle, which would not tell one
    // transfer's end from another's.
    overlapped.hEvent = event.Get();
    const BOOL started = read ? m_api.ReadFile(m_handle, buffer, length, &overlapped)
                              : m_api.WriteFile(m_handle, buffer, length, &overlapped);
    if (!started) {
        // Read at once, before another system call can replace it. A pending transfer is the
        // normal case and goes on to the wait; other errors mean that nothing was started.
        const DWORD error = m_api.GetLastError();
        if (error != ERROR_IO_PENDING)
            return HidOutcome(HidTransferStatus::Failed, 0, error);
    }
    const DWORD waited = m_api.WaitForSingleObject(event.Get(), timeoutMs);
    if (waited != WAIT_OBJECT_0) {
        // The buffer and the record belong to the transfer until it has ended.
        m_api.CancelIo(m_handle);
        DWORD abandoned = 0;
        // TRUE makes this wait for the cancelled transfer to end. Returning earlier would let the
        // system write into a stack record, and perhaps a buffer, that is already gone. The byte
        // count is dropped.
        m_api.GetOverlappedResult(m_handle, &overlapped, &abandoned, TRUE);
        return HidOutcome(waited == WAIT_TIMEOUT ? HidTransferStatus::TimedOut
                                                 : HidTransferStatus::WaitFailed);
    }
    DWORD bytes = 0;
    // The signal says only that the transfer ended; this call tells whether it succeeded and how
    // many bytes moved. A transfer that finished at once takes the same path.
    if (!m_api.GetOverlappedResult(m_handle, &overlapped, &bytes, TRUE))
        return HidOutcome(HidTransferStatus::Failed, 0, m_api.GetLastError());
    return HidOutcome(HidTransferStatus::Completed, bytes);
}

HidTransfer Win32HidPort::ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t timeoutMs) {
    // Clears the previous report, so that its bytes cannot show up behind a shorter one.
    std::fill(m_input.begin(), m_input.end(), 0);
    HidTransfer read =
        Transfer(true, m_input.data(), static_cast<DWORD>(m_input.size()), timeoutMs);
    // On a timeout or failure the caller's buffer stays as it was.
    if (read.status != HidTransferStatus::Completed)
        return read;
    const std::uint32_t size = std::min<std::uint32_t>(read.bytes, m_input.size());
    std::memset(buffer, 0, length);
    std::memcpy(buffer, m_input.data(), std::min(size, length));
    // A report that fits is zero-padded and counted as the full buffer: 9 bytes read into 16 give
    // 16. A longer one is cut but keeps its own size: 20 bytes into 16 copy 16 and give 20, so a
    // count above `length` marks the cut.
    read.bytes = size <= length ? length : size;
    return read;
}

HidTransfer Win32HidPort::WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) {
    // The system only reads from the buffer.
    return Transfer(false, const_cast<std::uint8_t*>(buffer), length, timeoutMs);
}

bool Win32HidPort::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    // The system call takes a writable buffer, so it works on a copy and the caller's bytes stay
    // untouched. No time limit applies here, unlike in Transfer.
    m_feature.assign(buffer, buffer + length);
    return m_api.HidD_SetFeature(m_handle, m_feature.data(), length) != FALSE;
}

void Win32HidPort::FlushInput() {
    m_api.HidD_FlushQueue(m_handle);
}

}  // namespace platform
