/*
 * Behaves as a small state machine driven through page-0 registers. Read and Write resolve an
 * address against a map that depends on layout and mode, and a write to the control register or
 * one byte past a full block becomes a command. Execute applies the command to the flash at once,
 * but its status stays pending until Update is called at or after the finish time, which clears
 * the busy state and raises the interrupt bit. Boot checks both flash areas and decides between
 * firmware and bootloader mode. Time comes in only as nowNs, so the caller must keep calling
 * Update for anything to finish.
 */
#include "sim/TouchpadCore.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "sim/FlashAreaFormat.h"

namespace sim {

namespace {

// First byte of table entry 0, which covers 0xE9 to 0xEE. Entries go downwards in steps of six, so
// 0xD7 is 0xE9 - 18, the start of entry 3. That entry is empty in both modes and ends a scan.
constexpr std::uint8_t kPdtTop = 0xE9;
constexpr std::uint8_t kPdtBottom = 0xD7;
constexpr std::uint8_t kF11Query = 0x78;
// Lower bound for the block buffer, so a 16-byte lockdown block fits even when flash blocks are
// smaller.
constexpr std::size_t kLockdownBlockSize = 16;
constexpr std::uint32_t kMaxLockdownBlocks = 5;

constexpr std::uint8_t kCmdFirmwareWrite = 0x02;
constexpr std::uint8_t kCmdEraseAll = 0x03;
constexpr std::uint8_t kCmdLockdown = 0x04;
constexpr std::uint8_t kCmdConfigWrite = 0x06;
constexpr std::uint8_t kCmdConfigErase = 0x07;
constexpr std::uint8_t kCmdFlashEnable = 0x0F;

}  // namespace

// The parameters are copied, but the faults are held by reference, so the caller's object must
// outlive the core and later changes to it take effect here. Every erased flag starts false: a new
// device has written flash, and configuration blocks need an erase before they can be programmed.
TouchpadCore::TouchpadCore(const TouchpadParams& params, const TouchpadFaults& faults)
    : m_params(params),
      m_faults(faults),
      m_firmware(static_cast<std::size_t>(params.blockSize) * params.firmwareBlockCount, 0xFF),
      m_config(static_cast<std::size_t>(params.blockSize) * params.configBlockCount, 0xFF),
      m_firmwareErased(params.firmwareBlockCount, false),
      m_configErased(params.configBlockCount, false),
      m_blockData(std::max<std::size_t>(params.blockSize, kLockdownBlockSize), 0),
      m_unlocked(params.unlocked),
      m_failBlockLeft(faults.failBlockTimes) {
    // Both areas must be stamped before Boot, which validates them to choose the mode. No listener
    // is set yet, so this initial content is not reported.
    flashformat::StampFirmware(m_firmware.data(), m_firmware.size(), params.buildId);
    flashformat::StampConfig(m_config.data(), m_config.size());
    Boot();
}

// Most faults are read live through the reference, but this one counts down in a private copy that
// has to be reloaded when the settings change.
void TouchpadCore::ArmFaults() {
    m_failBlockLeft = m_faults.failBlockTimes;
}

// Computed afresh on each use because a mode change moves the F34 bases. With 16-byte blocks in
// the bootloader (d = 4), PropertiesBit0 puts the block number at 4, the data at 6 and control and
// status together at 22; Plain puts control and status at 4, the block number at 5 and the data at
// 7.
TouchpadCore::DataMap TouchpadCore::Map() const {
    const std::uint8_t q = m_bootloader ? kF34QueryBoot : kF34QueryUi;
    const std::uint8_t d = m_bootloader ? kF34DataBoot : kF34DataUi;
    const auto b = static_cast<std::uint8_t>(m_params.blockSize);
    switch (m_params.layout) {
        case F34Layout::Packet:
            return {q,
                    d,
                    d,
                    static_cast<std::uint8_t>(d + 1),
                    static_cast<std::uint8_t>(d + 2),
                    static_cast<std::uint8_t>(d + 3)};
        case F34Layout::PropertiesBit0:
            return {q,
                    d,
                    d,
                    static_cast<std::uint8_t>(d + 2),
                    static_cast<std::uint8_t>(d + 2 + b),
                    static_cast<std::uint8_t>(d + 2 + b)};
        case F34Layout::Plain:
        default:
            return {q, d, static_cast<std::uint8_t>(d + 1), static_cast<std::uint8_t>(d + 3), d, d};
    }
}

std::uint8_t TouchpadCore::PropertiesByte() const {
    return (m_params.layout == F34Layout::PropertiesBit0 ? 0x01 : 0x00) |
           (m_unlocked ? 0x02 : 0x00);
}

// Without packets one byte carries everything: the running command in bits 0-3, the flash status
// in bits 4-6 and bootloader mode in bit 7. An idle bootloader whose last command gave kNotErased
// (4) reads 0xC0. While a command runs, the status bits still show the previous result.
std::uint8_t TouchpadCore::ControlByte() const {
    if (Packet())
        return m_busy ? (m_pendingCommand & 0x3F) : 0;
    const std::uint8_t command = m_busy ? (m_pendingCommand & 0x0F) : 0;
    return command | static_cast<std::uint8_t>((m_flashStatus & 0x07) << 4) |
           (m_bootloader ? 0x80 : 0x00);
}

// Firmware is not running in the bootloader, so the ID reads as 0 there whatever the flash holds.
std::uint32_t TouchpadCore::RunningBuildId() const {
    return m_bootloader ? 0 : flashformat::FirmwareBuildId(m_firmware.data(), m_firmware.size());
}

// Fills all six bytes of the entry that contains the address; the caller picks the one it needs.
// The buffer is zeroed first, so a slot without a function has function number 0.
void TouchpadCore::ReadPdt(std::uint8_t address, std::uint8_t* entry) const {
    // Entry k sits at 0xE9 - 6k; the bootloader shows F34 and F01 only.
    const int k = (kPdtTop + 5 - address) / 6;
    std::memset(entry, 0, 6);
    const int function = m_bootloader ? (k == 0   ? 0x34
                                         : k == 1 ? 0x01
                                                  : 0)
                                      : (k == 0   ? 0x01
                                         : k == 1 ? 0x34
                                         : k == 2 ? 0x11
                                                  : 0);
    // The function version sits above the interrupt count: packet layouts yield 0x21 in byte 4,
    // the others 0x01. This is how a scan tells the two kinds apart.
    const std::uint8_t f34Version = Packet() ? 0x20 : 0x00;
    switch (function) {
        case 0x01:
            entry[0] = kF01Query;
            entry[1] = kF01Command;
            entry[2] = kF01Control;
            entry[3] = kF01Data;
            entry[4] = 0x01;
            break;
        case 0x34:
            entry[0] = m_bootloader ? kF34QueryBoot : kF34QueryUi;
            entry[3] = m_bootloader ? kF34DataBoot : kF34DataUi;
            entry[4] = f34Version | 0x01;
            break;
        case 0x11:
            entry[0] = kF11Query;
            entry[1] = kF11Query + 1;
            entry[2] = kF11Query + 2;
            entry[3] = kF11Query + 3;
            entry[4] = 0x01;
            break;
        default:
            return;
    }
    entry[5] = static_cast<std::uint8_t>(function);
}

// In the packet layout each register shows only the first byte of its value here; Read hands out
// the complete sequences when a transfer starts on such a register. The other layouts spread
// 16-bit values over two registers, low byte first.
std::uint8_t TouchpadCore::ReadF34Query(std::uint8_t offset) const {
    const std::uint16_t b = m_params.blockSize;
    if (Packet()) {
        const std::uint8_t bytes[] = {
            static_cast<std::uint8_t>(m_params.bootloaderId[0]), PropertiesByte(),
            static_cast<std::uint8_t>(b & 0xFF),
            static_cast<std::uint8_t>(m_params.firmwareBlockCount & 0xFF)};
        return offset < 4 ? bytes[offset] : 0;
    }
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(m_params.bootloaderId[0]),
                                  static_cast<std::uint8_t>(m_params.bootloaderId[1]),
                                  PropertiesByte(),
                                  static_cast<std::uint8_t>(b & 0xFF),
                                  static_cast<std::uint8_t>(b >> 8),
                                  static_cast<std::uint8_t>(m_params.firmwareBlockCount & 0xFF),
                                  static_cast<std::uint8_t>(m_params.firmwareBlockCount >> 8),
                                  static_cast<std::uint8_t>(m_params.configBlockCount & 0xFF),
                                  static_cast<std::uint8_t>(m_params.configBlockCount >> 8)};
    return offset < sizeof bytes ? bytes[offset] : 0;
}

// Not const, because reading the interrupt status changes it. Addresses that match no register
// read as 0.
std::uint8_t TouchpadCore::ReadByte(std::uint8_t address) {
    const DataMap map = Map();
    const std::uint16_t b = m_params.blockSize;
    if (address == map.control || address == map.status) {
        if (Packet() && address == map.status)  // bit 7: programming enabled, as without packets
            return static_cast<std::uint8_t>(m_flashStatus | (m_bootloader ? 0x80 : 0x00));
        return ControlByte();
    }
    if (address == map.blockNum)
        return static_cast<std::uint8_t>(m_blockNumber & 0xFF);
    if (!Packet() && address == map.blockNum + 1)
        return static_cast<std::uint8_t>(m_blockNumber >> 8);
    if (address >= map.blockData && address < map.blockData + (Packet() ? 1 : b))
        return m_blockData[address - map.blockData];
    // Address 0xE4 gives k = (0xEE - 0xE4) / 6 = 1, whose entry starts at 0xE3, so byte 1 of that
    // entry is returned.
    if (address >= kPdtBottom && address <= kPdtTop + 5) {
        std::uint8_t entry[6];
        const int k = (kPdtTop + 5 - address) / 6;
        ReadPdt(address, entry);
        return entry[address - (kPdtTop - 6 * k)];
    }
    if (address >= map.query && address < map.query + 9)
        return ReadF34Query(static_cast<std::uint8_t>(address - map.query));
    // Bit 6 marks bootloader mode next to the status code: 0x45 after a failed firmware check,
    // 0x40 when the bootloader was entered by command.
    if (address == kF01Data)
        return static_cast<std::uint8_t>(m_statusCode | (m_bootloader ? 0x40 : 0x00));
    // A longer read that starts at the device status also passes through here and so acknowledges
    // the interrupt.
    if (address == kF01Data + 1) {
        const std::uint8_t value = m_intStatus;
        m_intStatus = 0;  // reading the interrupt status clears it
        return value;
    }
    if (address >= kF01Control && address < kF01Control + 8)
        return m_f01Control[address - kF01Control];
    if (address >= kF01Query && address < kF01Query + 46) {
        const int offset = address - kF01Query;
        const bool multi = m_params.subDeviceCount > 1;
        const std::string product = "TM" + std::to_string(m_params.boardId);
        if (offset == 0)
            return 0x01;
        if (offset == 1)
            return multi ? 0x8C : 0x88;
        // Seven bytes padded with zeros: board 4417 gives "TM4417" and one zero. Longer names are
        // cut off.
        if (offset >= 11 && offset < 18)
            return offset - 11 < static_cast<int>(product.size())
                       ? static_cast<std::uint8_t>(product[offset - 11])
                       : 0;
        // Low byte first, three bytes: build ID 1000 (0x3E8) reads as E8 03 00.
        if (offset >= 18 && offset <= 20)
            return static_cast<std::uint8_t>(RunningBuildId() >> (8 * (offset - 18)));
        // The low three bits hold the count minus one, with bit 3 set as well, so three
        // sub-devices read as 0x0A.
        if (multi && offset == 21)
            return static_cast<std::uint8_t>(((m_params.subDeviceCount - 1) & 0x07) | 0x08);
        const int q42 = multi ? 42 : 22;
        if (offset == q42)
            return 0x01;
        if (offset == q42 + 2)
            return 0x02;
        return 0;
    }
    return 0;
}

void TouchpadCore::Read(std::uint8_t page, std::uint8_t address, std::uint8_t* data,
                        std::size_t length) {
    // Clearing first makes other pages, bytes past a packet sequence and addresses beyond 0xFF
    // read as 0.
    std::memset(data, 0, length);
    if (page != 0)
        return;
    const DataMap map = Map();
    // Only the start address selects a sequence. A nine-byte read at the query base therefore
    // returns the two ID bytes and seven zeros instead of walking on through the following
    // registers.
    if (Packet()) {
        // Packet registers hand out a sequence of bytes from one address.
        std::vector<std::uint8_t> sequence;
        const std::uint16_t b = m_params.blockSize;
        if (address == map.query)
            sequence = {static_cast<std::uint8_t>(m_params.bootloaderId[0]),
                        static_cast<std::uint8_t>(m_params.bootloaderId[1])};
        else if (address == map.query + 2)
            sequence = {static_cast<std::uint8_t>(b & 0xFF), static_cast<std::uint8_t>(b >> 8)};
        else if (address == map.query + 3)
            sequence = {static_cast<std::uint8_t>(m_params.firmwareBlockCount & 0xFF),
                        static_cast<std::uint8_t>(m_params.firmwareBlockCount >> 8),
                        static_cast<std::uint8_t>(m_params.configBlockCount & 0xFF),
                        static_cast<std::uint8_t>(m_params.configBlockCount >> 8),
                        0,
                        0,
                        0,
                        0};
        else if (address == map.blockNum)
            sequence = {static_cast<std::uint8_t>(m_blockNumber & 0xFF),
                        static_cast<std::uint8_t>(m_blockNumber >> 8)};
        else if (address == map.blockData)
            sequence.assign(m_blockData.begin(), m_blockData.begin() + b);
        if (!sequence.empty()) {
            std::copy_n(sequence.begin(), std::min(length, sequence.size()), data);
            return;
        }
    }
    // Registers without a sequence, such as the packet control and status, are read one address at
    // a time. The range ends at 0xFF and does not wrap.
    for (std::size_t i = 0; i < length && address + i <= 0xFF; ++i)
        data[i] = ReadByte(static_cast<std::uint8_t>(address + i));
}

void TouchpadCore::Write(std::uint8_t page, std::uint8_t address, const std::uint8_t* data,
                         std::size_t length, std::int64_t nowNs) {
    if (page != 0 || length == 0)
        return;
    const DataMap map = Map();
    // A transfer that starts at the block data goes in as a whole, in every layout, because its
    // length decides whether it also carries a command.
    if (address == map.blockData) {
        WriteBlockData(data, length, nowNs);
        return;
    }
    // Low byte first: 2C 01 selects block 300. A single byte sets the high half to 0, whereas the
    // bytewise path in WriteByte keeps it.
    if (Packet() && address == map.blockNum) {
        m_blockNumber = static_cast<std::uint16_t>(data[0] | (length > 1 ? data[1] << 8 : 0));
        return;
    }
    // Ascending order matters: in the PropertiesBit0 layout a long write from the block number
    // stores number and data before it reaches the control register that starts the command.
    for (std::size_t i = 0; i < length && address + i <= 0xFF; ++i)
        WriteByte(static_cast<std::uint8_t>(address + i), data[i], nowNs);
}

// The copy comes before the command because Execute takes the key and the block contents from this
// buffer. With 16-byte blocks, a 17-byte write stores 16 bytes and runs the last one as the
// command. A shorter write leaves the rest of the buffer as it was.
void TouchpadCore::WriteBlockData(const std::uint8_t* data, std::size_t length,
                                  std::int64_t nowNs) {
    const std::size_t b = m_params.blockSize;
    std::copy_n(data, std::min(length, m_blockData.size()), m_blockData.begin());
    // One more byte than a block: the command that commits it, in one transfer.
    if (length == b + 1)
        Command(data[b], nowNs);
}

void TouchpadCore::WriteByte(std::uint8_t address, std::uint8_t value, std::int64_t nowNs) {
    const DataMap map = Map();
    if (address == map.control) {
        Command(value, nowNs);
    } else if (address == map.blockNum) {
        m_blockNumber = static_cast<std::uint16_t>((m_blockNumber & 0xFF00) | value);
    } else if (!Packet() && address == map.blockNum + 1) {
        m_blockNumber = static_cast<std::uint16_t>((m_blockNumber & 0x00FF) | (value << 8));
    } else if (!Packet() && address >= map.blockData &&
               address < map.blockData + m_params.blockSize) {
        m_blockData[address - map.blockData] = value;
    } else if (address == kF01Command) {
        // A reset does not go through Command, so it works even while a command is running. Bit 0
        // takes precedence: 0x81 resets and is not recorded as a special command.
        if (value & 0x01)
            Reset(nowNs);
        else if (value & 0x80)
            m_specialCommand = value;
    } else if (address >= kF01Control && address < kF01Control + 8) {
        m_f01Control[address - kF01Control] = value;
    }
}

// The key is whatever the first two buffer bytes hold now. Programming data overwrites it, so the
// host must write the bootloader ID again before a later command that needs the key.
bool TouchpadCore::KeyMatches() const {
    return m_blockData[0] == static_cast<std::uint8_t>(m_params.bootloaderId[0]) &&
           m_blockData[1] == static_cast<std::uint8_t>(m_params.bootloaderId[1]);
}

bool TouchpadCore::LockdownSupported() const {
    const char version = m_params.bootloaderId[1];
    return version >= '2' && version <= '9';
}

// The effect on flash is immediate; only the outcome is delayed. A command sent while another is
// running is dropped without leaving a status.
void TouchpadCore::Command(std::uint8_t command, std::int64_t nowNs) {
    if (m_busy)
        return;  // the bootloader takes one command at a time
    std::uint8_t status = kSuccess;
    const std::uint32_t durationUs = Execute(command, status);
    m_pendingCommand = command;
    m_pendingStatus = status;
    m_busy = true;
    const bool never =
        command == kCmdEraseAll && status == kSuccess && m_faults.eraseNeverCompletes;
    // Durations are in microseconds and the clock is in nanoseconds. An erase at kNever stays busy
    // until a reset or power cycle.
    m_busyUntil = never ? kNever : nowNs + static_cast<std::int64_t>(durationUs) * 1000;
}

// Returns how long the command takes and changes status only on failure; Command passes it in as
// kSuccess. Flash enable is the one command accepted outside the bootloader.
std::uint32_t TouchpadCore::Execute(std::uint8_t command, std::uint8_t& status) {
    const TouchpadTiming& t = m_params.timing;
    if (command == kCmdFlashEnable) {
        if (!KeyMatches())
            status = kBadKey;
        else
            EnterBootloader();
        return t.flashEnableUs;
    }
    if (!m_bootloader) {
        status = kNotEnabled;
        return t.programUs;
    }
    switch (command) {
        // A wrong key costs only the short program time and changes nothing. The erase leaves the
        // block number alone, so the host has to set it unless it is already right.
        case kCmdEraseAll:
            if (!KeyMatches()) {
                status = kBadKey;
                return t.programUs;
            }
            std::fill(m_firmware.begin(), m_firmware.end(), 0xFF);
            std::fill(m_firmwareErased.begin(), m_firmwareErased.end(), true);
            if (!Changed(FlashPart::Firmware, 0, m_firmware.size()))
                status = kProgramFailure;
            return t.eraseAllUs;
        case kCmdConfigErase:
            if (!KeyMatches()) {
                status = kBadKey;
                return t.programUs;
            }
            std::fill(m_config.begin(), m_config.end(), 0xFF);
            std::fill(m_configErased.begin(), m_configErased.end(), true);
            if (!Changed(FlashPart::Config, 0, m_config.size()))
                status = kProgramFailure;
            return t.configEraseUs;
        case kCmdFirmwareWrite:
            status = Program(m_firmware, m_firmwareErased, m_params.firmwareBlockCount,
                             m_params.strictFirmwareErase, true);
            return t.programUs;
        // Configuration blocks always need an erase first, while firmware blocks need one only
        // when strictFirmwareErase is set.
        case kCmdConfigWrite:
            status = Program(m_config, m_configErased, m_params.configBlockCount, true, false);
            return t.programUs;
        case kCmdLockdown:
            // Only the number of lockdown blocks is kept, not their contents. Block numbers 0 to 4
            // are accepted, and the device stays unlocked until FinishLockdown runs.
            if (!m_unlocked || !LockdownSupported() || m_blockNumber >= kMaxLockdownBlocks) {
                status = kProgramFailure;
            } else {
                ++m_lockdownBlocks;
                ++m_blockNumber;
            }
            return t.lockdownUs;
        // Accepted with success and no effect beyond the busy time.
        case 0x01:
        case 0x05:
            return t.programUs;
        default:
            status = kProgramFailure;
            return t.programUs;
    }
}

std::uint8_t TouchpadCore::Program(std::vector<std::uint8_t>& area, std::vector<bool>& erased,
                                   std::uint16_t count, bool needErased, bool firmware) {
    // Must come first, since the block number indexes the erased flags and the flash area below.
    if (m_blockNumber >= count)
        return kInvalidBlock;
    if (needErased && !erased[m_blockNumber])
        return kNotErased;
    // Fails before anything is written and without advancing, so a retry meets the same block.
    // With failBlockTimes at 2, the third attempt succeeds. The default failBlock of -1 matches no
    // block number.
    if (firmware && m_faults.failBlock == m_blockNumber && m_failBlockLeft > 0) {
        --m_failBlockLeft;
        return kProgramFailure;
    }
    const std::size_t b = m_params.blockSize;
    std::copy_n(m_blockData.begin(), b,
                area.begin() + static_cast<std::ptrdiff_t>(m_blockNumber * b));
    // Cleared before the listener is asked: if the change cannot be kept, the memory already holds
    // the new data and the block no longer counts as erased.
    erased[m_blockNumber] = false;
    if (!Changed(firmware ? FlashPart::Firmware : FlashPart::Config, m_blockNumber * b, b))
        return kProgramFailure;
    // Advancing on success lets the host send consecutive blocks after setting the number once.
    ++m_blockNumber;
    return kSuccess;
}

// Runs on each boot and each entry to the bootloader. The listener hears only of a real change
// from unlocked to locked, and its answer is not used.
void TouchpadCore::FinishLockdown() {
    const bool wasUnlocked = m_unlocked;
    if (m_lockdownBlocks > 0)
        m_unlocked = false;
    m_lockdownBlocks = 0;
    if (wasUnlocked != m_unlocked)
        Changed(FlashPart::LockState, 0, 0);
}

// Called after the memory is updated, so the listener can read the new content. Without a
// listener, changes count as kept.
bool TouchpadCore::Changed(FlashPart part, std::size_t offset, std::size_t length) {
    return !m_listener || m_listener(part, offset, length);
}

void TouchpadCore::EnterBootloader() {
    FinishLockdown();
    m_bootloader = true;
    m_statusCode = 0;
    m_blockNumber = 0;
}

// A forced fault overrides the real checks, and its enum values equal the status codes. If both
// areas are bad, the firmware code is the one reported. Busy state is left to the callers.
void TouchpadCore::Boot() {
    FinishLockdown();
    m_blockNumber = 0;
    m_flashStatus = 0;
    std::uint8_t code = 0;
    if (m_faults.resetCrc != ResetCrcFault::None)
        code = static_cast<std::uint8_t>(m_faults.resetCrc);
    else if (!flashformat::FirmwareValid(m_firmware.data(), m_firmware.size()))
        code = kStatusFirmwareCrc;
    else if (!flashformat::ConfigValid(m_config.data(), m_config.size()))
        code = kStatusConfigCrc;
    m_bootloader = code != 0;
    m_statusCode = code;
}

// The new mode and register map are visible immediately, while the busy time models the restart
// and ends in an interrupt through Update. This replaces any running command, and pending kSuccess
// keeps that command's result from appearing later.
void TouchpadCore::Reset(std::int64_t nowNs) {
    std::fill(m_blockData.begin(), m_blockData.end(), 0);
    Boot();
    m_pendingCommand = 0;
    m_pendingStatus = kSuccess;
    m_busy = true;
    m_busyUntil = nowNs + static_cast<std::int64_t>(m_params.timing.resetUs) * 1000;
}

// Unlike Reset, this leaves nothing running, so no interrupt follows. Flash keeps what a cut-off
// command had already changed, because Execute applies changes at the start.
void TouchpadCore::PowerCycle() {
    std::fill(m_blockData.begin(), m_blockData.end(), 0);
    m_busy = false;
    m_busyUntil = kNever;
    m_pendingCommand = 0;
    m_intStatus = 0;
    Boot();
}

// Completion happens once, at the first call with nowNs at or past the deadline. Failed commands
// raise the interrupt bit too; the host learns the outcome from the flash status published here.
bool TouchpadCore::Update(std::int64_t nowNs) {
    if (!m_busy || nowNs < m_busyUntil)
        return false;
    m_busy = false;
    m_busyUntil = kNever;
    m_flashStatus = m_pendingStatus;
    m_pendingCommand = 0;
    m_intStatus |= 0x01;
    return true;
}

}  // namespace sim
