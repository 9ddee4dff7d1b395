// The reflash device for a touchpad owned by the installed pointing-device
// driver: registers are read and written as device properties of the driver's
// component, with the driver switched into its RMI backdoor mode.
#pragma once

#include "platform/Platform.h"
#include "reflash/engine/ReflashDevice.h"
#include "reflash/transport/api/KorDevice.h"

class CAPIReflashDevice : public CReflashDevice {
public:
    // Handle that attaches the driver's default device.
    static constexpr DeviceHandle kDefaultDeviceHandle = 0xFFFFFFFE;
    // Versions packed one byte each, major in the top byte.
    static constexpr DWORD kMinimumDriverVersion = 0x0F010600;             // v15.1.6.0
    static constexpr DWORD kMinimumBlockAccessDriverVersion = 0x10000000;  // v16.0.0.0
    static constexpr DWORD kMinimumBoardIdDriverVersion = 0x0F020A00;      // v15.2.10.0
    static constexpr DWORD kBoardIdVersionThreshold = 0x08000000;
    static constexpr DWORD kWriteRetryPauseMs = 50;

    // Uses the platform's component loader and clock.
    explicit CAPIReflashDevice(BOOL eraseBeforeWrite,
                               const platform::Platform& platform = platform::DefaultPlatform());

    DWORD Connect() override;
    void Close() override {}
    BOOL IsRebootRequired() override { return TRUE; }
    DWORD IsDriverReflashCapable(BOOL strict) override;
    BOOL IsDeviceReflashCapable() override;
    BOOL SelectDevice(DeviceHandle handle) override;
    BOOL GetVarnelID(DWORD* id) override;
    DWORD GetBoardID() override;
    void OnFlashEnabled() override;
    BOOL BeginRMIBackdoor() override;
    BOOL IsRMIBackdoorActive() override { return m_bBackdoorActive; }
    BOOL EndRMIBackdoor() override;
    BOOL EnumerateDevices(DeviceHandleList& devices, BOOL redetect) override;
    LONG GetDeviceType() override;
    DWORD GetConnectionFlags() override;
    WideString GetDeviceName() override;
    BOOL WriteRegistersBlock(WORD address, const BYTE* data, WORD length, LONG retries,
                             BOOL command) override;
    BOOL ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) override;
    BOOL WritePageSelect(BYTE page) override;
    BOOL ReadCommunicationDetails(const BYTE* config) override;
    BOOL SupportsAttention() override { return FALSE; }
    BOOL WaitForAttention(RMIDeviceInfo&) override { return TRUE; }
    BOOL SetRMIMode(LONG) override { return TRUE; }

    // The driver's packed build ID turned into a Varnel ID.
    static DWORD UnpackVarnelID(DWORD packed);
    // Connection flags reduced to the class the device list filters on.
    static DWORD ConnectionClass(DWORD flags);

private:
    bool IsListedDevice();
    BOOL WriteRegistersWhole(WORD address, const BYTE* data, WORD length);
    BOOL WriteRegistersBytewise(WORD address, const BYTE* data, WORD length, LONG retries,
                                BOOL command);

    platform::ComponentLoader* m_pLoader;
    platform::Clock* m_pClock;
    KorDevice m_device;
};
