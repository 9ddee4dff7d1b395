// The reflash device for a touchpad reached as a HID device with the vendor
// register reports: each register block moves in one report exchange, RMI
// mode is a feature report, and the attention report stands in for the
// interrupt line.
#pragma once

#include "reflash/engine/ReflashDevice.h"
#include "reflash/transport/hid/HIDDeviceList.h"

namespace platform {
class HidHost;
}

class CHIDReflashDevice : public CReflashDevice {
public:
    static constexpr DWORD HIDRegisterTimeout = 500;

    // Scans the host's HID devices at once; a null host means the process's
    // default platform's.
    explicit CHIDReflashDevice(BOOL eraseBeforeWrite, platform::HidHost* host = nullptr);
    ~CHIDReflashDevice() override;

    DWORD Connect() override;
    void Close() override {}
    BOOL IsRebootRequired() override { return TRUE; }
    DWORD IsDriverReflashCapable(BOOL strict) override;
    BOOL IsDeviceReflashCapable() override { return TRUE; }
    BOOL SelectDevice(DeviceHandle handle) override;
    BOOL GetVarnelID(DWORD* id) override;
    DWORD GetBoardID() override;
    void OnFlashEnabled() override {}
    BOOL BeginRMIBackdoor() override { return TRUE; }
    BOOL IsRMIBackdoorActive() override { return m_bBackdoorActive; }
    BOOL EndRMIBackdoor() override { return TRUE; }
    BOOL EnumerateDevices(DeviceHandleList& devices, BOOL redetect) override;
    LONG GetDeviceType() override { return 0; }
    DWORD GetConnectionFlags() override { return 0; }
    WideString GetDeviceName() override { return WideString(); }
    BOOL WriteRegistersBlock(WORD address, const BYTE* data, WORD length, LONG retries,
                             BOOL command) override;
    BOOL ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) override;
    BOOL WritePageSelect(BYTE) override { return TRUE; }
    BOOL ReadCommunicationDetails(const BYTE* config) override;
    BOOL SupportsAttention() override { return TRUE; }
    BOOL WaitForAttention(RMIDeviceInfo& record) override;
    BOOL SetRMIMode(LONG mode) override;
    // What one write report of the selected device carries; 0 without one.
    DWORD LongestRegisterWrite() override;

    CHIDDeviceList& DeviceList() { return m_deviceList; }

private:
    // F01's query base from a fresh scan of the page description table.
    WORD F01QueryBase();

    CHIDDeviceList m_deviceList;
};
