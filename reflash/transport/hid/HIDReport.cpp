/*
 * Translates between a report's fields and the bytes of its staging buffer. Init picks the report
 * type and ID from a table and allocates the buffer, PackReport writes the fields into it, and
 * UnpackReport reads them back out of a received report. The report ID alone decides the byte
 * layout in both directions. Fields start at byte 1, where the payload pointer points, and words
 * are stored low byte first. The caller's data buffer is borrowed, so it must outlive the use of
 * the report.
 */
#include "reflash/transport/hid/HIDReport.h"

#include <cstring>
#include <new>

#include "Lib/Trace.h"

namespace {

struct KindLayout {
    DWORD reportType;
    BYTE reportId;
    bool valueIsAddress;
};

// Indexed by HIDReportKind, so the rows must keep the order of that enum.
constexpr KindLayout kKinds[] = {
    {HIDReportOutput, kHidReadRequestId, true},     // ReadRequest
    {HIDReportInput, kHidReadReplyId, true},        // ReadData
    {HIDReportOutput, kHidWriteRegistersId, true},  // WriteData
    {HIDReportInput, kHidAttentionId, false},       // Attention
    {HIDReportFeature, kHidRmiModeId, false},       // RmiMode
};

void PutWord(BYTE* at, DWORD value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

DWORD GetWord(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8);
}

// Copies into the staging buffer or out of it; both directions trace the same texts.
BOOL CopyChecked(TraceScope& scope, BYTE* to, const BYTE* from, DWORD count, DWORD room) {
    // Tested before the pointers, so an empty transfer passes even with a null buffer.
    if (count == 0)
        return TRUE;
    if (!to || !from) {
        TRACE_MSG(scope, TRACE_LOG, "unpack memcpy invalid value\n");
        return FALSE;
    }
    if (count > room) {
        TRACE_MSG(scope, TRACE_LOG, "unpack memcpy range error\n");
        return FALSE;
    }
    std::memcpy(to, from, count);
    return TRUE;
}

}  // namespace

void CHIDReport::Init(HIDReportKind kind, DWORD value, DWORD length, BYTE* data) {
    Clear();
    m_dwLength = length;
    m_pCallerData = data;
    m_pStaging.reset(new (std::nothrow) BYTE[kStagingSize]());
    // A failed allocation leaves the report cleared, and the null buffer then makes packing and
    // unpacking return FALSE.
    if (!m_pStaging) {
        Clear();
        return;
    }
    m_dwStagingSize = kStagingSize;
    // A kind past the last table row falls back to the read request layout instead of indexing
    // outside the table.
    const KindLayout& layout = kKinds[kind <= RmiMode ? kind : ReadRequest];
    m_dwReportType = layout.reportType;
    m_byReportId = layout.reportId;
    if (layout.valueIsAddress)
        m_dwAddress = value;
    else if (kind == RmiMode)
        m_dwValue = value;
    m_pPayload = m_pStaging.get() + 1;
    m_bInitialized = 1;
}

void CHIDReport::Clear() {
    m_byReportId = 0;
    m_dwAddress = 0;
    m_dwValue = 0;
    m_dwLength = 0;
    m_dwStagingSize = 0;
    m_pPayload = nullptr;
    m_pCallerData = nullptr;
    m_bInitialized = 0;
    m_pStaging.reset();
}

BOOL CHIDReport::PackReport() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDReport::PackReport");
    TRACE_ASSERT(m_bInitialized);
    if (!m_pStaging)
        return FALSE;
    BYTE* staging = m_pStaging.get();
    switch (m_byReportId) {
        case kHidWriteRegistersId:
            // A write of 2 bytes to 0x0123 packs as 02 23 01 from byte 1, with the data from byte
            // 4.
            staging[1] = static_cast<BYTE>(m_dwLength);
            PutWord(staging + 2, m_dwAddress);
            // Data that does not fit would be cut off and the registers
            // written short: refuse it rather than send it.
            return CopyChecked(scope, staging + 4, m_pCallerData, m_dwLength, kMaxWriteData);
        case kHidReadRequestId:
            staging[1] = static_cast<BYTE>(m_dwLength);
            PutWord(staging + 2, m_dwAddress);
            return TRUE;
        case kHidReadReplyId:
            staging[1] = static_cast<BYTE>(m_dwLength);
            return TRUE;
        case kHidRmiModeId:
            staging[1] = static_cast<BYTE>(m_dwValue);
            return TRUE;
        default:
            return TRUE;
    }
}

BOOL CHIDReport::UnpackReport() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDReport::UnpackReport");
    TRACE_ASSERT(m_bInitialized);
    if (!m_pStaging)
        return FALSE;
    const BYTE* staging = m_pStaging.get();
    switch (m_byReportId) {
        case kHidWriteRegistersId:
            m_dwLength = staging[1];
            m_dwValue = staging[1];
            m_dwAddress = GetWord(staging + 2);
            return TRUE;
        case kHidReadRequestId:
            m_dwLength = staging[1];
            m_dwAddress = GetWord(staging + 2);
            return TRUE;
        case kHidReadReplyId: {
            // The caller's buffer holds the length the report was set up with;
            // a reply claiming more is cut there and rejected by the caller.
            const DWORD asked = m_dwLength;
            m_dwLength = staging[1];
            m_dwAddress = GetWord(staging + 2);
            // Without a caller buffer the data simply stays in staging.
            if (!m_pCallerData)
                return TRUE;
            // Asked for 8 and told 5, it copies 5 and leaves the last 3 caller bytes alone; told
            // 12, it copies 8 while m_dwLength keeps 12, which lets the caller see the mismatch.
            const DWORD count = m_dwLength < asked ? m_dwLength : asked;
            return CopyChecked(scope, m_pCallerData, staging + 2, count, kStagingSize - 2);
        }
        case kHidAttentionId:
            m_dwValue = staging[1];
            return TRUE;
        default:
            return TRUE;
    }
}
