/*
 * Drives the flash commands of a RegisterReflashDevice against a plain register array and checks
 * the bytes written, the verdict drawn from the registers, the trace and the sleeps of the virtual
 * clock. Make has to run before any command: it points the record at the registers and builds the
 * device. The test then plants the answers in the array and issues the command. Since the array
 * does not keep what is written, the device reads back planted values and not its own command.
 */
#include <gtest/gtest.h>

#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

// The command protocol against registers that answer what the test sets.
class FlashCommandTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // If writes were kept, command 0x02 would stay in control register 0x12 and read back as a
        // busy device, the very answer the first case of IdleAndStatusTests plants on purpose.
        registers.storeWrites = false;
    }
    // With packet registers, control and status are separate (0x12 and 0x13); without them both
    // names point at 0x12. A second call replaces the device but keeps the planted registers.
    void Make(bool packet, sim::RegisterFaceOptions options = {}) {
        device = std::make_unique<sim::RegisterReflashDevice>(registers, options);
        record.hasPacketRegisters = packet;
        record.m_usiF34Reflash_CtrlReg = 0x12;
        record.m_usiF34Reflash_StatusReg = packet ? 0x13 : 0x12;
        record.f34BlockNumberReg = 0x10;
        record.f34BlockDataReg = 0x11;
    }
    // Declared before the device, which works on this array, so that it is destroyed after it.
    ArrayRegisters registers;
    std::unique_ptr<sim::RegisterReflashDevice> device;
    RMIDeviceInfo record;
};

TEST_F(FlashCommandTest, WithoutWaitOnlyTheWriteCounts) {
    Make(true);
    EXPECT_TRUE(device->WriteFlashCommand(record, 0x02, FALSE));
    EXPECT_TRUE(registers.reads.empty());
    ASSERT_EQ(registers.writes.size(), 1u);
    EXPECT_EQ(registers.writes[0].address, 0x12);
    EXPECT_EQ(registers.writes[0].data, std::vector<std::uint8_t>{0x02});
    EXPECT_TRUE(TraceHas("command firmware write(0x2|2)\n"));
}

TEST_F(FlashCommandTest, IdleAndStatusTests) {
    struct Case {
        const char* label;
        bool packet;
        BYTE command;
        BYTE control;
        BYTE status;
        BOOL ok;
        const char* message;
    };
    // A control register that still reads 0x02 means not idle. In the packet layout status 0x04 or
    // 0x09 fails, yet 0x80 passes, so that bit is no error. In the shared layout 0xC0 passes as
    // well.
    const Case cases[] = {
        {"busy control register", true, 0x02, 0x02, 0x00, FALSE,
         "The firmware write command (2) did not succeed: ReadFlashStatus 0x2.\nDevice is not in "
         "\"idle\" state\n"},
        {"block not erased", true, 0x06, 0x00, 0x04, FALSE,
         "The config write command (6) did not succeed - flash status reports block not erased "
         "(error 4)\n"},
        {"packet success", true, 0x06, 0x00, 0x00, TRUE, "ReadFlashStatus returned 0x0(0)\n"},
        {"status past the table", true, 0x06, 0x00, 0x09, FALSE,
         "flash status reports unknown status (error 9)\n"},
        {"enabled bit is not an error", true, 0x06, 0x00, 0x80, TRUE,
         "ReadFlashStatus returned 0x80(128)\n"},
        {"shared register 0x80", false, 0x02, 0x80, 0x80, TRUE,
         "ReadFlashCommand returned 0x80(128)\n"},
        {"shared register status bits never fail", false, 0x02, 0xC0, 0xC0, TRUE,
         "ReadFlashStatus returned 0xC0(192)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this a message left by an earlier case could satisfy the check of a later one.
        ClearTrace();
        Make(c.packet, sim::RegisterFaceOptions{.supportsAttention = false});
        registers.regs[0x12] = c.control;
        // In the shared layout the device sees the control value alone; the status column of those
        // cases is not planted.
        if (c.packet)
            registers.regs[0x13] = c.status;
        EXPECT_EQ(device->WriteFlashCommand(record, c.command, TRUE), c.ok);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
    }
}

TEST_F(FlashCommandTest, BlockAccessSettlesFiftyMillisecondsAfterACommand) {
    Make(true, sim::RegisterFaceOptions{.supportsAttention = false, .blockAccess = true});
    EXPECT_TRUE(device->WriteFlashCommand(record, 0x06, TRUE));
    EXPECT_EQ(clock.Sleeps(), std::vector<std::uint32_t>{50});
}

TEST_F(FlashCommandTest, EraseAllWithoutAttentionPollsTenTimes) {
    Make(false, sim::RegisterFaceOptions{.supportsAttention = false});
    // The low bits 0x03 equal the erase command, and they never clear here, so every poll finds
    // the device busy.
    registers.regs[0x12] = 0x83;  // still erasing
    EXPECT_FALSE(device->WriteFlashCommand_EraseAll(record));
    // One wait of 5000 ms and ten pauses of 200 ms make the 7000 ms checked below. Attempts are
    // numbered from 0, so the tenth and last is traced as attempt 9.
    std::vector<std::uint32_t> expected{5000};
    expected.insert(expected.end(), 10, 200);
    EXPECT_EQ(clock.Sleeps(), expected);
    EXPECT_GE(clock.NowMilliseconds(), 7000);
    EXPECT_TRUE(TraceHas("No Supports Attention\n"));
    EXPECT_TRUE(TraceHas("ReadFlashStatus failed on attempt 9 status(128)\n"));
    EXPECT_TRUE(TraceHas("WriteFlashCommand_EraseAll failed\n"));
    ASSERT_FALSE(registers.writes.empty());
    EXPECT_EQ(registers.writes[0].data, std::vector<std::uint8_t>{0x03});
}

TEST_F(FlashCommandTest, EraseAllSucceedsOnTheFirstIdlePoll) {
    Make(false);
    // Same value as 0x83 with the command bits clear, which counts as idle: neither the long wait
    // nor a poll pause may show in the clock.
    registers.regs[0x12] = 0x80;
    EXPECT_TRUE(device->WriteFlashCommand_EraseAll(record));
    EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(FlashCommandTest, BlockNumberIsWrittenLowByteFirst) {
    Make(true);
    EXPECT_TRUE(device->WriteFlashBlockNum(record, 0x0102));
    ASSERT_EQ(registers.writes.size(), 1u);
    EXPECT_EQ(registers.writes[0].address, 0x10);
    EXPECT_EQ(registers.writes[0].data, (std::vector<std::uint8_t>{0x02, 0x01}));
}

TEST_F(FlashCommandTest, FlashEnableRescansTheBootloaderTable) {
    Make(true);
    // The table holds function 0x34 but no function 0x01, so the command fails. The record has
    // already moved by then: the control register is data base 0x04 + 2 = 0x06, no longer 0x12.
    registers.Entry(0xE9, 0x94, 0, 0, 0x04, 0x20, 0x34);
    EXPECT_FALSE(device->WriteFlashCommand(record, 0x0F, TRUE));
    EXPECT_TRUE(TraceHas("Bootloader F01 page description table not found.\n"));
    EXPECT_EQ(record.m_usiF34Reflash_CtrlReg, 0x06);
    EXPECT_EQ(device->BackdoorBegins(), 1);

    // Entries lie six bytes apart going down, so 0xE3 is the one after 0xE9. The record still
    // carries 0x06 from the failed scan, and this second call starts from there.
    registers.Entry(0xE3, 0xA0, 0x88, 0x80, 0x8A, 0x01, 0x01);
    EXPECT_TRUE(device->WriteFlashCommand(record, 0x0F, TRUE));
}

TEST_F(FlashCommandTest, FlashEnableOverBlockAccessWithoutAttentionSettles) {
    Make(true, sim::RegisterFaceOptions{.supportsAttention = false, .blockAccess = true});
    registers.Entry(0xE9, 0x94, 0, 0, 0x04, 0x20, 0x34);
    registers.Entry(0xE3, 0xA0, 0x88, 0x80, 0x8A, 0x01, 0x01);
    EXPECT_TRUE(device->WriteFlashCommand(record, 0x0F, TRUE));
    // The 50 ms are the settle time that command 0x06 also gets with these options; the 3000 ms
    // come on top for flash enable, in this order.
    EXPECT_EQ(clock.Sleeps(), (std::vector<std::uint32_t>{50, 3000}));
}

}  // namespace
}  // namespace enginetest
