// The flash command protocol of the bootloader's F34 function: issuing and
// confirming a command, erase-all with its polling, block number, block data
// and bootloader ID writes, and the two reads that decode completion.
#include "Lib/Trace.h"
#include "platform/Clock.h"
#include "reflash/engine/ReflashDevice.h"

namespace {

constexpr BYTE kCommandEraseAll = 0x03;
constexpr BYTE kCommandFlashEnable = 0x0F;
constexpr std::uint32_t kBlockAccessSettleMs = 50;
constexpr std::uint32_t kEnableSettleMs = 3000;
constexpr std::uint32_t kEraseWaitMs = 5000;
constexpr std::uint32_t kErasePollMs = 200;
// At 200 ms each, ten polls add about two seconds to the wait that comes before them, not counting
// the register reads.
constexpr int kErasePolls = 10;

// The position in the table is the command code, so the "undefined" entries have to stay: without
// them "flash enable" would no longer sit at index 0x0F.
const char* const kCommandNames[16] = {
    "undefined",    "firmware crc", "firmware write", "erase all",    "lock down", "config read",
    "config write", "config erase", "undefined",      "undefined",    "undefined", "undefined",
    "undefined",    "undefined",    "undefined",      "flash enable",
};

const char* const kStatusTexts[8] = {
    "success",
    "reserved",
    "flash programming not enabled",
    "invalid block number",
    "block not erased",
    "erase key incorrect",
    "unknown erase/program failure",
    "device has been reset",
};

const char* CommandName(BYTE command) {
    // The mask limits the index to 0 through 15, so no byte can read past the table. A code above
    // 0x0F gets the name of its low four bits.
    return kCommandNames[command & 0x0F];
}

// The text is taken by the error value: the bootloader's "enabled" bit 7 would
// otherwise index past the table. Errors past it have no text of their own.
const char* StatusText(BYTE error) {
    return error < 8 ? kStatusTexts[error] : "unknown status";
}

}  // namespace

// Returns the command bits of the control register. Zero means the bootloader is idle;
// WriteFlashCommand, EnableFlash and the erase polling all wait for or test that value.
BYTE CReflashDevice::ReadFlashCommand(RMIDeviceInfo& record, LONG retries) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ReadFlashStatus");
    TRACE_LINE(TRACE_LOG, "m_usiF34Reflash_CtrlReg address = 0x%x\n",
               record.m_usiF34Reflash_CtrlReg);
    BYTE value = 0;
    ReadRegistersBlock(record.m_usiF34Reflash_CtrlReg, &value, 1, retries);
    TRACE_LINE(TRACE_LOG, "ReadFlashCommand returned 0x%X(%d)\n", value, value);
    // Without packet registers, command and status share one register, so the status bits must be
    // cut off here. A raw 0x83 gives command 0x03, while ReadFlashStatus makes 0x80 of the same
    // byte.
    return static_cast<BYTE>(value & (record.hasPacketRegisters ? 0x3F : 0x0F));
}

BYTE CReflashDevice::ReadFlashStatus(RMIDeviceInfo& record, LONG retries) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ReadFlashStatus");
    TRACE_LINE(TRACE_LOG, "m_usiF34Reflash_StatusReg address = 0x%x\n",
               record.m_usiF34Reflash_StatusReg);
    BYTE value = 0;
    ReadRegistersBlock(record.m_usiF34Reflash_StatusReg, &value, 1, retries);
    TRACE_LINE(TRACE_LOG, "ReadFlashStatus returned 0x%X(%d)\n", value, value);
    // With a status register of its own the whole byte is passed on, and the caller separates the
    // error bits. In the shared register only the upper four bits belong to the status.
    return record.hasPacketRegisters ? value : static_cast<BYTE>(value & 0xF0);
}

BOOL CReflashDevice::WriteFlashBlockNum(RMIDeviceInfo& record, WORD block) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteFlashBlockNum");
    // The low byte goes first: block 300 is 0x012C and is sent as 0x2C, 0x01.
    const BYTE bytes[2] = {static_cast<BYTE>(block & 0xFF), static_cast<BYTE>(block >> 8)};
    return WriteRegistersBlock(record.f34BlockNumberReg, bytes, 2, 0, FALSE);
}

BOOL CReflashDevice::WriteFlashBlockData(RMIDeviceInfo& record, const BYTE* data, WORD length) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteFlashBlockData");
    return WriteRegistersBlock(record.f34BlockDataReg, data, length, 3, FALSE);
}

// Sends back the ID that ReadPageDescriptionTable last read from the device, through the block
// data register. The record must therefore have been scanned before this is called.
BOOL CReflashDevice::WriteBootloadID(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteBootloadID");
    return WriteFlashBlockData(record, record.bootloaderId, sizeof record.bootloaderId);
}

// Writes a command and, if wait is set, confirms it by reading the registers back. With wait FALSE
// the result says only that the register write went through, not that the command was carried out.
BOOL CReflashDevice::WriteFlashCommand(RMIDeviceInfo& record, BYTE command, BOOL wait) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteFlashCommand");
    TRACE_MSG(scope, TRACE_LOG, "command %s(0x%X|%d)\n", CommandName(command), command, command);
    // A failed write does not end the method when wait is set. The checks below still run and
    // trace what they find, but they can only turn the result to FALSE, never back to TRUE.
    BOOL ok = WriteRegistersBlock(record.m_usiF34Reflash_CtrlReg, &command, 1, 3, FALSE);
    if (!wait)
        return ok;
    if (m_bBlockAccess)
        EngineClock().Sleep(kBlockAccessSettleMs);
    if (SupportsAttention() && !WaitForAttention(record)) {
        TRACE_MSG(scope, TRACE_LOG, "WaitForAttention failed\n");
        return FALSE;
    }
    if (command == kCommandFlashEnable) {
        // The device has restarted into its bootloader, with its own table.
        ReadDeviceIntStatus(record);
        // Backdoor mode has to be entered again before the table scan below, since the restart
        // came after the caller entered it.
        if (!BeginRMIBackdoor()) {
            TRACE_MSG(scope, TRACE_ERROR, "Fail to enter RMI back door\n");
            return FALSE;
        }
        if (m_bBlockAccess && !SupportsAttention())
            EngineClock().Sleep(kEnableSettleMs);
        // The scan replaces the control and status addresses in the record. The idle and status
        // reads further down use these new addresses, so they must come after it.
        ReadPageDescriptionTable(record);
        // The scan clears byte 5 of both entries before it starts, so a zero here means that this
        // scan did not find the function, not that an old value was left.
        if (record.f01Entry[5] == 0) {
            TRACE_MSG(scope, TRACE_LOG, "Bootloader F01 page description table not found.\n");
            return FALSE;
        }
        if (record.f34Entry[5] == 0) {
            TRACE_MSG(scope, TRACE_LOG, "Bootloader F34 page description table not found.\n");
            return FALSE;
        }
    }
    // The control register holds the command code while the command is pending, so a value other
    // than zero counts as failure.
    const BYTE busy = ReadFlashCommand(record, 3);
    if (busy != 0) {
        TRACE_MSG(scope, TRACE_LOG,
                  "The %s command (%d) did not succeed: ReadFlashStatus 0x%X.\nDevice is not in "
                  "\"idle\" state\n",
                  CommandName(command), command, busy);
        ok = FALSE;
    }
    const BYTE status = ReadFlashStatus(record, 3);
    if (record.hasPacketRegisters) {
        // The upper two bits are no part of the error. A status of 0x80 gives error 0 and passes;
        // 0x82 gives error 2, "flash programming not enabled".
        const BYTE error = status & 0x3F;
        if (error != 0) {
            TRACE_MSG(scope, TRACE_LOG,
                      "The %s command (%d) did not succeed - flash status reports %s (error "
                      "%d)\n",
                      CommandName(command), command, StatusText(error), error);
            ok = FALSE;
        }
    }
    return ok;
}

// Starts the erase and decides its outcome by polling. It does not go through WriteFlashCommand,
// whose single check after the wait would fail an erase that is still running.
BOOL CReflashDevice::WriteFlashCommand_EraseAll(RMIDeviceInfo& record) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::WriteFlashCommand_EraseAll");
    TRACE_MSG(scope, TRACE_LOG, "Write EraseAll command\n");
    const BYTE command = kCommandEraseAll;
    // The polling below decides, not the write.
    WriteRegistersBlock(record.m_usiF34Reflash_CtrlReg, &command, 1, 2, TRUE);
    if (SupportsAttention()) {
        WaitForAttention(record);
    } else {
        // Without an attention signal nothing announces the end of the erase, so a fixed five
        // seconds pass before the first poll.
        EngineClock().Sleep(kEraseWaitMs);
        TRACE_MSG(scope, TRACE_LOG, "No Supports Attention\n");
    }
    for (int attempt = 0; attempt < kErasePolls; ++attempt) {
        const BYTE status = ReadFlashStatus(record, 1);
        const BYTE busy = ReadFlashCommand(record, 1);
        // Both conditions are needed. In the shared register 0x83 yields status 0x80 but command
        // 3, so the erase is still running; 0x80 alone yields status 0x80 and command 0. Any error
        // bit in the status also keeps the loop going.
        if (status == 0x80 && busy == 0) {
            TRACE_MSG(scope, TRACE_DETAIL, "WriteFlashCommand_EraseAll succeeded\n");
            return TRUE;
        }
        TRACE_MSG(scope, TRACE_LOG, "ReadFlashStatus failed on attempt %d status(%d)\n", attempt,
                  status);
        EngineClock().Sleep(kErasePollMs);
    }
    TRACE_MSG(scope, TRACE_LOG, "WriteFlashCommand_EraseAll failed\n");
    return FALSE;
}
