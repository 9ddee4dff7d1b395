// The reflash sequence and its steps: flash enable, lockdown, firmware and
// configuration writes, leaving the bootloader, and the reset.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "Lib/Trace.h"
#include "platform/Clock.h"
#include "platform/InterruptGate.h"
#include "platform/Platform.h"
#include "platform/TextConvert.h"
#include "reflash/engine/ReflashDevice.h"
#include "reflash/engine/ReflashTime.h"
#include "reflash/image/ImageFormat.h"

namespace {

constexpr BYTE kCommandFirmwareWrite = 0x02;
constexpr BYTE kCommandLockDown = 0x04;
constexpr BYTE kCommandConfigWrite = 0x06;
constexpr BYTE kCommandConfigErase = 0x07;
// WriteFlashCommand recognises flash enable by a constant of its own with this value. The two must
// stay equal, or the register addresses would not be scanned again after the restart.
constexpr BYTE kCommandFlashEnable = 0x0F;
constexpr BYTE kStatusFlashProgramming = 0x40;
constexpr BYTE kSubDeviceWake = 0x80;
constexpr std::uint32_t kBlockRetryMs = 20;
// Counts all attempts at a block, the first included.
constexpr int kBlockTries = 3;
constexpr std::uint32_t kResetWaitBlockMs = 5000;
constexpr std::uint32_t kResetWaitMs = 500;
constexpr std::uint32_t kBeforeResetMs = 1;
constexpr std::uint32_t kBetweenAttentionMs = 50;
constexpr int kDisableFlashScans = 2;

const char kRule[] = "===================================================================\n";

std::string Narrow(const WideString& text) {
    return kortext::Utf16ToUtf8(text);
}

// What the plan keeps of a sub-device's answers: all its checks depend on.
PlannedSubDevice AsPlanned(const RMIDeviceInfo& record) {
    PlannedSubDevice planned;
    planned.firmwareBlockSize = record.firmwareBlockSize;
    planned.firmwareBlockCount = record.firmwareBlockCount;
    planned.configBlockSize = record.configBlockSize;
    planned.configBlockCount = record.configBlockCount;
    planned.unlocked = record.unlocked;
    std::memcpy(planned.bootloaderId, record.bootloaderId, sizeof planned.bootloaderId);
    return planned;
}

}  // namespace

// Next firmware block to write. It is static, so all objects of the class share it; CarryOutPlan
// must set it to 0 for each sub-device because FlashFirmwareWrite starts from wherever it stands.
DWORD CReflashDevice::s_dwFirmwareBlockCounter = 0;
int CReflashDevice::s_iLastProgress = 0;

platform::Clock& CReflashDevice::EngineClock() {
    return *platform::DefaultPlatform().clock;
}

// Hands out the next record of the fixed pool, or null once it is used up. The object keeps
// ownership, and a reused record still holds its old contents until it is queried.
// QueryDeviceCount sets the pool back to the start.
RMIDeviceInfo* CReflashDevice::TakeDeviceRecord() {
    if (m_dwDeviceRecordCount >= static_cast<DWORD>(kMaxDeviceRecords))
        return nullptr;
    RMIDeviceInfo& record = m_deviceRecords[m_dwDeviceRecordCount];
    record.recordIndex = m_dwDeviceRecordCount;
    ++m_dwDeviceRecordCount;
    return &record;
}

void CReflashDevice::ReportProgress(DWORD index, DWORD count) {
    // The division rounds down: of 512 blocks, block 5 gives 0 percent and block 6 gives 1. A
    // count of 0 gives 0 instead of dividing by it.
    const int percent = count ? static_cast<int>(index * 100 / count) : 0;
    // The callback runs only when the whole percentage changes, not for each block. As the last
    // value starts at 0, the first report of 0 percent in a new process is dropped.
    if (percent == s_iLastProgress)
        return;
    s_iLastProgress = percent;
    if (m_pfnProgress)
        m_pfnProgress(percent, m_pProgressContext);
}

// Runs the whole reflash: check the driver and device, enter backdoor mode, plan, then write. It
// returns 0 on success and otherwise a code for the step that failed. The image comes from the
// file if path is not empty, otherwise from the memory at image.
DWORD CReflashDevice::Reflash(const WideString& path, DWORD* newFirmwareId, const BYTE* image,
                              DWORD size, const WideString& name, const WideString& date,
                              BOOL force) {
    TRACE_SCOPE(scope, TRACE_DETAIL, "CReflashDevice::Reflash");
    DWORD newId = 0;
    // Set to 0 at the start so that each early return leaves a defined value in it.
    if (newFirmwareId)
        *newFirmwareId = 0;
    // From the first write into the flash on, a request to end the program waits
    // until the reflash is over: declared first, so it ends after the device has
    // left the bootloader and backdoor mode, and after the timer's last lines.
    std::optional<platform::InterruptHold> uninterruptible;
    CReflashTime timer("\nReflash start: ", TRUE);

    TRACE_LINE(TRACE_LOG, "%s", kRule);
    TRACE_LINE(TRACE_LOG, "Device:          %s\n", Narrow(GetDeviceName()).c_str());
    GetVarnelID(&m_dwFirmwareId);
    TRACE_LINE(TRACE_LOG, "Original FW Id:  %d\n", static_cast<int>(m_dwFirmwareId));
    const DWORD board = GetBoardID();
    if (board)
        TRACE_LINE(TRACE_LOG, "Board ID:        %d\n", static_cast<int>(board));
    else
        TRACE_LINE(TRACE_LOG, "Board ID:        Unknown\n");
    TRACE_LINE(TRACE_LOG, "Reflash version: %s\n", kReflashVersion);
    // The version is packed one part per byte, highest first: 0x01020304 prints as v1.2.3.4.
    TRACE_LINE(TRACE_LOG, "%.8X: Driver version:  v%d.%d.%d.%d\n",
               static_cast<unsigned>(TraceMilliseconds() & 0xFFFFFFFF),
               static_cast<int>(m_dwDriverVersion >> 24),
               static_cast<int>((m_dwDriverVersion >> 16) & 0xFF),
               static_cast<int>((m_dwDriverVersion >> 8) & 0xFF),
               static_cast<int>(m_dwDriverVersion & 0xFF));
    TRACE_LINE(TRACE_LOG, "%s", kRule);

    if (path.empty())
        LogImageInfo(name, size, date);
    else
        LogFileInfo(path);

    TRACE_LINE(TRACE_LOG, "Check if the driver/device supports RMI reflash\n");
    const DWORD capable = IsDriverReflashCapable(TRUE);
    // Zero means capable here; any other value is passed to the caller as the result, unlike the
    // fixed codes used further down.
    if (capable != 0) {
        TRACE_MSG(scope, TRACE_ERROR, "  The driver does not support RMI flashing\n");
        return capable;
    }
    TRACE_LINE(TRACE_ERROR, "  The driver supports RMI flashing\n");
    if (!IsDeviceReflashCapable()) {
        TRACE_LINE(TRACE_ERROR, "  The selected device does not support RMI flashing\n");
        return 4;
    }
    TRACE_LINE(TRACE_ERROR, "  The selected device supports RMI flashing\n");

    // This object lives until the method returns, so planning and writing both run within its
    // scope, and every return path below ends it.
    CRMIBackdoorMode backdoor(this);
    if (!backdoor.EnterRMIBackdoor()) {
        TRACE_MSG(scope, TRACE_LOG, "Unable to enter RMI backdoor.\n");
        return 7;
    }

    // Nothing that changes the flash happens before the whole plan has passed.
    CReflashPlan plan;
    const DWORD refusal = PlanReflash(scope, timer, ImageSource{path, image, size}, plan);
    if (refusal != 0)
        return refusal;
    // The hold is handed over empty and filled by CarryOutPlan, but it belongs to this method. It
    // therefore outlasts both CarryOutPlan and the backdoor object.
    const DWORD result = CarryOutPlan(scope, timer, plan, force, &newId, uninterruptible);
    // The ID is copied out before the result is tested. If a later sub-device fails, the caller
    // still gets the ID read after the last one that was finished.
    if (newFirmwareId)
        *newFirmwareId = newId;
    if (result != 0)
        return result;
    TRACE_MSG(scope, TRACE_LOG, "Reflash successful\n");
    return 0;
}

LONG CReflashDevice::BootloaderVersionOf(const BYTE bootloaderId[2]) {
    // The second ID byte is the version as an ASCII digit: 0x35 is '5' and gives 5. Anything that
    // is not a digit gives -1, which CanLockDown refuses.
    return std::isdigit(bootloaderId[1]) ? bootloaderId[1] - '0' : -1;
}

// Makes every check that can be made without writing to the flash, for all sub-devices, and marks
// the plan as checked only when all have passed. The order matters: the device count is needed to
// judge the image, and the image must be loaded before it can be compared with each sub-device.
DWORD CReflashDevice::PlanReflash(TraceScope& scope, CReflashTime& timer, const ImageSource& source,
                                  CReflashPlan& plan) {
    TRACE_LINE(TRACE_DETAIL, "QueryDeviceCount\n");
    if (!QueryDeviceCount()) {
        TRACE_MSG(scope, TRACE_LOG, "QueryDeviceCount Failed\n");
        return 8;
    }
    // Tested before the image is loaded or any record is taken, as the loops below and in
    // CarryOutPlan run up to this count.
    if (m_dwSubDeviceCount > kMaxSubDevices) {
        TRACE_MSG(scope, TRACE_LOG, "Device reports %u sub-devices, at most %u can be reflashed\n",
                  m_dwSubDeviceCount, kMaxSubDevices);
        return 8;
    }

    timer.GetTimeSpan(FALSE, nullptr, nullptr);
    DWORD result = 0;
    if (source.path.empty()) {
        result = ReadFirmwareImgFromFile(nullptr, source.image, source.size);
    } else {
        const std::string narrow = Narrow(source.path);
        TRACE_LINE(TRACE_LOG, "ReadFirmwareImage %s\n", narrow.c_str());
        result = ReadFirmwareImgFromFile(narrow.c_str(), nullptr, 0);
    }
    if (result != 0) {
        TRACE_MSG(scope, TRACE_LOG, "ReadFirmwareImgFromFile failed\n");
        return result;
    }
    timer.GetTimeSpan(FALSE, "Reading firmware image from file took: ", nullptr);
    // Sub-device i is flashed from image i: an image for fewer devices is refused
    // before anything is written.
    if (m_dwImageDescriptorCount < m_dwSubDeviceCount) {
        TRACE_MSG(scope, TRACE_LOG, "The image holds %u device images, the device has %u\n",
                  m_dwImageDescriptorCount, m_dwSubDeviceCount);
        return 6;
    }

    // Sub-device 0 keeps its record for the reflash; the others are queried
    // again, as the reflash of each needs, once the one before is written.
    RMIDeviceInfo* first = TakeDeviceRecord();
    // QueryDeviceCount has just emptied the pool, so this is record 0, the one CarryOutPlan uses
    // for sub-device 0. The bus still points to sub-device 0 from that call as well.
    if (!first || !QueryDeviceInfo(*first)) {
        TRACE_MSG(scope, TRACE_LOG, "QueryDeviceInfo failed\n");
        return 8;
    }
    WriteBusSelect(0);
    result = PlanSubDevice(scope, *first, 0, plan);
    // The loop ends at the first refusal. Its records are local, so the pool still holds just
    // record 0 when the writing begins.
    for (DWORD j = 1; result == 0 && j < m_dwSubDeviceCount; ++j) {
        WriteBusSelect(static_cast<WORD>(j));
        RMIDeviceInfo other;
        if (!QueryDeviceInfo(other)) {
            TRACE_MSG(scope, TRACE_LOG, "QueryDeviceInfo failed\n");
            result = 8;
            break;
        }
        result = PlanSubDevice(scope, other, j, plan);
    }
    // This runs after a refusal too. CarryOutPlan relies on it, since it does not select the bus
    // for sub-device 0.
    if (m_dwSubDeviceCount > 1)
        WriteBusSelect(0);
    if (result != 0)
        return result;
    // Must stay the last step: FlashWriteLicense passes on only a checked plan, and without one
    // every guarded write step refuses.
    plan.m_bChecked = true;
    return 0;
}

// Checks one sub-device against the image with the same index. It returns the code of the image
// check, 14 if a lockdown would be needed but could not be done, or 0 after adding the device to
// the plan.
DWORD CReflashDevice::PlanSubDevice(TraceScope& scope, RMIDeviceInfo& record, DWORD index,
                                    CReflashPlan& plan) {
    TRACE_LINE(TRACE_LOG, "\n          ---->ReadFirmwareImageForDevice\n");
    ImageDescriptor& descriptor = m_imageDescriptors[index];
    const DWORD result = ReadFirmwareImageForDevice(record, descriptor);
    if (result != 0) {
        TRACE_MSG(scope, TRACE_LOG, "ReadFirmwareImage failed\n");
        return result;
    }
    if (record.unlocked) {
        // The lockdown is the first write of an unlocked device: what would
        // refuse it must refuse the whole reflash now.
        if (!CanLockDown(scope, BootloaderVersionOf(record.bootloaderId), TRUE, descriptor))
            return 14;
        // LockDownDevice sends each lockdown block in a single register write, so a block has to
        // fit into the longest one the device access allows.
        if (imageformat::kLockdownBlockSize > LongestRegisterWrite()) {
            TRACE_LINE(TRACE_LOG, "Lockdown blocks of %u bytes are too long for one transfer\n",
                       static_cast<unsigned>(imageformat::kLockdownBlockSize));
            return 14;
        }
    }
    // Entries are added in the order of the calls, 0 first and then upwards, so an entry's
    // position is the index of its sub-device.
    plan.m_subDevices.push_back(AsPlanned(record));
    return 0;
}

// Writes the sub-devices one after another: enable flash, firmware, configuration, then leave the
// bootloader. It stops at the first failure with that step's code, leaving later sub-devices
// untouched. The plan must already be checked.
DWORD CReflashDevice::CarryOutPlan(TraceScope& scope, CReflashTime& timer, const CReflashPlan& plan,
                                   BOOL force, DWORD* newFirmwareId,
                                   std::optional<platform::InterruptHold>& uninterruptible) {
    // From here on the device leaves its firmware: a request to end the
    // program waits until the reflash is over.
    uninterruptible.emplace(platform::DefaultPlatform().interrupts);
    // The permission to write lasts as long as this object, so each return below withdraws it.
    FlashWriteLicense license(*this, plan);
    for (DWORD i = 0; i < m_dwSubDeviceCount; ++i) {
        s_dwFirmwareBlockCounter = 0;
        // The plan left the bus at sub-device 0.
        if (i >= 1) {
            if (!RequerySubDevices(scope, i, plan))
                return 8;
            // RequerySubDevices leaves the bus at sub-device 0, so the one to be flashed has to be
            // selected after that call, not before.
            WriteBusSelect(static_cast<WORD>(i));
        }
        RMIDeviceInfo& record = m_deviceRecords[i];
        ImageDescriptor& descriptor = m_imageDescriptors[i];

        TRACE_LINE(TRACE_LOG, "\n          ---->EnableFlash\n");
        if (!EnableFlash(record, force, TRUE)) {
            TRACE_LINE(TRACE_LOG, "Failed to enable flash, retry.\n");
            // The retry goes without force. If the first attempt did bring the device into the
            // bootloader, EnableFlash now sees that in the status and does not send the command
            // again.
            if (!EnableFlash(record, FALSE, TRUE)) {
                TRACE_MSG(scope, TRACE_LOG, "EnableFlash failed\n");
                return 9;
            }
        }
        OnFlashEnabled();
        TRACE_LINE(TRACE_LOG, "\n          ---->ProgramFirmware\n");
        DWORD result = ProgramFirmware(record, descriptor);
        if (result != 0) {
            TRACE_MSG(scope, TRACE_LOG, "ProgramFirmware failed\n");
            return result;
        }
        TRACE_LINE(TRACE_LOG, "\n          ---->WriteConfigToDevice\n");
        if (!WriteConfigToDevice(record, descriptor, TRUE)) {
            TRACE_MSG(scope, TRACE_LOG, "WriteConfigToDevice failed\n");
            return 12;
        }
        // If a reboot is required, the device is not taken out of the bootloader here and no new
        // ID is read, so the caller's ID stays 0.
        if (!IsRebootRequired()) {
            result = FinishSubDevice(scope, record, force, newFirmwareId);
            if (result != 0)
                return result;
        }
        timer.GetTimeSpan(FALSE, "Flashing the firmware to the device took: ", nullptr);
    }

    if (m_bMultiDevice) {
        RMIDeviceInfo& first = m_deviceRecords[0];
        // After the loop the bus still points to the last sub-device. It must return to 0 before
        // the reset, which is meant for the first record.
        WriteBusSelect(0);
        ResetDevice(first);
        WaitForAttention(first);
        EngineClock().Sleep(kBetweenAttentionMs);
        SetRMIMode(1);
        WaitForAttention(first);
        SetRMIMode(0);
    }
    return 0;
}

// Queries all sub-devices from 1 upwards into records from the pool and compares the one at index
// with the plan. It returns FALSE if the pool is used up, a query fails or the answers differ;
// CarryOutPlan turns that into code 8.
BOOL CReflashDevice::RequerySubDevices(TraceScope& scope, DWORD index, const CReflashPlan& plan) {
    BYTE mask = 0;
    for (DWORD j = 1; j < m_dwSubDeviceCount; ++j) {
        WriteBusSelect(static_cast<WORD>(j));
        RMIDeviceInfo* record = TakeDeviceRecord();
        if (!record || !QueryDeviceInfo(*record)) {
            TRACE_MSG(scope, TRACE_LOG, "QueryDeviceInfo failed\n");
            return FALSE;
        }
        // Each sub-device that answered sets the bit of its index; bit 0 stays clear. With three
        // sub-devices the mask ends as 0x06.
        mask = static_cast<BYTE>(mask | (1u << j));
    }
    WriteBusSelect(0);
    // Done once per reflash, before the first sub-device beyond 0 is flashed. The writes go to
    // sub-device 0, which is why the bus is set back to it just above.
    if (index == 1) {
        RMIDeviceInfo& first = m_deviceRecords[0];
        const BYTE wake = kSubDeviceWake;
        WriteRegistersBlock(first.f01CommandBase, &wake, 1, 0, FALSE);
        if (SupportsAttention())
            WaitForAttention(m_deviceRecords[1]);
        BYTE x = 0;
        ReadRegistersBlock(static_cast<WORD>(first.f01QueryBase + 1), &x, 1, 0);
        // The register for the mask lies at a different offset depending on bit 5 of the query
        // byte. With a control base of 0x14 it is 0x18 if the bit is set and 0x16 if not.
        const WORD control = static_cast<WORD>(first.f01ControlBase + ((x & 0x20) ? 4 : 2));
        WriteRegistersBlock(control, &mask, 1, 0, FALSE);
    }
    // The sub-device was checked as it answered before anything was written;
    // one that answers otherwise now is not the device the plan was made for.
    if (!(AsPlanned(m_deviceRecords[index]) == plan.SubDevice(index))) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Sub-device %u no longer answers as it did when the image was checked\n",
                  static_cast<unsigned>(index));
        return FALSE;
    }
    return TRUE;
}

// Takes a flashed sub-device back to its firmware and reads the new ID. With force it only resets
// the device; otherwise DisableFlash must also see it leave the bootloader, with one retry before
// code 10.
DWORD CReflashDevice::FinishSubDevice(TraceScope& scope, RMIDeviceInfo& record, BOOL force,
                                      DWORD* newFirmwareId) {
    if (force) {
        ResetDevice(record);
    } else {
        TRACE_LINE(TRACE_LOG, "\n          ---->DisableFlash\n");
        if (!DisableFlash(record)) {
            TRACE_MSG(scope, TRACE_LOG, "DisableFlash failed, try again.\n");
            if (!DisableFlash(record)) {
                TRACE_MSG(scope, TRACE_LOG, "DisableFlash failed.\n");
                return 10;
            }
        }
    }
    TRACE_LINE(TRACE_LOG, "\n          ---->Get firmware ID from reflashed device\n");
    DWORD newId = 0;
    // The caller's value is written only after this succeeds, so a failure with code 13 leaves the
    // earlier one in place.
    if (!GetVarnelID(&newId)) {
        TRACE_MSG(scope, TRACE_DETAIL, "Get firmware ID failed\n");
        return 13;
    }
    *newFirmwareId = newId;
    TRACE_LINE(TRACE_LOG, "New FW Id: %d\n", static_cast<int>(newId));
    return 0;
}

// Stores a pointer to the plan, not a copy, so the plan must outlive this object. In Reflash the
// plan is a local that lives past the call to CarryOutPlan.
CReflashDevice::FlashWriteLicense::FlashWriteLicense(CReflashDevice& device,
                                                     const CReflashPlan& plan)
    : m_device(device) {
    m_device.m_pCarriedPlan = plan.Checked() ? &plan : nullptr;
}

CReflashDevice::FlashWriteLicense::~FlashWriteLicense() {
    m_device.m_pCarriedPlan = nullptr;
}

// The common gate of the steps that change flash contents: firmware, lockdown, configuration erase
// and configuration write. It passes only while a license holds a checked plan. A new step that
// writes or erases needs the same call.
BOOL CReflashDevice::FlashWritesAllowed(TraceScope& scope, const char* step) const {
    if (m_pCarriedPlan && m_pCarriedPlan->Checked())
        return TRUE;
    TRACE_MSG(scope, TRACE_ERROR, "%s refused: the reflash was not checked whole beforehand\n",
              step);
    return FALSE;
}

// Used twice with the same rules: by PlanSubDevice before anything is written and by
// LockDownDevice just before the act. A condition added here therefore refuses during planning,
// while the device is still unchanged.
BOOL CReflashDevice::CanLockDown(TraceScope& scope, LONG bootloaderVersion, BOOL unlocked,
                                 const ImageDescriptor& descriptor) {
    if (bootloaderVersion == -1) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Bootloader lockdown command may not be supported in the version of the "
                  "bootloader, cannot determine bootloader version\n");
        return FALSE;
    }
    // An ID digit of '1' is refused here and '2' is the lowest that passes. The -1 for an unknown
    // version is caught above, so it gets its own trace text.
    if (bootloaderVersion < 2) {
        TRACE_MSG(scope, TRACE_DETAIL,
                  "Bootloader lockdown command supported in V2 and new version, saw bootloader "
                  "version %d\n",
                  static_cast<int>(bootloaderVersion));
        return FALSE;
    }
    if (!unlocked) {
        TRACE_MSG(scope, TRACE_LOG, "Device is not unlocked, may be locked previously\n");
        return FALSE;
    }
    if (descriptor.imageVersion < 2 || !descriptor.lockdownData) {
        TRACE_MSG(scope, TRACE_LOG,
                  "Device is not locked and image file V%d does not contain lockdown data\n",
                  descriptor.imageVersion);
        return FALSE;
    }
    return TRUE;
}

// Brings the device into its bootloader and sets the bootloader version in the record, which
// LockDownDevice needs. If the device is already there and force is not set, it sends nothing and
// only sets the version.
BOOL CReflashDevice::EnableFlash(RMIDeviceInfo& record, BOOL force, BOOL wait) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::EnableFlash");
    // With force the status is not even read, and the enable sequence runs in any case.
    const bool running = force || !(ReadDeviceStatus(record) & kStatusFlashProgramming);
    if (running) {
        // The ID has to be in the block data register before the enable command is sent, and the
        // loop below waits until the control register is idle again.
        WriteBootloadID(record);
        const std::int64_t start = EngineClock().WallSeconds();
        while (ReadFlashCommand(record, 3) != 0) {
            // A clock that fails counts as time running out, never as none passing.
            const std::int64_t now = EngineClock().WallSeconds();
            // The clock counts whole seconds, so the limit is a difference of two: with a start of
            // 100, a reading of 101 goes on waiting and 102 gives up. The real wait is thus
            // between one and two seconds.
            if (now == -1 || start == -1 || now - start > 1) {
                TRACE_MSG(scope, TRACE_LOG,
                          "Timeout waiting for \"idle\" after writing bootloader ID\n");
                return FALSE;
            }
        }
        if (!WriteFlashCommand(record, kCommandFlashEnable, wait))
            return FALSE;
        // Without waiting, neither the mode is confirmed nor the bootloader version set, so a
        // caller that passes FALSE cannot rely on either.
        if (!wait)
            return TRUE;
        // WriteFlashCommand has scanned the table again by now, so this reads the status at the
        // bootloader's own address. Bit 6 must be set, or the enable counts as failed.
        if (!(ReadDeviceStatus(record) & kStatusFlashProgramming))
            return FALSE;
    }
    record.bootloaderVersion = BootloaderVersionOf(record.bootloaderId);
    return TRUE;
}

// Runs the firmware part in a fixed order: lockdown if unlocked, bootloader ID, optional erase,
// then the blocks. Each step has its own code: 14 for the lockdown, 9 for enabling again, 11 for
// the ID, 15 for the erase. A refused or failed firmware write gives 16.
DWORD CReflashDevice::ProgramFirmware(RMIDeviceInfo& record, ImageDescriptor& descriptor) {
    TRACE_SCOPE(scope, TRACE_LOG, "CReflashDevice::ProgramFirmware");
    if (!FlashWritesAllowed(scope, "Firmware write"))
        return 16;
    if (record.unlocked) {
        if (!LockDownDevice(record, descriptor))
            return 14;
        TRACE_MSG(scope, TRACE_LOG, "Device was unlocked, now it has been locked\n");
        // Force is needed here: the device was in the bootloader before the lockdown, and a status
        // that still says so would make EnableFlash skip the command. The call also scans the
        // table again and so refreshes the unlocked flag.
        if (!EnableFlash(record, TRUE, TRUE)) {
            TRACE_MSG(scope, TRACE_LOG, "re-enable of bootloader following lockdown failed\n");
            return 9;
        }
    }
    if (!WriteBootloadID(record))
        return 11;
    if (m_bEraseBeforeWrite && !WriteFlashCommand_EraseAll(record))
        return 15;
    if (!FlashFirmwareWrite(record, descriptor))
        return 16;
    return 0;
}

// Writes the lockdown blocks of the image, each as data followed by the command. The checks at the
// top repeat those of the plan, now with the version that EnableFlash stored.
BOOL CReflashDevice::LockDownDevice(RMIDeviceInfo& record, ImageDescriptor& descriptor) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::LockDownDevice");
    if (!CanLockDown(scope, record.bootloaderVersion, record.unlocked, descriptor) ||
        !FlashWritesAllowed(scope, "Lockdown"))
        return FALSE;
    BOOL ok = WriteFlashBlockNum(record, 0);
    const unsigned blocks =
        imageformat::LockdownBlocks(static_cast<unsigned>(descriptor.imageVersion));
    for (unsigned k = 0; k < blocks; ++k) {
        // Block k starts k whole blocks into the data, and the number of blocks follows from the
        // image version alone.
        const BYTE* data = descriptor.lockdownData + imageformat::kLockdownBlockSize * k;
        if (!WriteFlashBlockData(record, data, imageformat::kLockdownBlockSize))
            ok = FALSE;
        if (!WriteFlashCommand(record, kCommandLockDown, TRUE))
            ok = FALSE;
    }
    return ok;
}

// Writes one block of either area, trying up to three times. The staging buffer must hold
// blockSize + 1 bytes, which QueryDeviceInfo provides for.
BOOL CReflashDevice::WriteAreaBlock(TraceScope& scope, RMIDeviceInfo& record, const BYTE* source,
                                    DWORD available, BYTE command, BYTE* staging, WORD blockSize,
                                    BOOL firmware) {
    // The image's last block of an area may be short: it is padded with erased
    // bytes, never read past its end.
    const DWORD copied = std::min<DWORD>(available, blockSize);
    if (copied)
        std::memcpy(staging, source, copied);
    // With 10 bytes left and 16-byte blocks, 10 are copied and 6 are set to 0xFF. With none left,
    // the source is not touched and the whole block is 0xFF.
    std::memset(staging + copied, 0xFF, blockSize - copied);
    for (int attempt = 1; attempt <= kBlockTries; ++attempt) {
        BOOL ok;
        if (m_bCombinedWrite) {
            // Data and command go out as one run of bytes, the command directly behind the data:
            // for 16-byte blocks it is byte 16 of 17. This fits the layout in which the control
            // register follows the block data.
            staging[blockSize] = command;
            ok = WriteFlashBlockData(record, staging, static_cast<WORD>(blockSize + 1));
            if (SupportsAttention())
                WaitForAttention(record);
        } else {
            // The command is sent only if the data write succeeded; otherwise the bootloader would
            // program whatever the data register held before.
            ok = WriteFlashBlockData(record, staging, blockSize) &&
                 WriteFlashCommand(record, command, TRUE);
        }
        if (ok) {
            TRACE_MSG(scope, TRACE_DETAIL, "%d try succeed\n", attempt);
            return TRUE;
        }
        if (!firmware)
            TRACE_LINE(TRACE_LOG, "--------------\n");
        EngineClock().Sleep(kBlockRetryMs);
    }
    return FALSE;
}

// Writes the firmware area block by block. The number of blocks comes from the device, not from
// the image, so an image shorter than the area is filled up by WriteAreaBlock.
BOOL CReflashDevice::FlashFirmwareWrite(RMIDeviceInfo& record, ImageDescriptor& descriptor) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::FlashFirmwareWrite");
    TRACE_MSG(scope, TRACE_LOG, "Number of blocks %3d\n", record.firmwareBlockCount);
    const WORD blockSize = record.firmwareBlockSize;
    if (!FlashWritesAllowed(scope, "Firmware write") || !record.firmwareBlockBuffer ||
        !WriteFlashBlockNum(record, static_cast<WORD>(s_dwFirmwareBlockCounter)))
        return FALSE;
    // The shared counter is the loop variable itself, so after a failure it still names the block
    // that could not be written.
    for (; s_dwFirmwareBlockCounter < record.firmwareBlockCount; ++s_dwFirmwareBlockCounter) {
        const DWORD offset = s_dwFirmwareBlockCounter * blockSize;
        TRACE_LINE(TRACE_LOG, "Image data block %3d\n", static_cast<int>(s_dwFirmwareBlockCounter));
        ReportProgress(s_dwFirmwareBlockCounter, record.firmwareBlockCount);
        // With 16-byte blocks and 50 bytes of firmware, block 3 starts at 48 and has 2 bytes left.
        // Block 4 starts at 64, past the end, and the test gives 0 where the subtraction would
        // wrap round to a huge number.
        const DWORD available =
            descriptor.firmwareSize > offset ? descriptor.firmwareSize - offset : 0;
        // When nothing is left the offset is dropped, so the pointer never moves beyond the image
        // data.
        if (!WriteAreaBlock(scope, record, descriptor.firmwareData + (available ? offset : 0),
                            available, kCommandFirmwareWrite, record.firmwareBlockBuffer.get(),
                            blockSize, TRUE))
            return FALSE;
    }
    TRACE_MSG(scope, TRACE_LOG, "\n");
    return TRUE;
}

// Erases the configuration area if asked to and then writes it. The write is tried even after a
// failed erase, but the result stays FALSE.
BOOL CReflashDevice::WriteConfigToDevice(RMIDeviceInfo& record, ImageDescriptor& descriptor,
                                         BOOL erase) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteConfigToDevice");
    BOOL ok = TRUE;
    if (erase && !FlashConfigErase(record))
        ok = FALSE;
    if (!FlashConfigWrite(record, descriptor))
        ok = FALSE;
    return ok;
}

BOOL CReflashDevice::FlashConfigErase(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::FlashConfigErase");
    if (!FlashWritesAllowed(scope, "Configuration erase"))
        return FALSE;
    // Both steps run before their results are combined, so the erase command is sent whatever the
    // ID write reports.
    const BOOL idWritten = WriteBootloadID(record);
    const BOOL erased = WriteFlashCommand(record, kCommandConfigErase, TRUE);
    return idWritten && erased;
}

BOOL CReflashDevice::FlashConfigWrite(RMIDeviceInfo& record, ImageDescriptor& descriptor) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::FlashConfigWrite");
    const WORD blockSize = record.configBlockSize;
    if (!FlashWritesAllowed(scope, "Configuration write") || !record.configBlockBuffer ||
        !WriteFlashBlockNum(record, 0))
        return FALSE;
    // This index is local and begins at 0 on each call, unlike the shared counter of the firmware
    // area.
    for (DWORD i = 0; i < record.configBlockCount; ++i) {
        TRACE_MSG(scope, TRACE_LOG, "Config Blk %3d of %3d (size %d)\n", static_cast<int>(i),
                  record.configBlockCount, blockSize);
        const DWORD offset = i * blockSize;
        // Follows the same rule as in FlashFirmwareWrite: 0 once the block lies past the
        // configuration data, which WriteAreaBlock turns into a block of 0xFF.
        const DWORD available = descriptor.configSize > offset ? descriptor.configSize - offset : 0;
        if (!WriteAreaBlock(scope, record, descriptor.configData + (available ? offset : 0),
                            available, kCommandConfigWrite, record.configBlockBuffer.get(),
                            blockSize, FALSE))
            return FALSE;
    }
    return TRUE;
}

// Resets the device through the F01 command register, then enters backdoor mode again and looks
// for the device anew. It does not check which mode the device came up in; DisableFlash does that
// afterwards.
BOOL CReflashDevice::ResetDevice(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ResetDevice");
    const BYTE reset = 0x01;
    BOOL ok = WriteRegistersBlock(record.f01CommandBase, &reset, 1, 0, FALSE);
    if (!BeginRMIBackdoor())
        ok = FALSE;
    WaitAfterReset();
    TRACE_MSG(scope, TRACE_LOG, "--Redetect Device\n");
    DeviceHandleList devices;
    // The list is local and is dropped when the method returns; nothing here reads it.
    EnumerateDevices(devices, TRUE);
    return ok;
}

void CReflashDevice::WaitAfterReset() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WaitAfterReset");
    // Sleeps only where no attention signal exists: 5 seconds with block access, half a second
    // otherwise. With the signal it returns at once, and DisableFlash waits for the attention
    // itself.
    if (!SupportsAttention())
        EngineClock().Sleep(m_bBlockAccess ? kResetWaitBlockMs : kResetWaitMs);
}

// Resets the device and confirms that it now runs its firmware. TRUE means F01 was found and the
// flash programming bit is clear; the result of the reset itself is not what decides.
BOOL CReflashDevice::DisableFlash(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::DisableFlash");
    EngineClock().Sleep(kBeforeResetMs);
    TRACE_LINE(TRACE_LOG, "\n          ---->ResetDevice\n");
    ResetDevice(record);
    if (SupportsAttention()) {
        WaitForAttention(record);
        EngineClock().Sleep(kBetweenAttentionMs);
        SetRMIMode(1);
        // Only the first record of a device with several sub-devices waits for a second attention
        // after the mode change.
        if (m_bMultiDevice && record.recordIndex == 0)
            WaitForAttention(record);
    }
    for (int attempt = 0; attempt < kDisableFlashScans; ++attempt) {
        // The firmware has its own table, so the addresses from the bootloader are replaced before
        // the status is read. A second scan follows if the first does not find F01.
        ReadPageDescriptionTable(record);
        if (record.f01Entry[5] != 0)
            break;
        TRACE_MSG(scope, TRACE_LOG,
                  "Flash disabled - F01 page description table not found(try %d)\n",
                  kDisableFlashScans - 1 - attempt);
        if (attempt == kDisableFlashScans - 1)
            return FALSE;
    }
    const BYTE status = ReadDeviceStatus(record);
    TRACE_MSG(scope, TRACE_LOG, "F01 data register: 0x%X\n", status);
    // A clear bit 6 means the device has left the bootloader, which is the only way this method
    // succeeds.
    if (!(status & kStatusFlashProgramming))
        return TRUE;
    TRACE_MSG(scope, TRACE_LOG, "Reset in bootloader mode");
    // The low four bits give the reason for staying in the bootloader: a status of 0x44 has bit 6
    // set and code 4, a failed configuration CRC. The code only selects the trace text, and the
    // result is FALSE for each of them.
    switch (status & 0x0F) {
        case 4:
            TRACE_MSG(scope, TRACE_LOG, " - config CRC failed\n");
            break;
        case 5:
            TRACE_MSG(scope, TRACE_LOG, " - firmware CRC failed\n");
            break;
        case 6:
            TRACE_MSG(scope, TRACE_LOG, " - CRC in progress\n");
            break;
        default:
            break;
    }
    return FALSE;
}
