// One logical vendor report of the touchpad's register interface, with a
// staging buffer of its own that mirrors the report on the wire after its ID
// byte. Reports are set up for one transaction and dropped after it.
#pragma once

#include <memory>

#include "Lib/KorTypes.h"

// Report types as the HID class numbers them.
enum HIDReportType : DWORD {
    HIDReportInput = 0,
    HIDReportOutput = 1,
    HIDReportFeature = 2,
};

enum HIDReportKind : DWORD {
    ReadRequest = 0,
    ReadData = 1,
    WriteData = 2,
    Attention = 3,
    RmiMode = 4,
};

// Vendor report IDs.
enum : BYTE {
    kHidWriteRegistersId = 0x09,
    kHidReadRequestId = 0x0A,
    kHidReadReplyId = 0x0B,
    kHidAttentionId = 0x0C,
    kHidRmiModeId = 0x0F,
};

class CHIDReport {
public:
    static constexpr DWORD kStagingSize = 256;
    // Data bytes a write report carries behind its length and address.
    static constexpr DWORD kMaxWriteData = kStagingSize - 4;

    CHIDReport() = default;
    ~CHIDReport() = default;
    CHIDReport(const CHIDReport&) = delete;
    CHIDReport& operator=(const CHIDReport&) = delete;

    // Sets the report up for one transaction; `value` is the address of
    // register reports and the mode of an RMI mode report.
    void Init(HIDReportKind kind, DWORD value, DWORD length, BYTE* data);
    void Clear();

    BOOL PackReport();
    BOOL UnpackReport();

    DWORD GetReportType() const { return m_dwReportType; }
    BYTE GetReportId() const { return m_byReportId; }
    void SetReportId(BYTE id) { m_byReportId = id; }
    DWORD GetAddress() const { return m_dwAddress; }
    DWORD GetValue() const { return m_dwValue; }
    DWORD GetLength() const { return m_dwLength; }
    BYTE* GetPayload() const { return m_pPayload; }
    DWORD GetStagingSize() const { return m_dwStagingSize; }
    BOOL IsInitialized() const { return m_bInitialized; }

private:
    DWORD m_dwReportType = 0;
    BYTE m_byReportId = 0;
    DWORD m_dwAddress = 0;
    DWORD m_dwValue = 0;
    DWORD m_dwLength = 0;
    std::unique_ptr<BYTE[]> m_pStaging;
    DWORD m_dwStagingSize = 0;
    BYTE* m_pPayload = nullptr;
    BYTE* m_pCallerData = nullptr;
    DWORD m_bInitialized = 0;
};
