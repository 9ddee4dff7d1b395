/*
 * Drives the simulated touchpad through its raw registers, without the reflash code above it.
 * Tests set params first and then call Make, which builds a device from them; Read, Write and
 * Command then access registers, and time passes on a virtual clock instead of by real waiting.
 * The flash registers sit at one base address while the firmware runs and at another in the
 * bootloader, so a test has to enter the bootloader before it uses the fixture's register
 * constants. Two smaller suites check the flash area check values and the limits on parameters.
 */
#include <gtest/gtest.h>

#include "sim/FlashAreaFormat.h"
#include "sim/Touchpad.h"
#include "tests/engine/EngineTestSupport.h"

namespace enginetest {
namespace {

using sim::TouchpadCore;

// Raw register access to a packet-layout touchpad in its bootloader's map.
class TouchpadTest : public ::testing::Test {
protected:
    TouchpadTest() {
        // Small areas whose limits are easy to reach: 4 x 16 = 64 firmware bytes and 2 x 16 = 32
        // configuration bytes.
        params.blockSize = 16;
        params.firmwareBlockCount = 4;
        params.configBlockCount = 2;
    }
    // Changes to params belong before this call; calling it again gives a fresh device.
    void Make() { touchpad = std::make_unique<sim::Touchpad>(params, clock); }
    void Write(std::uint16_t address, std::vector<std::uint8_t> bytes) {
        // A failed ASSERT leaves just this helper; the test itself goes on.
        ASSERT_TRUE(touchpad->WriteRegisters(address, bytes.data(), bytes.size()));
    }
    std::uint8_t Read(std::uint16_t address) {
        // A recognisable filler, in case a read reports success without storing a byte.
        std::uint8_t value = 0xEE;
        EXPECT_TRUE(touchpad->ReadRegisters(address, &value, 1));
        return value;
    }
    // Bootloader map of the packet layout: data base 0x04.
    static constexpr std::uint16_t kBlockNum = TouchpadCore::kF34DataBoot;
    static constexpr std::uint16_t kBlockData = kBlockNum + 1;
    static constexpr std::uint16_t kControl = kBlockNum + 2;
    static constexpr std::uint16_t kStatus = kBlockNum + 3;

    // The key is the two characters of the bootloader ID, 06 unless a test changes it.
    void Key(std::uint16_t dataRegister) { Write(dataRegister, {'0', '6'}); }
    // Uses the registers of the running firmware: key first, then command 0x0F, then a wait for
    // the device to switch. Afterwards the bootloader's register addresses apply. It works with
    // the default ID, since Key sends 06.
    void EnterBootloader() {
        Key(TouchpadCore::kF34DataUi + 1);
        Write(TouchpadCore::kF34DataUi + 2, {0x0F});
        ASSERT_TRUE(touchpad->WaitForAttention(100));
        ASSERT_TRUE(touchpad->Core(0).InBootloader());
    }
    // Issues a command in the bootloader and returns the status register.
    std::uint8_t Command(std::uint8_t command) {
        Write(kControl, {command});
        // The wait moves the virtual clock on, so the command is finished when the status is read,
        // provided it takes less than 1000 ms.
        touchpad->WaitForAttention(1000);
        return Read(kStatus);
    }

    platform::VirtualClock clock;
    sim::TouchpadParams params;
    std::unique_ptr<sim::Touchpad> touchpad;
};

TEST_F(TouchpadTest, NewDeviceRunsItsFirmware) {
    Make();
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 1000u);
    EXPECT_EQ(Read(TouchpadCore::kF01Data), 0x00);
}

TEST_F(TouchpadTest, FlashEnableNeedsTheBootloaderId) {
    Make();
    Write(TouchpadCore::kF34DataUi + 1, {'0', '7'});
    Write(TouchpadCore::kF34DataUi + 2, {0x0F});
    touchpad->WaitForAttention(100);
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
    // The firmware is still running, and its status register shows the bare error code; in the
    // bootloader the status reads 0x80 combined with the result.
    EXPECT_EQ(Read(TouchpadCore::kF34DataUi + 3), TouchpadCore::kBadKey);
    EnterBootloader();
    EXPECT_EQ(Read(TouchpadCore::kF01Data), 0x40);
    EXPECT_EQ(Read(kStatus), 0x80);
}

TEST_F(TouchpadTest, CommandsOutsideTheBootloaderAreRefused) {
    Make();
    Write(TouchpadCore::kF34DataUi + 2, {0x02});
    touchpad->WaitForAttention(100);
    EXPECT_EQ(Read(TouchpadCore::kF34DataUi + 3), TouchpadCore::kNotEnabled);
}

TEST_F(TouchpadTest, BootloaderStatusCodes) {
    Make();
    EnterBootloader();
    struct Step {
        const char* label;
        std::vector<std::uint8_t> blockNumber;  // empty: leave it
        std::vector<std::uint8_t> data;         // empty: leave the block data
        std::uint8_t command;
        std::uint8_t status;
    };
    // The steps run in order on one device and build on each other. The erase-all step sends no
    // new key after the wrong one. The block number moves on by itself after a write: after
    // configuration block 1 it stands at 2, which does not exist with 2 blocks, and the firmware
    // write goes from 3 to 4 in the same way.
    const Step steps[] = {
        {"config write before the erase",
         {0, 0},
         std::vector<std::uint8_t>(16, 1),
         0x06,
         TouchpadCore::kNotErased},
        {"config erase with a wrong key", {}, {'9', '9'}, 0x07, TouchpadCore::kBadKey},
        {"erase all with a wrong key", {}, {}, 0x03, TouchpadCore::kBadKey},
        {"config erase", {}, {'0', '6'}, 0x07, 0},
        {"config block 0", {0, 0}, std::vector<std::uint8_t>(16, 1), 0x06, 0},
        {"config block 1 follows by itself", {}, {}, 0x06, 0},
        {"no config block 2", {}, {}, 0x06, TouchpadCore::kInvalidBlock},
        {"firmware block 3", {3, 0}, {}, 0x02, 0},
        {"no firmware block 4", {}, {}, 0x02, TouchpadCore::kInvalidBlock},
        {"undefined command", {}, {}, 0x09, TouchpadCore::kProgramFailure},
        {"lockdown on a locked device", {0, 0}, {}, 0x04, TouchpadCore::kProgramFailure},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        if (!s.blockNumber.empty())
            Write(kBlockNum, s.blockNumber);
        if (!s.data.empty())
            Write(kBlockData, s.data);
        EXPECT_EQ(Command(s.command), 0x80 | s.status);
    }
    // Byte 16 is the first of block 1: its step sent no data, so the block data of the step before
    // was written again.
    EXPECT_EQ(touchpad->Core(0).Config()[16], 1);
}

TEST_F(TouchpadTest, CommandsTakeDeviceTimeAndRaiseAttentionWhenDone) {
    params.timing.eraseAllUs = 300'000;
    Make();
    EnterBootloader();
    Key(kBlockData);
    const std::int64_t start = clock.NowMilliseconds();
    Write(kControl, {0x03});
    EXPECT_EQ(Read(kControl), 0x03);  // still erasing
    EXPECT_FALSE(touchpad->AttentionPending());
    EXPECT_FALSE(touchpad->WaitForAttention(100));
    EXPECT_TRUE(touchpad->WaitForAttention(1000));
    // 100 ms went by in the wait that timed out; the second wait ended when the erase did, 200 ms
    // later, not after its full 1000 ms.
    EXPECT_EQ(clock.NowMilliseconds() - start, 300);
    EXPECT_EQ(Read(kControl), 0x00);
    EXPECT_EQ(Read(TouchpadCore::kF01Data + 1), 0x01);  // the flash interrupt
    EXPECT_EQ(Read(TouchpadCore::kF01Data + 1), 0x00);  // cleared by the read
    EXPECT_FALSE(touchpad->WaitForAttention(0));
}

TEST_F(TouchpadTest, EveryTransferCostsItsTime) {
    params.timing.transferUs = 1000;
    Make();
    const std::int64_t start = clock.NowNanoseconds();
    Read(0xE9);
    Write(0xFF, {0});
    // Two transfers of 1000 us each; building the device costs none.
    EXPECT_EQ(clock.NowNanoseconds() - start, 2'000'000);
    EXPECT_EQ(touchpad->AccessCount(), 2u);
}

TEST_F(TouchpadTest, ResetChecksBothAreas) {
    struct Case {
        const char* label;
        bool breakFirmware;
        bool breakConfig;
        std::uint8_t status;
    };
    for (const Case& c :
         {Case{"both valid", false, false, 0x00}, Case{"configuration broken", false, true, 0x44},
          Case{"firmware broken", true, false, 0x45}, Case{"both broken", true, true, 0x45}}) {
        SCOPED_TRACE(c.label);
        Make();
        if (c.breakFirmware)
            touchpad->Core(0).Firmware()[20] ^= 1;
        if (c.breakConfig)
            touchpad->Core(0).Config()[0] = 0xFF;
        // The damage goes unnoticed until this reset command makes the device check its flash
        // again.
        Write(TouchpadCore::kF01Command, {0x01});
        EXPECT_TRUE(touchpad->WaitForAttention(1000));
        // 0x40 marks the bootloader and the low bits the fault: 4 for the configuration, 5 for the
        // firmware. With both broken the firmware fault is the one reported.
        EXPECT_EQ(Read(TouchpadCore::kF01Data), c.status);
        // The sixth byte of a table entry is its function number: function 0x34 comes first in the
        // bootloader, 0x01 in the running firmware.
        EXPECT_EQ(Read(0xE9 + 5), c.status ? 0x34 : 0x01);  // the first table entry
    }
}

TEST_F(TouchpadTest, LockdownIsAppliedAtTheNextRestart) {
    for (char version : {'2', '1', 'A'}) {
        SCOPED_TRACE(version);
        params.unlocked = true;
        params.bootloaderId[1] = version;
        Make();
        // EnterBootloader cannot be used here, since it sends 06 while the ID changes with the
        // version.
        Write(TouchpadCore::kF34DataUi + 1, {'0', static_cast<std::uint8_t>(version)});
        Write(TouchpadCore::kF34DataUi + 2, {0x0F});
        touchpad->WaitForAttention(100);
        Write(kBlockNum, {0, 0});
        Write(kBlockData, std::vector<std::uint8_t>(16, 0x5A));
        const bool supported = version == '2';
        EXPECT_EQ(Command(0x04), supported ? 0x80 : 0x80 | TouchpadCore::kProgramFailure);
        // Accepting the command does not lock the device yet; the reset below does.
        EXPECT_TRUE(touchpad->Core(0).Unlocked());
        Write(TouchpadCore::kF01Command, {0x01});
        touchpad->WaitForAttention(1000);
        EXPECT_EQ(touchpad->Core(0).Unlocked(), !supported);
    }
}

TEST_F(TouchpadTest, InjectedAccessFaults) {
    params.timing.transferUs = 10;
    Make();
    sim::TouchpadFaults faults;
    // Accesses are counted from 1: the first passes, the second and third fail after 3 seconds
    // each, and the fourth passes again.
    faults.failAccessAt = 2;
    faults.failAccessCount = 2;
    faults.accessTimeoutUs = 3'000'000;
    touchpad->SetFaults(faults);
    std::uint8_t value = 0;
    EXPECT_TRUE(touchpad->ReadRegisters(0xE9, &value, 1));
    const std::int64_t before = clock.NowMilliseconds();
    EXPECT_FALSE(touchpad->ReadRegisters(0xE9, &value, 1));
    EXPECT_FALSE(touchpad->WriteRegisters(0xFF, &value, 1));
    EXPECT_EQ(clock.NowMilliseconds() - before, 6000);
    EXPECT_TRUE(touchpad->ReadRegisters(0xE9, &value, 1));
}

TEST_F(TouchpadTest, BusAndPageSelect) {
    params.subDeviceCount = 3;
    Make();
    touchpad->Core(2).Firmware()[20] ^= 1;
    // Runs the start-up check directly, so the sub-device with the broken firmware goes to its
    // bootloader without a reset through registers.
    touchpad->Core(2).Boot();
    Write(0xFE, {2});
    EXPECT_EQ(touchpad->SelectedSubDevice(), 2u);
    EXPECT_EQ(Read(TouchpadCore::kF01Data), 0x45);
    Write(0xFE, {3});  // not there: the selection stays
    EXPECT_EQ(touchpad->SelectedSubDevice(), 2u);
    EXPECT_EQ(Read(TouchpadCore::kF01Query + 1), 0x8C);
    EXPECT_EQ(Read(TouchpadCore::kF01Query + 21), 0x0A);  // (2 x 1) + 1 sub-devices
    Write(0xFF, {1});
    EXPECT_EQ(touchpad->CurrentPage(), 1);
    EXPECT_EQ(Read(TouchpadCore::kF01Data), 0x00);  // nothing on page 1
    EXPECT_EQ(Read(0x0000 | TouchpadCore::kF01Data), 0x00);
    EXPECT_EQ(Read(0x0100 | 0xFF), 1);
}

TEST(FlashAreaFormatTest, CheckValuesAndBuildId) {
    std::vector<std::uint8_t> fw(64, 0x33);
    EXPECT_FALSE(sim::flashformat::FirmwareValid(fw.data(), fw.size()));
    // The stamp covers the first 40 bytes, so L is 40 and byte 39 is the last one checked.
    ASSERT_TRUE(sim::flashformat::StampFirmware(fw.data(), 40, 0x00ABCDEF));
    EXPECT_TRUE(sim::flashformat::FirmwareValid(fw.data(), fw.size()));
    EXPECT_EQ(sim::flashformat::FirmwareBuildId(fw.data(), fw.size()), 0x00ABCDEFu);
    EXPECT_FALSE(sim::flashformat::FirmwareValid(fw.data(), 39));  // the checked part is cut
    fw[39] ^= 1;
    EXPECT_FALSE(sim::flashformat::FirmwareValid(fw.data(), fw.size()));
    EXPECT_EQ(sim::flashformat::FirmwareBuildId(fw.data(), fw.size()), 0u);
    fw[45] ^= 1;
    // The second XOR with 1 restores the byte, so the change at 45 is the one left.
    fw[39] ^= 1;
    EXPECT_TRUE(sim::flashformat::FirmwareValid(fw.data(), fw.size()));  // past L: not checked

    std::vector<std::uint8_t> erased(32, 0xFF), zero(32, 0x00);
    EXPECT_FALSE(sim::flashformat::ConfigValid(erased.data(), erased.size()));
    EXPECT_FALSE(sim::flashformat::ConfigValid(zero.data(), zero.size()));
    // A configuration stamp needs at least 12 bytes.
    EXPECT_FALSE(sim::flashformat::StampConfig(zero.data(), 11));
    EXPECT_TRUE(sim::flashformat::StampConfig(zero.data(), 12));
    EXPECT_TRUE(sim::flashformat::ConfigValid(zero.data(), zero.size()));
}

TEST(TouchpadParamsTest, Validation) {
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas in the table may not capture anything.
        void (*change)(sim::TouchpadParams&);
        bool valid;
    };
    const Case cases[] = {
        {"defaults", [](sim::TouchpadParams&) {}, true},
        {"zero block size", [](sim::TouchpadParams& p) { p.blockSize = 0; }, false},
        {"large blocks with packets", [](sim::TouchpadParams& p) { p.blockSize = 256; }, true},
        {"large blocks without",
         [](sim::TouchpadParams& p) {
             p.blockSize = 113;
             p.layout = sim::F34Layout::Plain;
         },
         false},
        {"nine sub-devices", [](sim::TouchpadParams& p) { p.subDeviceCount = 9; }, false},
        {"six-digit board", [](sim::TouchpadParams& p) { p.boardId = 100000; }, false},
        {"free transfers", [](sim::TouchpadParams& p) { p.timing.transferUs = 0; }, false},
        {"tiny configuration",
         [](sim::TouchpadParams& p) {
             // 4 x 2 = 8 bytes, less than the 12 that a configuration stamp needs.
             p.blockSize = 4;
             p.configBlockCount = 2;
         },
         false},
    };
    for (const Case& c : cases) {
        sim::TouchpadParams p;
        c.change(p);
        EXPECT_EQ(sim::ValidateParams(p).empty(), c.valid) << c.label;
    }
}

}  // namespace
}  // namespace enginetest
