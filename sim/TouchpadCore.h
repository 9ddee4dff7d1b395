// One emulated touchpad controller: its page-0 registers in firmware mode and
// in bootloader mode, its flash and its bootloader. The Touchpad puts one or
// more of these behind a bus select register and gives them time.
//
// Register map of page 0 (the page description table at 0xE9 and below names
// these bases, so the engine finds them by scanning):
//   F01 (both modes)   query 0xA0, command 0x88, control 0x80, data 0x8A
//                      (device status 0x8A, interrupt status 0x8B)
//   F34 firmware mode  query 0x90, data 0x00
//   F34 bootloader     query 0x94, data 0x04
//   F11 (firmware mode only, so the table is told apart) query 0x78
// F01 queries: +1 properties (0x88, or 0x8C with several sub-devices), +11..+17
// the product ID "TM<board ID>", +18..+20 the running firmware's build ID,
// +21 the sub-device count code (several sub-devices), query 42 and 43 at
// +22/+23 (one device) or +42/+43 (several).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "sim/TouchpadParams.h"

namespace sim {

// What part of a controller's persistent state changed.
enum class FlashPart { Firmware, Config, LockState };

class TouchpadCore {
public:
    // Told of every change to the flash as it happens (offset and length in
    // the area; both 0 for the lock state), so it can persist like real flash.
    // False when the change could not be kept: the command then reports a
    // program failure, as flash that cannot be written does.
    using FlashListener = std::function<bool(FlashPart, std::size_t, std::size_t)>;

    static constexpr std::uint8_t kF01Query = 0xA0;
    static constexpr std::uint8_t kF01Command = 0x88;
    static constexpr std::uint8_t kF01Control = 0x80;
    static constexpr std::uint8_t kF01Data = 0x8A;
    static constexpr std::uint8_t kF34QueryUi = 0x90;
    static constexpr std::uint8_t kF34DataUi = 0x00;
    static constexpr std::uint8_t kF34QueryBoot = 0x94;
    static constexpr std::uint8_t kF34DataBoot = 0x04;
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    // Device status codes (bits 0-3 of the F01 data register).
    static constexpr std::uint8_t kStatusConfigCrc = 4;
    static constexpr std::uint8_t kStatusFirmwareCrc = 5;

    // Flash status values.
    enum FlashStatus : std::uint8_t {
        kSuccess = 0,
        kNotEnabled = 2,
        kInvalidBlock = 3,
        kNotErased = 4,
        kBadKey = 5,
        kProgramFailure = 6,
    };

    TouchpadCore(const TouchpadParams& params, const TouchpadFaults& faults);

    // Page-0 register access; other pages read as 0 and ignore writes.
    void Read(std::uint8_t page, std::uint8_t address, std::uint8_t* data, std::size_t length);
    void Write(std::uint8_t page, std::uint8_t address, const std::uint8_t* data,
               std::size_t length, std::int64_t nowNs);

    // Finishes what is due by `nowNs`; true when that raised attention.
    bool Update(std::int64_t nowNs);
    // When the running command or reset ends (kNever when nothing runs).
    std::int64_t BusyUntil() const { return m_busyUntil; }
    // The power comes back at once: everything running is lost.
    void PowerCycle();
    // Re-reads the fault settings that count down (a block that fails K times).
    void ArmFaults();

    // Persistent state.
    std::vector<std::uint8_t>& Firmware() { return m_firmware; }
    std::vector<std::uint8_t>& Config() { return m_config; }
    const std::vector<std::uint8_t>& Firmware() const { return m_firmware; }
    const std::vector<std::uint8_t>& Config() const { return m_config; }
    bool Unlocked() const { return m_unlocked; }
    void SetUnlocked(bool unlocked) { m_unlocked = unlocked; }
    void SetFlashListener(FlashListener listener) { m_listener = std::move(listener); }
    // Boots the way a reset does: firmware mode when both areas check out.
    void Boot();

    bool InBootloader() const { return m_bootloader; }
    std::uint8_t StatusCode() const { return m_statusCode; }
    std::uint32_t RunningBuildId() const;
    // The value last written to the F01 command register with bit 7 set, and
    // the last bytes written to the F01 control registers.
    std::uint8_t LastSpecialCommand() const { return m_specialCommand; }
    const std::uint8_t* F01Control() const { return m_f01Control; }
    std::uint32_t LockdownBlocks() const { return m_lockdownBlocks; }

private:
    struct DataMap {
        std::uint8_t query, data, blockNum, blockData, control, status;
    };
    DataMap Map() const;
    bool Packet() const { return m_params.layout == F34Layout::Packet; }
    std::uint8_t ReadByte(std::uint8_t address);
    std::uint8_t ReadF34Query(std::uint8_t offset) const;
    std::uint8_t ControlByte() const;
    std::uint8_t PropertiesByte() const;
    void ReadPdt(std::uint8_t address, std::uint8_t* entry) const;
    void WriteByte(std::uint8_t address, std::uint8_t value, std::int64_t nowNs);
    void WriteBlockData(const std::uint8_t* data, std::size_t length, std::int64_t nowNs);
    void Command(std::uint8_t command, std::int64_t nowNs);
    std::uint32_t Execute(std::uint8_t command, std::uint8_t& status);
    std::uint8_t Program(std::vector<std::uint8_t>& area, std::vector<bool>& erased,
                         std::uint16_t count, bool needErased, bool firmware);
    bool KeyMatches() const;
    bool LockdownSupported() const;
    void Reset(std::int64_t nowNs);
    void EnterBootloader();
    // A lockdown takes effect when the bootloader starts again.
    void FinishLockdown();
    bool Changed(FlashPart part, std::size_t offset, std::size_t length);

    TouchpadParams m_params;
    const TouchpadFaults& m_faults;
    std::vector<std::uint8_t> m_firmware;
    std::vector<std::uint8_t> m_config;
    std::vector<bool> m_firmwareErased;
    std::vector<bool> m_configErased;
    std::vector<std::uint8_t> m_blockData;
    bool m_unlocked;
    bool m_bootloader = false;
    std::uint8_t m_statusCode = 0;
    std::uint8_t m_intStatus = 0;
    std::uint16_t m_blockNumber = 0;
    std::uint8_t m_pendingCommand = 0;
    std::uint8_t m_pendingStatus = 0;
    std::uint8_t m_flashStatus = 0;
    bool m_busy = false;
    std::int64_t m_busyUntil = kNever;
    std::uint32_t m_failBlockLeft;
    std::uint32_t m_lockdownBlocks = 0;
    std::uint8_t m_specialCommand = 0;
    std::uint8_t m_f01Control[8] = {};
    FlashListener m_listener;
};

}  // namespace sim
