// One open HID device: which reports it declares, whether it is our touchpad,
// and single reports sent and received with a time limit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Lib/KorTypes.h"
#include "platform/Hid.h"
#include "reflash/transport/hid/HIDReport.h"

// One report type of one device and the one buffer every report of that type
// passes through.
struct HIDReportCaps {
    DWORD reportType = 0;
    std::unique_ptr<BYTE[]> reportBuffer;
    std::vector<platform::HidButtonCaps> buttonCaps;
    DWORD numberButtonCaps = 0;
    std::vector<platform::HidValueCaps> valueCaps;
    DWORD numberValueCaps = 0;
    DWORD reportLength = 0;

    BOOL IncludesReportId(BYTE id) const;
};

class CHIDDevice {
public:
    static constexpr DWORD kAttentionTimeoutMs = 3000;
    // The codec stages at most this many bytes of one report.
    static constexpr DWORD kMaxReportLength = 256;

    explicit CHIDDevice(platform::HidHost& host);
    ~CHIDDevice();
    CHIDDevice(const CHIDDevice&) = delete;
    CHIDDevice& operator=(const CHIDDevice&) = delete;

    BOOL Open(const std::string& path);
    void Close();
    BOOL IsKorvantel();

    BOOL ReadReport(CHIDReport& report, BOOL acceptAttention, DWORD timeoutMs);
    BOOL SendReport(CHIDReport& report, DWORD timeoutMs);
    BOOL ReadExpectedReport(CHIDReport& report, DWORD timeoutMs);
    BOOL SetFeatureReport(CHIDReport& report);
    BOOL SetRmiMode(BOOL on);
    BOOL ReadAttention(DWORD& value);
    // Drops the input reports that came before now.
    void FlushInput();

    BOOL PackReport(CHIDReport& report);
    BOOL UnpackReport(CHIDReport& report);
    // The most register bytes one write report of this device carries.
    DWORD LongestRegisterWrite() const;

    const std::string& Path() const { return m_path; }
    BOOL IsOpen() const { return m_port != nullptr; }
    const HIDReportCaps& Caps(HIDReportType type) const { return m_reportCaps[type]; }
    const platform::HidAttributes& Attributes() const { return m_attributes; }

private:
    BOOL BuildReportCaps(HIDReportType type);
    HIDReportCaps* BufferFor(const CHIDReport& report);
    void ReleaseReportCaps();

    platform::HidHost& m_host;
    std::string m_path;
    std::unique_ptr<platform::HidPort> m_port;
    HIDReportCaps m_reportCaps[3];
    platform::HidCaps m_caps;
    platform::HidAttributes m_attributes;
};
