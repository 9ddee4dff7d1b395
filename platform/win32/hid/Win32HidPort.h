// One HID top-level collection opened through the system's HID class: its
// attributes and capabilities read once at open, whole reports moved by
// overlapped transfers that a time limit bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Hid.h"
#include "platform/win32/hid/Win32HidApi.h"

namespace platform {

class Win32HidPort : public HidPort {
public:
    // Opens `path` for overlapped reading and writing and reads its attributes
    // and capabilities; null when any step fails, with nothing left open.
    static std::unique_ptr<Win32HidPort> Open(Win32HidApi& api, const std::string& path);
    ~Win32HidPort() override;

    Win32HidPort(const Win32HidPort&) = delete;
    Win32HidPort& operator=(const Win32HidPort&) = delete;

    bool GetAttributes(HidAttributes& attributes) override;
    bool GetCaps(HidCaps& caps) override;
    // The system reads whole input reports only, so the read goes through a
    // buffer of the collection's input report length.
    HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                           std::uint32_t timeoutMs) override;
    HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                            std::uint32_t timeoutMs) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;
    void FlushInput() override;

private:
    Win32HidPort(Win32HidApi& api, HANDLE handle);

    bool ReadCapabilities();
    bool ReadTypeCaps(HIDP_REPORT_TYPE type, USHORT length, USHORT buttons, USHORT values,
                      HidReportTypeCaps& caps);
    // One overlapped read or write, waited for up to `timeoutMs`; a transfer
    // still pending then is cancelled and waited for, as it owns `buffer`.
    HidTransfer Transfer(bool read, void* buffer, DWORD length, DWORD timeoutMs);

    Win32HidApi& m_api;
    HANDLE m_handle;
    PHIDP_PREPARSED_DATA m_preparsed = nullptr;
    HidAttributes m_attributes;
    HidCaps m_caps;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_feature;
};

}  // namespace platform
