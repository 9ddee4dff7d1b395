// What an emulated touchpad is made of: its flash geometry, its F34 layout,
// its identity, its timing and the faults it can be told to show. Everything
// here is kept in a state file (TouchpadState).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// The three register layouts of the flash function.
enum class F34Layout : std::uint8_t {
    Packet = 0,          // function version 1: packet registers
    PropertiesBit0 = 1,  // no packet registers, properties bit 0 set: control after the data
    Plain = 2,           // no packet registers, properties bit 0 clear: control at the data base
};

// Device time of each step. Microseconds throughout. The defaults let every
// command but erase-all and reset finish within one transfer, as a transport
// without attention and without the block-access waits needs.
struct TouchpadTiming {
    std::uint32_t transferUs = 100;  // cost of one register transfer
    std::uint32_t programUs = 50;    // one firmware or configuration block
    std::uint32_t eraseAllUs = 200'000;
    std::uint32_t configEraseUs = 50;
    std::uint32_t flashEnableUs = 50;
    std::uint32_t resetUs = 50'000;
    std::uint32_t lockdownUs = 50;
};

enum class ResetCrcFault : std::uint8_t { None = 0, Config = 4, Firmware = 5 };

// Faults are counted from the moment they are set (see Touchpad::SetFaults).
struct TouchpadFaults {
    // Register accesses failAccessAt .. failAccessAt + failAccessCount - 1
    // (1-based) fail; 0 disables. A timed-out access costs accessTimeoutUs.
    std::uint64_t failAccessAt = 0;
    std::uint64_t failAccessCount = 1;
    std::uint32_t accessTimeoutUs = 0;
    // Firmware block failBlock (0-based) fails its first failBlockTimes programs.
    std::int32_t failBlock = -1;
    std::uint32_t failBlockTimes = 0;
    bool eraseNeverCompletes = false;
    ResetCrcFault resetCrc = ResetCrcFault::None;
    // Power is cut at this access (1-based; 0 disables): the device restarts
    // at once, losing whatever was running.
    std::uint64_t powerCutAt = 0;
};

struct TouchpadParams {
    std::uint16_t blockSize = 16;  // firmware and configuration blocks are the same size
    std::uint16_t firmwareBlockCount = 64;
    std::uint16_t configBlockCount = 4;
    F34Layout layout = F34Layout::Packet;
    char bootloaderId[2] = {'0', '6'};
    bool unlocked = false;
    std::uint32_t boardId = 4417;     // the product ID is "TM" and these digits
    std::uint32_t buildId = 1000;     // build ID of the firmware a new device holds
    std::uint8_t subDeviceCount = 1;  // 1 .. 8
    // Firmware programming overwrites a block without an erase-all first, as
    // the bootloaders that accept a reflash without erase do; set to insist on it.
    bool strictFirmwareErase = false;
    TouchpadTiming timing;
};

// Empty when the parameters describe a device the model can be; else why not.
std::string ValidateParams(const TouchpadParams& params);
// The most flash (firmware and configuration) one sub-device may have.
constexpr std::size_t kMaxFlashBytes = 1024 * 1024;

// The layout's name in state files and on command lines, and back.
const char* LayoutName(F34Layout layout);
bool ParseLayout(const std::string& name, F34Layout& layout);
// A decimal or 0x-prefixed number no larger than `max`.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value);

}  // namespace sim
