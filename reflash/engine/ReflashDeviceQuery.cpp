// The page description table scan, the device query, the status reads and the
// sub-device count of the reflash device.
#include <cstring>

#include "Lib/Trace.h"
#include "reflash/engine/ReflashDevice.h"

namespace {

constexpr WORD kPdtFirstEntry = 0xE9;
// This bound is exclusive. Counting down from 0xE9 in steps of 6, the last address the scan can
// reach is 0x0B.
constexpr WORD kPdtLowestAddress = 0x0A;
constexpr WORD kPdtEntrySize = 6;
constexpr WORD kBusSelectRegister = 0xFE;
constexpr BYTE kFunctionF01 = 0x01;
constexpr BYTE kFunctionF34 = 0x34;

// Puts together a 16-bit value sent low byte first: the bytes 0x10, 0x02 give 0x0210, which is
// 528.
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

}  // namespace

// Scans the function table from the top down, then derives every F01 and F34 register address the
// other methods use. A missing function does not by itself make it return FALSE, so a caller that
// needs F01 or F34 must test byte 5 of its entry. It has to run again whenever the device changes
// between firmware and bootloader, because each has its own table.
BOOL CReflashDevice::ReadPageDescriptionTable(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_LOG, "CReflashDevice::ReadPageDescriptionTable");
    // Only the function number is cleared, which marks the entry as not found. The other bytes
    // keep the values of an earlier scan until a new entry is copied over them.
    record.f01Entry[5] = 0;
    record.f34Entry[5] = 0;
    int functions = 0;
    for (WORD a = kPdtFirstEntry; a > kPdtLowestAddress; a -= kPdtEntrySize) {
        // As used below, bytes 0 to 3 hold the query, command, control and data base addresses,
        // byte 4 holds flags and byte 5 the function number.
        BYTE entry[kPdtEntrySize] = {};
        if (!ReadRegistersBlock(a, entry, kPdtEntrySize, 0)) {
            TRACE_MSG(scope, TRACE_LOG, "Failed to read block for PDT\n");
            return FALSE;
        }
        TRACE_MSG(scope, TRACE_LOG, "Read from address 0x%x\n", a);
        const BYTE function = entry[5];
        if (function == kFunctionF01) {
            std::memcpy(record.f01Entry, entry, kPdtEntrySize);
        } else if (function == kFunctionF34) {
            std::memcpy(record.f34Entry, entry, kPdtEntrySize);
            // The flag is set back first because the same record is scanned repeatedly and the new
            // table may describe a different layout. Either of the two bits in 0x60 is enough to
            // set it.
            record.hasPacketRegisters = FALSE;
            if (entry[4] & 0x60) {
                TRACE_LINE(TRACE_DETAIL, "Device has Packet Registers\n");
                record.hasPacketRegisters = TRUE;
            }
        } else if (function == 0) {
            // A function number of zero ends the table, so lower addresses are not read.
            TRACE_LINE(TRACE_LOG, "End of entries indicator found.\n");
            break;
        }
        TRACE_LINE(TRACE_LOG, "Function $%02X found.\n", function);
        ++functions;
    }
    // The count of functions only picks the trace text; nothing else depends on it.
    TRACE_LINE(TRACE_LOG, functions == 2 ? "Bootloader PDT\n" : "UI PDT\n");

    record.f01ControlBase = record.f01Entry[2];
    record.f01CommandBase = record.f01Entry[1];
    record.f01DataBase = record.f01Entry[3];
    record.f01InterruptStatusReg = static_cast<WORD>(record.f01DataBase + 1);
    record.f01QueryBase = record.f01Entry[0];

    // q and d are the F34 query and data base addresses. Every F34 register below is an offset
    // from one of them.
    const WORD q = record.f34Entry[0];
    const WORD d = record.f34Entry[3];
    record.f34BootloaderIdReg = q;
    if (record.hasPacketRegisters) {
        // In this layout one size register and one count register serve both areas;
        // QueryDeviceInfo reads the separate firmware and configuration counts out of the latter.
        record.f34FlashPropertiesReg = static_cast<WORD>(q + 1);
        record.f34BlockSizeReg = static_cast<WORD>(q + 2);
        record.f34BlockCountReg = static_cast<WORD>(q + 3);
        TRACE_LINE(TRACE_LOG, "BootID = 0x%x\n", record.f34BootloaderIdReg);
        TRACE_LINE(TRACE_LOG, "FlashProperties = 0x%x\n", record.f34FlashPropertiesReg);
        TRACE_LINE(TRACE_LOG, "BlockSize = 0x%x\n", record.f34BlockSizeReg);
        TRACE_LINE(TRACE_LOG, "BlockCountPacket = 0x%x\n", record.f34BlockCountReg);
    } else {
        // Here the values lie one after another: the two ID bytes at q, the properties at q+2, the
        // block size at q+3, the firmware count at q+5 and the configuration count at q+7. Both
        // areas share the size at q+3, so the two size registers are the same address.
        record.f34FlashPropertiesReg = static_cast<WORD>(q + 2);
        record.f34FirmwareBlockSizeReg = static_cast<WORD>(q + 3);
        record.f34FirmwareBlockCountReg = static_cast<WORD>(q + 5);
        record.f34ConfigBlockSizeReg = static_cast<WORD>(q + 3);
        record.f34ConfigBlockCountReg = static_cast<WORD>(q + 7);
    }

    // The properties byte is read at q+2 in every layout.
    BYTE properties = 0;
    if (!ReadRegistersBlock(static_cast<WORD>(q + 2), &properties, 1, 0))
        return FALSE;

    if (record.hasPacketRegisters) {
        // With packet registers, block number, data, control and status each have one address, so
        // the block size does not shift the control register.
        record.f34BlockNumberReg = d;
        record.f34BlockDataReg = static_cast<WORD>(d + 1);
        record.m_usiF34Reflash_CtrlReg = static_cast<WORD>(d + 2);
        record.m_usiF34Reflash_StatusReg = static_cast<WORD>(d + 3);
    } else if (properties & 0x01) {
        BYTE size[2] = {};
        // The control register lies directly behind the block data in this layout, so its address
        // cannot be known before the block size has been read.
        if (!ReadRegistersBlock(static_cast<WORD>(q + 3), size, 2, 0))
            return FALSE;
        const WORD blockSize = Le16(size);
        record.f34BlockNumberReg = d;
        record.f34BlockDataReg = static_cast<WORD>(d + 2);
        // With d = 0x00 and 16-byte blocks, the data starts at 0x02 and the control register is at
        // 0x12. Control and status are one register, which the two read methods separate by mask.
        record.m_usiF34Reflash_CtrlReg = static_cast<WORD>(d + 2 + blockSize);
        record.m_usiF34Reflash_StatusReg = static_cast<WORD>(d + 2 + blockSize);
    } else {
        // In the remaining layout the shared control and status register comes first, then the two
        // bytes of the block number, then the data. No block size is needed to place them.
        record.f34BlockNumberReg = static_cast<WORD>(d + 1);
        record.f34BlockDataReg = static_cast<WORD>(d + 3);
        record.m_usiF34Reflash_CtrlReg = d;
        record.m_usiF34Reflash_StatusReg = d;
    }
    TRACE_LINE(TRACE_LOG, "===================================\n");
    TRACE_LINE(TRACE_LOG, "F34_StatusReg located:   0x%02X\n", record.m_usiF34Reflash_StatusReg);
    TRACE_LINE(TRACE_LOG, "F34_CtrlReg located:   0x%02X\n", record.m_usiF34Reflash_CtrlReg);
    TRACE_LINE(TRACE_LOG, "F34_BlockNum located:  0x%02X\n", record.f34BlockNumberReg);
    TRACE_LINE(TRACE_LOG, "F34_BlockData located: 0x%02X\n", record.f34BlockDataReg);
    TRACE_LINE(TRACE_LOG, "===================================\n\n");

    // This flag decides whether the reflash includes a lockdown: PlanSubDevice checks for it in
    // advance and ProgramFirmware carries it out.
    record.unlocked = (properties & 0x02) ? TRUE : FALSE;
    TRACE_LINE(TRACE_LOG, "Unlocked Generic Bootloader=%s\n", record.unlocked ? "True" : "False");

    TRACE_MSG(scope, TRACE_DETAIL, "Reading bootload ID\n");
    std::memset(record.bootloaderId, 0, sizeof record.bootloaderId);
    if (!ReadRegistersBlock(record.f34BootloaderIdReg, record.bootloaderId, 2, 0))
        return FALSE;
    TRACE_LINE(TRACE_LOG, "Bootload ID = %d\n", record.bootloaderId[0]);
    return TRUE;
}

// Fills a record with all that planning and flashing need: register addresses, block sizes and
// counts, and the staging buffers. Page 0 must be selected before the scan, and the F01 and F34
// entries must be present before any register derived from them is read.
BOOL CReflashDevice::QueryDeviceInfo(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::QueryDeviceInfo");
    if (!WritePageSelect(0)) {
        TRACE_MSG(scope, TRACE_LOG, "Failed to write page selector\n");
        return FALSE;
    }
    if (!ReadPageDescriptionTable(record)) {
        TRACE_MSG(scope, TRACE_LOG, "Failed to read page description table\n");
        return FALSE;
    }
    if (record.f01Entry[5] == 0) {
        TRACE_MSG(scope, TRACE_LOG, "F01 page description table not found\n");
        return FALSE;
    }
    if (record.f34Entry[5] == 0) {
        TRACE_MSG(scope, TRACE_LOG, "F34 page description table not found.\n");
        return FALSE;
    }
    const BYTE status = ReadDeviceStatus(record);
    TRACE_LINE(TRACE_LOG, "Configured: %s\n", (status & 0x80) ? "false" : "true");
    TRACE_LINE(TRACE_LOG, "FlashProg:  %s\n", (status & 0x40) ? "true" : "false");
    TRACE_LINE(TRACE_LOG, "StatusCode: 0x%X \n", status & 0x0F);
    // Bit 6 of the device status is set while the bootloader is active, so a status of 0x41 gives
    // 1 here.
    record.flashProgramming = (status & 0x40) ? 1 : 0;
    TRACE_LINE(TRACE_LOG, "Int StatusCode: 0x%X \n", ReadDeviceIntStatus(record));

    // A failed read leaves the value 0, which the size check then refuses.
    if (record.hasPacketRegisters) {
        BYTE size[2] = {};
        BYTE counts[8] = {};
        ReadRegistersBlock(record.f34BlockSizeReg, size, 2, 0);
        ReadRegistersBlock(record.f34BlockCountReg, counts, 8, 0);
        // Both areas get the same block size. Count bytes 0x00, 0x02, 0x20, 0x00 mean 512 firmware
        // blocks and 32 configuration blocks; the last four of the eight bytes are not used.
        record.firmwareBlockSize = Le16(size);
        record.configBlockSize = Le16(size);
        record.firmwareBlockCount = Le16(counts);
        record.configBlockCount = Le16(counts + 2);
    } else {
        BYTE value[2] = {};
        ReadRegistersBlock(record.f34FirmwareBlockSizeReg, value, 2, 0);
        record.firmwareBlockSize = Le16(value);
        // The buffer is shared by four reads. Clearing it before each one keeps a failed read from
        // passing off the previous number as its own.
        value[0] = value[1] = 0;
        ReadRegistersBlock(record.f34FirmwareBlockCountReg, value, 2, 0);
        record.firmwareBlockCount = Le16(value);
        value[0] = value[1] = 0;
        ReadRegistersBlock(record.f34ConfigBlockSizeReg, value, 2, 0);
        record.configBlockSize = Le16(value);
        value[0] = value[1] = 0;
        ReadRegistersBlock(record.f34ConfigBlockCountReg, value, 2, 0);
        record.configBlockCount = Le16(value);
    }
    TRACE_MSG(scope, TRACE_LOG, "reading UI blockSize and blockCount\n");
    TRACE_LINE(TRACE_LOG, "firmwareBlockSize, firmwareBlockCount: %d, %d\n",
               record.firmwareBlockSize, record.firmwareBlockCount);
    TRACE_LINE(TRACE_LOG, "reading config blockSize and blockCount\n");
    TRACE_LINE(TRACE_LOG, "configBlockSize, configBlockCount: %d, %d\n", record.configBlockSize,
               record.configBlockCount);
    // The extra byte is where WriteAreaBlock puts the command when data and command go out in one
    // transfer. It also means a block size of 0 still gives a valid one-byte buffer.
    record.firmwareBlockBuffer = std::make_unique<BYTE[]>(record.firmwareBlockSize + 1u);
    record.configBlockBuffer = std::make_unique<BYTE[]>(record.configBlockSize + 1u);
    return TRUE;
}

BYTE CReflashDevice::ReadDeviceStatus(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ReadDeviceStatus");
    BYTE status = 0;  // what a failed read reports
    ReadRegistersBlock(record.f01DataBase, &status, 1, 0);
    return status;
}

BYTE CReflashDevice::ReadDeviceIntStatus(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ReadDeviceIntStatus");
    BYTE status = 0;
    ReadRegistersBlock(record.f01InterruptStatusReg, &status, 1, 0);
    return status;
}

// Chooses the sub-device that the following register accesses reach. Only the low byte of the
// index is sent.
BOOL CReflashDevice::WriteBusSelect(WORD index) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteBusSelect");
    const BYTE value = static_cast<BYTE>(index & 0xFF);
    return WriteRegistersBlock(kBusSelectRegister, &value, 1, 0, FALSE);
}

// Asks sub-device 0 how many sub-devices there are and starts the record pool afresh. The scan
// uses a local record, so none is taken from the pool here.
BOOL CReflashDevice::QueryDeviceCount() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReFlashDeviceInfo::QueryDeviceCount");
    m_dwDeviceRecordCount = 0;
    RMIDeviceInfo record;
    WriteBusSelect(0);
    ReadPageDescriptionTable(record);
    BYTE properties = 0;
    ReadRegistersBlock(static_cast<WORD>(record.f01QueryBase + 1), &properties, 1, 0);
    if (properties & 0x04) {
        BYTE counts = 0;
        ReadRegistersBlock(static_cast<WORD>(record.f01QueryBase + 21), &counts, 1, 0);
        // The count is the product of two three-bit fields plus one for the first device: 0x0B has
        // the fields 3 and 1 and gives 4. The fields allow at most 7 * 7 + 1 = 50, and PlanReflash
        // refuses more than kMaxSubDevices.
        m_dwSubDeviceCount = (counts & 0x07) * ((counts >> 3) & 0x07) + 1u;
        m_bMultiDevice = TRUE;
    } else {
        m_dwSubDeviceCount = 1;
        m_bMultiDevice = FALSE;
    }
    return TRUE;
}

// Refreshes the stored firmware ID and hands it to the caller if a pointer was given. The return
// value is 0 in every case, so it says nothing about whether the ID could be read.
LONG CReflashDevice::QueryInfo(DWORD* firmwareId) {
    TRACE_SCOPE(scope, TRACE_DETAIL, "CReflashDevice::QueryInfo");
    DWORD id = m_dwFirmwareId;
    GetVarnelID(&id);
    m_dwFirmwareId = id;
    if (firmwareId)
        *firmwareId = id;
    SetRMIMode(0);
    return 0;
}
