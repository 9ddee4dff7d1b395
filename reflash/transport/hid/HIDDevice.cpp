/*
 * Moves HID reports between CHIDReport objects and a port opened through the HidHost. Open reads
 * the device's capabilities and builds one buffer per report type, which later packing, reading
 * and writing share, so a buffer's bytes last only until the next report of that type. Outgoing
 * reports pass through PackReport into their buffer and then to the port; incoming ones are read
 * into the input buffer and decoded by UnpackReport. IsKorvantel relies on the tables Open has
 * built.
 */
#include "reflash/transport/hid/HIDDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Lib/Trace.h"

namespace {

constexpr std::uint16_t kVendorUsagePage = 0xFF00;
// Report bytes a write report spends before its data: ID, length, address.
constexpr DWORD kWriteReportHeader = 4;

// Traces why a report transfer did not complete; `call` names the transfer
// ("ReadFile" or "WriteFile") in the log's words.
BOOL TransferCompleted(TraceScope& scope, const platform::HidTransfer& transfer, const char* call) {
    switch (transfer.status) {
        case platform::HidTransferStatus::Completed:
            return TRUE;
        case platform::HidTransferStatus::EventFailed:
            TRACE_MSG(scope, TRACE_LOG, "Failed to Create Event: error = 0x%x\n", transfer.error);
            return FALSE;
        case platform::HidTransferStatus::TimedOut:
            TRACE_MSG(scope, TRACE_LOG, "%s Timed Out\n", call);
            return FALSE;
        case platform::HidTransferStatus::WaitFailed:
            return FALSE;
        case platform::HidTransferStatus::Failed:
            TRACE_MSG(scope, TRACE_LOG, "Failed to %s: 0x%x\n", call, transfer.error);
            return FALSE;
    }
    // Reached only for a status outside the listed values, which counts as a failure.
    return FALSE;
}

}  // namespace

// Looks in both lists because a report may be described by value caps alone or by button caps
// alone.
BOOL HIDReportCaps::IncludesReportId(BYTE id) const {
    for (const auto& cap : valueCaps)
        if (cap.reportId == id)
            return TRUE;
    for (const auto& cap : buttonCaps)
        if (cap.reportId == id)
            return TRUE;
    return FALSE;
}

CHIDDevice::CHIDDevice(platform::HidHost& host) : m_host(host) {}

CHIDDevice::~CHIDDevice() {
    Close();
    ReleaseReportCaps();
}

BOOL CHIDDevice::Open(const std::string& path) {
    m_path = path;
    m_port = m_host.Open(path);
    if (!m_port)
        return FALSE;
    if (!m_port->GetCaps(m_caps) || !m_port->GetAttributes(m_attributes))
        return FALSE;
    return BuildReportCaps(HIDReportInput) && BuildReportCaps(HIDReportOutput) &&
           BuildReportCaps(HIDReportFeature);
}

void CHIDDevice::FlushInput() {
    if (m_port)
        m_port->FlushInput();
}

BOOL CHIDDevice::BuildReportCaps(HIDReportType type) {
    const platform::HidReportTypeCaps& from = m_caps.Of(static_cast<platform::HidReportType>(type));
    // Every report passes through a staging area of fixed size; a device
    // declaring longer reports cannot be served.
    if (from.reportByteLength > kMaxReportLength)
        return FALSE;
    HIDReportCaps& caps = m_reportCaps[type];
    caps.reportType = type;
    caps.reportLength = from.reportByteLength;
    // A length of 0 leaves a fresh reportBuffer null, which is how BufferFor tells that the device
    // has no report of this type. The non-throwing new turns a lack of memory into FALSE.
    if (caps.reportLength != 0) {
        caps.reportBuffer.reset(new (std::nothrow) BYTE[caps.reportLength]());
        if (!caps.reportBuffer)
            return FALSE;
    }
    caps.buttonCaps = from.buttonCaps;
    caps.numberButtonCaps = static_cast<DWORD>(from.buttonCaps.size());
    caps.valueCaps = from.valueCaps;
    caps.numberValueCaps = static_cast<DWORD>(from.valueCaps.size());
    return TRUE;
}

void CHIDDevice::ReleaseReportCaps() {
    for (HIDReportCaps& caps : m_reportCaps)
        caps = HIDReportCaps();
}

void CHIDDevice::Close() {
    m_port.reset();
}

// Recognises the device by its declared report layout alone, without a transfer: a vendor usage
// page among the output values, the write and read request output reports, the reply and attention
// input reports, and the RMI mode feature report. All of them must be present.
BOOL CHIDDevice::IsKorvantel() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDDevice::IsKorvantel");
    const HIDReportCaps& output = m_reportCaps[HIDReportOutput];
    BOOL vendorPage = FALSE;
    for (const auto& cap : output.valueCaps)
        if (cap.usagePage == kVendorUsagePage)
            vendorPage = TRUE;
    TRACE_MSG(scope, TRACE_DETAIL, "USAGE PAGE = 0x%x", vendorPage);
    if (!vendorPage)
        return FALSE;
    if (!output.IncludesReportId(kHidWriteRegistersId) ||
        !output.IncludesReportId(kHidReadRequestId))
        return FALSE;
    const HIDReportCaps& input = m_reportCaps[HIDReportInput];
    if (!input.IncludesReportId(kHidReadReplyId) || !input.IncludesReportId(kHidAttentionId))
        return FALSE;
    if (!m_reportCaps[HIDReportFeature].IncludesReportId(kHidRmiModeId))
        return FALSE;
    TRACE_MSG(scope, TRACE_LOG, "found it\n");
    return TRUE;
}

// Any type other than input or output is served from the feature buffer. A non-null result implies
// a reportLength of at least 1, which keeps the callers' reportLength - 1 from wrapping.
HIDReportCaps* CHIDDevice::BufferFor(const CHIDReport& report) {
    const DWORD type = report.GetReportType();
    HIDReportCaps& caps = m_reportCaps[type == HIDReportInput    ? HIDReportInput
                                       : type == HIDReportOutput ? HIDReportOutput
                                                                 : HIDReportFeature];
    return caps.reportBuffer ? &caps : nullptr;
}

BOOL CHIDDevice::PackReport(CHIDReport& report) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDDevice::PackReport");
    HIDReportCaps* caps = BufferFor(report);
    if (!caps)
        return FALSE;
    std::memset(caps->reportBuffer.get(), 0, caps->reportLength);
    if (!report.PackReport())
        return FALSE;
    // Register data the device's report cannot carry would be dropped.
    if (report.GetReportId() == kHidWriteRegistersId &&
        report.GetLength() + kWriteReportHeader > caps->reportLength) {
        TRACE_MSG(scope, TRACE_LOG, "Out of range\n");
        return FALSE;
    }
    caps->reportBuffer[0] = report.GetReportId();
    // The first byte is the report ID, so the payload fills the other reportLength - 1 bytes. All
    // of them are copied, not just the GetLength bytes of data.
    const DWORD count = caps->reportLength - 1;
    if (!report.GetPayload()) {
        TRACE_MSG(scope, TRACE_LOG, "Invalid parameter\n");
        return FALSE;
    }
    if (count > CHIDReport::kStagingSize - 1) {
        TRACE_MSG(scope, TRACE_LOG, "Out of range\n");
        return FALSE;
    }
    std::memcpy(caps->reportBuffer.get() + 1, report.GetPayload(), count);
    return TRUE;
}

// Agrees with the check in PackReport: a 21-byte output report leaves room for 17 data bytes,
// since 17 + 4 just fits, unless one of the other limits is lower. A report of 4 bytes or fewer
// can carry no data.
DWORD CHIDDevice::LongestRegisterWrite() const {
    const DWORD length = m_reportCaps[HIDReportOutput].reportLength;
    if (length <= kWriteReportHeader)
        return 0;
    // The report's length field is one byte, and the codec stages the rest.
    return std::min<DWORD>({length - kWriteReportHeader, CHIDReport::kMaxWriteData, 0xFF});
}

BOOL CHIDDevice::UnpackReport(CHIDReport& report) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDDevice::UnpackReport");
    HIDReportCaps* caps = BufferFor(report);
    if (!caps)
        return FALSE;
    // The report's previous ID is overwritten here, even when the decoding then fails.
    report.SetReportId(caps->reportBuffer[0]);
    const DWORD count = caps->reportLength - 1;
    if (!report.GetPayload()) {
        TRACE_MSG(scope, TRACE_LOG, "Invalid parameter\n");
        return FALSE;
    }
    if (count > CHIDReport::kStagingSize - 1) {
        TRACE_MSG(scope, TRACE_LOG, "Out of range\n");
        return FALSE;
    }
    std::memcpy(report.GetPayload(), caps->reportBuffer.get() + 1, count);
    return report.UnpackReport();
}

// The report must already have the input type, because UnpackReport chooses its buffer by that
// type while the transfer fills the input buffer. The timeout covers each transfer, not the whole
// wait: a skipped attention report starts it again.
BOOL CHIDDevice::ReadReport(CHIDReport& report, BOOL acceptAttention, DWORD timeoutMs) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDDevice::ReadReport");
    HIDReportCaps& input = m_reportCaps[HIDReportInput];
    if (!m_port || !input.reportBuffer)
        return FALSE;
    for (;;) {
        // Cleared before each transfer so that bytes of an earlier report cannot pass for new
        // ones.
        std::memset(input.reportBuffer.get(), 0, input.reportLength);
        const platform::HidTransfer transfer =
            m_port->ReadReport(input.reportBuffer.get(), input.reportLength, timeoutMs);
        if (!TransferCompleted(scope, transfer, "ReadFile"))
            return FALSE;
        if (transfer.bytes != input.reportLength) {
            TRACE_MSG(scope, TRACE_DETAIL, "Bytes Read less then InputReportLength\n");
            return FALSE;
        }
        const BOOL unpacked = UnpackReport(report);
        if (report.GetReportId() == kHidAttentionId && !acceptAttention)
            continue;  // attention while waiting for a register reply
        return unpacked;
    }
}

// Expects an output report: PackReport fills the buffer of the report's own type, but the output
// buffer is what gets written. A short write counts as a failure.
BOOL CHIDDevice::SendReport(CHIDReport& report, DWORD timeoutMs) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDDevice::SendReport");
    HIDReportCaps& output = m_reportCaps[HIDReportOutput];
    if (!m_port || !PackReport(report) || !output.reportBuffer)
        return FALSE;
    const platform::HidTransfer transfer =
        m_port->WriteReport(output.reportBuffer.get(), output.reportLength, timeoutMs);
    return TransferCompleted(scope, transfer, "WriteFile") && transfer.bytes == output.reportLength;
}

BOOL CHIDDevice::ReadExpectedReport(CHIDReport& report, DWORD timeoutMs) {
    // The expected values are saved first because ReadReport overwrites the report with what
    // arrives. A reply with another ID or length gives FALSE, which the caller cannot tell from a
    // timeout.
    const DWORD type = report.GetReportType();
    const BYTE id = report.GetReportId();
    const DWORD length = report.GetLength();
    if (!ReadReport(report, FALSE, timeoutMs))
        return FALSE;
    return report.GetReportType() == type && report.GetReportId() == id &&
           report.GetLength() == length;
}

BOOL CHIDDevice::SetFeatureReport(CHIDReport& report) {
    HIDReportCaps& feature = m_reportCaps[HIDReportFeature];
    // Needs a feature report, for PackReport must fill the same buffer that is sent here.
    if (!m_port || !PackReport(report) || !feature.reportBuffer)
        return FALSE;
    return m_port->SetFeature(feature.reportBuffer.get(), feature.reportLength) ? TRUE : FALSE;
}

BOOL CHIDDevice::SetRmiMode(BOOL on) {
    CHIDReport report;
    report.Init(RmiMode, on ? 1 : 0, 0, nullptr);
    return SetFeatureReport(report);
}

// Passing TRUE to ReadReport lets an attention report end the wait instead of being skipped. value
// is written only when the result is TRUE.
BOOL CHIDDevice::ReadAttention(DWORD& value) {
    if (!m_port)
        return FALSE;
    CHIDReport report;
    report.Init(Attention, 0, 0, nullptr);
    ReadReport(report, TRUE, kAttentionTimeoutMs);
    UnpackReport(report);
    if (report.GetReportType() != HIDReportInput || report.GetReportId() != kHidAttentionId)
        return FALSE;
    value = report.GetValue();
    return TRUE;
}
