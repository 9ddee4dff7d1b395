// Finds our touchpad among the system's HID devices, holds it, makes it the
// current device and carries register transactions to it.
#pragma once

#include <memory>
#include <vector>

#include "Lib/KorTypes.h"
#include "platform/DeviceAccess.h"
#include "reflash/transport/hid/HIDDevice.h"

namespace platform {
class HidHost;
}

class CHIDDeviceList {
public:
    static constexpr DWORD kMaxDevices = 10;

    // Discovers at once; a null host finds nothing.
    explicit CHIDDeviceList(platform::HidHost* host);
    ~CHIDDeviceList();
    CHIDDeviceList(const CHIDDeviceList&) = delete;
    CHIDDeviceList& operator=(const CHIDDeviceList&) = delete;

    BOOL Discover();
    BOOL Select(DWORD index);
    BOOL SetRmiMode(BOOL on);
    BOOL ReadAttention(DWORD& value);
    // `report` is a set-up WriteData report.
    BOOL WriteRegisters(CHIDReport& report, DWORD timeoutMs);
    // `report` is a set-up ReadData report; its caller buffer receives the data.
    BOOL ReadRegisters(CHIDReport& report, DWORD timeoutMs);

    DWORD Count() const { return m_dwCount; }
    CHIDDevice* Current() const { return m_pCurrent; }
    // The devices discovery saw but could not open, and why.
    const std::vector<platform::DeviceAccessError>& Unopened() const { return m_unopened; }

private:
    // Keeps why the host could not open the last device.
    void NoteUnopened();

    platform::HidHost* m_pHost;
    std::unique_ptr<CHIDDevice> m_devices[kMaxDevices];
    DWORD m_dwCount = 0;
    CHIDDevice* m_pCurrent = nullptr;
    std::vector<platform::DeviceAccessError> m_unopened;
};
