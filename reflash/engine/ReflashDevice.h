// The abstract reflash device: everything the engine knows about one touchpad
// reached through one transport. The virtual operations are the only way the
// engine touches the hardware; each transport derives from this class.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "reflash/engine/ReflashDeviceTypes.h"
#include "reflash/engine/ReflashPlan.h"

class CReflashTime;
class TraceScope;
namespace platform {
class Clock;
class InterruptHold;
}  // namespace platform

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
    // The most register bytes one write of this transport carries: a flash
    // block (and its command, in a combined write) must fit in one.
    virtual DWORD LongestRegisterWrite() { return 0xFFFF; }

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

    // --- Firmware image (the reader lives in reflash/image). ---------------

    // With a path the file is read, else `size` bytes are copied from `image`.
    // 0, 5 (cannot open) or 6 (invalid image).
    DWORD ReadFirmwareImgFromFile(const char* path, const BYTE* image, DWORD size);
    // Checks the descriptor's sub-image against the device and fills it. 0 or 6.
    DWORD ReadFirmwareImageForDevice(RMIDeviceInfo& record, ImageDescriptor& descriptor);
    static void LogFileInfo(const WideString& path);
    static void LogImageInfo(const WideString& name, DWORD size, const WideString& date);
    DWORD ImageDescriptorCount() const { return m_dwImageDescriptorCount; }
    const ImageDescriptor& Descriptor(DWORD index) const { return m_imageDescriptors[index]; }

    // --- Page description table and device query. ---------------------------

    BOOL ReadPageDescriptionTable(RMIDeviceInfo& record);
    BOOL QueryDeviceInfo(RMIDeviceInfo& record);
    BYTE ReadDeviceStatus(RMIDeviceInfo& record);
    BYTE ReadDeviceIntStatus(RMIDeviceInfo& record);
    BOOL WriteBusSelect(WORD index);
    BOOL QueryDeviceCount();
    LONG QueryInfo(DWORD* firmwareId);
    DWORD SubDeviceCount() const { return m_dwSubDeviceCount; }
    BOOL IsMultiDevice() const { return m_bMultiDevice; }
    DWORD DeviceRecordCount() const { return m_dwDeviceRecordCount; }
    const RMIDeviceInfo& DeviceRecord(DWORD index) const { return m_deviceRecords[index]; }

    // --- Flash commands. -----------------------------------------------------

    BYTE ReadFlashCommand(RMIDeviceInfo& record, LONG retries);
    BYTE ReadFlashStatus(RMIDeviceInfo& record, LONG retries);
    BOOL WriteFlashBlockNum(RMIDeviceInfo& record, WORD block);
    BOOL WriteFlashBlockData(RMIDeviceInfo& record, const BYTE* data, WORD length);
    BOOL WriteBootloadID(RMIDeviceInfo& record);
    BOOL WriteFlashCommand(RMIDeviceInfo& record, BYTE command, BOOL wait);
    BOOL WriteFlashCommand_EraseAll(RMIDeviceInfo& record);

    // --- Reflash sequence. ---------------------------------------------------

    // The whole reflash; `path` empty when the image is given in memory. Result
    // code 0 on success.
    DWORD Reflash(const WideString& path, DWORD* newFirmwareId, const BYTE* image, DWORD size,
                  const WideString& name, const WideString& date, BOOL force);
    BOOL EnableFlash(RMIDeviceInfo& record, BOOL force, BOOL wait);
    DWORD ProgramFirmware(RMIDeviceInfo& record, ImageDescriptor& descriptor);
    BOOL LockDownDevice(RMIDeviceInfo& record, ImageDescriptor& descriptor);
    BOOL FlashFirmwareWrite(RMIDeviceInfo& record, ImageDescriptor& descriptor);
    BOOL WriteConfigToDevice(RMIDeviceInfo& record, ImageDescriptor& descriptor, BOOL erase);
    BOOL FlashConfigErase(RMIDeviceInfo& record);
    BOOL FlashConfigWrite(RMIDeviceInfo& record, ImageDescriptor& descriptor);
    BOOL DisableFlash(RMIDeviceInfo& record);
    BOOL ResetDevice(RMIDeviceInfo& record);
    void WaitAfterReset();

    // The program's version text, logged by every reflash.
    static constexpr const char* kReflashVersion = "17.0.8.2 13Aug13";
    // At most this many sub-devices: from the second one on, every pass
    // re-queries all the others into new records.
    static constexpr DWORD kMaxSubDevices = 4;

    // The bootloader version its ID's second byte gives: '0' to '9', else -1.
    static LONG BootloaderVersionOf(const BYTE bootloaderId[2]);

protected:
    // The image to read: from `path`, or `size` bytes at `image` when it is empty.
    struct ImageSource {
        const WideString& path;
        const BYTE* image;
        DWORD size;
    };

    // While a checked plan is carried out, the steps that change the flash may
    // run; only a checked plan grants it, for the life of this object.
    class FlashWriteLicense {
    public:
        FlashWriteLicense(CReflashDevice& device, const CReflashPlan& plan);
        ~FlashWriteLicense();
        FlashWriteLicense(const FlashWriteLicense&) = delete;
        FlashWriteLicense& operator=(const FlashWriteLicense&) = delete;

    private:
        CReflashDevice& m_device;
    };

    // Every check that can refuse the reflash, on the image and on every
    // sub-device, before anything is written; 0 leaves `plan` checked.
    DWORD PlanReflash(TraceScope& scope, CReflashTime& timer, const ImageSource& source,
                      CReflashPlan& plan);
    // Checks sub-device `index` in `record` against its image; the result code.
    DWORD PlanSubDevice(TraceScope& scope, RMIDeviceInfo& record, DWORD index, CReflashPlan& plan);
    // Writes what the plan checked: flash enable, lockdown, firmware, configuration.
    DWORD CarryOutPlan(TraceScope& scope, CReflashTime& timer, const CReflashPlan& plan, BOOL force,
                       DWORD* newFirmwareId,
                       std::optional<platform::InterruptHold>& uninterruptible);
    // Queries sub-devices 1 and on again for pass `index` and wakes them; false
    // when one fails or no longer answers as it did when the plan was checked.
    BOOL RequerySubDevices(TraceScope& scope, DWORD index, const CReflashPlan& plan);
    // Leaves the bootloader of sub-device `record` and reads the new firmware ID.
    DWORD FinishSubDevice(TraceScope& scope, RMIDeviceInfo& record, BOOL force,
                          DWORD* newFirmwareId);
    // False, with the reason traced, when a step that changes the flash would
    // run without a checked plan being carried out.
    BOOL FlashWritesAllowed(TraceScope& scope, const char* step) const;
    // False, with the reason traced, when `descriptor` cannot lock the device down.
    static BOOL CanLockDown(TraceScope& scope, LONG bootloaderVersion, BOOL unlocked,
                            const ImageDescriptor& descriptor);

    // The clock every wait of the engine goes through.
    static platform::Clock& EngineClock();
    // The next free device record, or null when the table is full.
    RMIDeviceInfo* TakeDeviceRecord();
    // Reports progress for block `index` of `count` when it changed.
    void ReportProgress(DWORD index, DWORD count);
    // Writes one block of an area (firmware or configuration) with up to three
    // tries; bytes past the image's end are sent as 0xFF.
    BOOL WriteAreaBlock(TraceScope& scope, RMIDeviceInfo& record, const BYTE* source,
                        DWORD available, BYTE command, BYTE* staging, WORD blockSize,
                        BOOL firmware);

    // The firmware block counter and the last progress value are process-wide.
    static DWORD s_dwFirmwareBlockCounter;
    static int s_iLastProgress;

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
    const CReflashPlan* m_pCarriedPlan = nullptr;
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
