// The abstract reflash device: everything the engine knows about one touchpad
// reached through one transport. The virtual operations are the only way the
// engine touches the hardware; each transport derives from this class.
#pragma once

#include <cstdint>
#include <memory>

#include "ReflashDeviceTypes.h"

struct ImageDescriptor {
    const BYTE* firmwareData = nullptr;
    const BYTE* configData = nullptr;
    const BYTE* lockdownData = nullptr;
    DWORD subImageOffset = 0;
    DWORD firmwareSize = 0;
    DWORD configSize = 0;
    std::int16_t imageVersion = 0;
};

// One sub-device's registers and flash geometry, filled by the scan and the query.
struct RMIDeviceInfo {
    WORD firmwareBlockSize = 0;
    WORD firmwareBlockCount = 0;
    WORD configBlockSize = 0;
    WORD configBlockCount = 0;
    DWORD recordIndex = 0;
    WORD f01ControlBase = 0;
    WORD f01CommandBase = 0;
    WORD f01DataBase = 0;
    WORD f01InterruptStatusReg = 0;
    WORD f01QueryBase = 0;
    WORD m_usiF34Reflash_CtrlReg = 0;
    WORD m_usiF34Reflash_StatusReg = 0;
    WORD f34BlockNumberReg = 0;
    WORD f34BlockDataReg = 0;
    WORD f34BootloaderIdReg = 0;
    WORD f34FirmwareBlockSizeReg = 0;
    WORD f34FirmwareBlockCountReg = 0;
    WORD f34ConfigBlockSizeReg = 0;
    WORD f34ConfigBlockCountReg = 0;
    BOOL hasPacketRegisters = FALSE;
    WORD f34BlockSizeReg = 0;
    WORD f34BlockCountReg = 0;
    WORD f34FlashPropertiesReg = 0;
    std::unique_ptr<BYTE[]> firmwareBlockBuffer;  // firmware block size + 1 bytes
    std::unique_ptr<BYTE[]> configBlockBuffer;    // configuration block size + 1 bytes
    LONG bootloaderVersion = 0;
    BOOL unlocked = FALSE;
    DWORD flashProgramming = 0;
    BYTE f34Entry[6] = {};
    BYTE f01Entry[6] = {};
    BYTE bootloaderId[2] = {};
};

class CReflashDevice {
public:
    static constexpr int kMaxImageDescriptors = 10;
    static constexpr int kMaxDeviceRecords = 10;

    explicit CReflashDevice(BOOL eraseBeforeWrite);
    virtual ~CReflashDevice();
    CReflashDevice(const CReflashDevice&) = delete;
    CReflashDevice& operator=(const CReflashDevice&) = delete;

    // --- Virtual operations, in slot order. -------------------------------

    // 0 on success; 2 (driver API cannot reach the driver), 18 (no device found
    // or answering), 19 (the SMBus driver cannot be opened).
    virtual DWORD Connect() = 0;
    virtual void Close() {}
    virtual BOOL IsRebootRequired() { return TRUE; }
    // 0 when driver and transport can reflash, else the result code to return.
    virtual DWORD IsDriverReflashCapable(BOOL strict) = 0;
    virtual BOOL IsDeviceReflashCapable() = 0;
    virtual BOOL SelectDevice(DeviceHandle handle) = 0;
    virtual BOOL GetVarnelID(DWORD* id) = 0;
    virtual DWORD GetBoardID() = 0;
    virtual void OnFlashEnabled() {}
    virtual BOOL BeginRMIBackdoor() = 0;
    virtual BOOL IsRMIBackdoorActive() = 0;
    virtual BOOL EndRMIBackdoor() = 0;
    virtual BOOL EnumerateDevices(DeviceHandleList& devices, BOOL redetect) = 0;
    virtual LONG GetDeviceType() = 0;
    virtual DWORD GetConnectionFlags() = 0;
    virtual WideString GetDeviceName() = 0;
    // `retries` further attempts after a failed one; `command` is set only for
    // the erase-all command write.
    virtual BOOL WriteRegistersBlock(WORD address, const BYTE* data, WORD length, LONG retries,
                                     BOOL command) = 0;
    virtual BOOL ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) = 0;
    virtual BOOL WritePageSelect(BYTE page) = 0;
    // TRUE when the transport speaks the protocol whose 3-character name starts `config` (16
    // bytes).
    virtual BOOL ReadCommunicationDetails(const BYTE* config) = 0;
    virtual BOOL SupportsAttention() = 0;
    virtual BOOL WaitForAttention(RMIDeviceInfo& record) = 0;
    virtual BOOL SetRMIMode(LONG mode) = 0;

    // --- Small members. ----------------------------------------------------

    void SetEraseBeforeWrite(BOOL erase) { m_bEraseBeforeWrite = erase; }
    void SetProgressCallback(ReflashProgressCallback callback, void* context) {
        m_pfnProgress = callback;
        m_pProgressContext = context;
    }
    static BOOL IsUnlocked(const RMIDeviceInfo& record) { return record.unlocked; }
    static DWORD FirmwareAreaSize(const RMIDeviceInfo& record) {
        return static_cast<DWORD>(record.firmwareBlockSize) * record.firmwareBlockCount;
    }
    static DWORD ConfigAreaSize(const RMIDeviceInfo& record) {
        return static_cast<DWORD>(record.configBlockSize) * record.configBlockCount;
    }

    BOOL BlockAccess() const { return m_bBlockAccess; }
    DWORD FirmwareId() const { return m_dwFirmwareId; }
    DWORD DriverVersion() const { return m_dwDriverVersion; }

    // The engine's operations (image reader, query, flash commands, reflash
    // sequence) are declared by the engine below this line.

protected:
    BOOL m_bBlockAccess = FALSE;
    DWORD m_dwFirmwareId = 0;
    DWORD m_dwDriverVersion = 0;
    BOOL m_bBackdoorActive = FALSE;
    BOOL m_bEraseBeforeWrite = FALSE;
    BYTE m_byFileImageVersion = 0;
    ImageDescriptor m_imageDescriptors[kMaxImageDescriptors];
    DWORD m_dwImageDescriptorCount = 0;
    RMIDeviceInfo m_deviceRecords[kMaxDeviceRecords];
    DWORD m_dwDeviceRecordCount = 0;
    std::unique_ptr<BYTE[]> m_pImageBuffer;
    DWORD m_dwImageSize = 0;
    DWORD m_dwSubDeviceCount = 0;
    BOOL m_bMultiDevice = FALSE;
    BOOL m_bCombinedWrite = FALSE;
    ReflashProgressCallback m_pfnProgress = nullptr;
    void* m_pProgressContext = nullptr;
};

// Switches a transport into raw register access for the life of the object.
class CRMIBackdoorMode {
public:
    explicit CRMIBackdoorMode(CReflashDevice* device);
    virtual ~CRMIBackdoorMode();
    CRMIBackdoorMode(const CRMIBackdoorMode&) = delete;
    CRMIBackdoorMode& operator=(const CRMIBackdoorMode&) = delete;

    BOOL EnterRMIBackdoor();

private:
    CReflashDevice* m_pDevice;
};
