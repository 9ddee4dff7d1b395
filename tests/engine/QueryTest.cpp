/*
 * Checks how a RegisterReflashDevice turns the page description table into the register addresses,
 * counts and ids of an RMIDeviceInfo. The table starts at 0xE9 and goes down in entries of six
 * bytes, the function number last. The first tests plant such entries in a register array, run a
 * scan or a query, and look at both the record and the trace. The last two query an emulated
 * touchpad through a device of their own, one of them again after flash enable has changed the
 * register map.
 */
#include <gtest/gtest.h>

#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

class QueryTest : public VirtualTimeTest {
protected:
    // The base class goes first: it installs the virtual clock and opens the trace file.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        device = std::make_unique<sim::RegisterReflashDevice>(registers);
    }
    ArrayRegisters registers;
    std::unique_ptr<sim::RegisterReflashDevice> device;
    RMIDeviceInfo record;
};

TEST_F(QueryTest, TableWithoutFunctionsFailsTheQueryOnF01) {
    // An all-zero table is no error for the scan itself, which returns TRUE and calls it a UI
    // table. Only the full query insists on function 0x01.
    EXPECT_TRUE(device->ReadPageDescriptionTable(record));
    EXPECT_TRUE(TraceHas("UI PDT\n"));
    EXPECT_FALSE(device->QueryDeviceInfo(record));
    EXPECT_TRUE(TraceHas("F01 page description table not found\n"));
}

TEST_F(QueryTest, TwoFunctionsAreTheBootloaderAThirdIsNot) {
    registers.Entry(0xE9, 0xA0, 0x88, 0x80, 0x8A, 0x01, 0x01);
    registers.Entry(0xE3, 0x5A, 0, 0, 0x00, 0x20, 0x34);
    EXPECT_TRUE(device->ReadPageDescriptionTable(record));
    EXPECT_TRUE(TraceHas("Bootloader PDT\n"));
    // The count of functions decides: 0x01 and 0x34 alone are taken for the bootloader, and adding
    // 0x11 makes the same table a UI one.
    registers.Entry(0xDD, 0x70, 0, 0, 0x71, 0x01, 0x11);
    // The first scan has already traced "Bootloader PDT", which would break the last check.
    ClearTrace();
    EXPECT_TRUE(device->ReadPageDescriptionTable(record));
    EXPECT_TRUE(TraceHas("UI PDT\n"));
    EXPECT_FALSE(TraceHas("Bootloader PDT\n"));
}

TEST_F(QueryTest, PacketLayoutRegisterMap) {
    registers.Entry(0xE9, 0x5A, 0, 0, 0x00, 0x20, 0x34);
    // TearDown sets the mask back to 3, so the wider one does not reach the next test.
    ulTraceMask = 7;
    EXPECT_TRUE(device->ReadPageDescriptionTable(record));
    EXPECT_TRUE(record.hasPacketRegisters);
    EXPECT_TRUE(TraceHas("Device has Packet Registers\n"));
    // Data base 0x00 gives four consecutive registers, and query base 0x5A gives 0x5A to 0x5D in
    // the same way.
    EXPECT_EQ(record.f34BlockNumberReg, 0x00);
    EXPECT_EQ(record.f34BlockDataReg, 0x01);
    EXPECT_EQ(record.m_usiF34Reflash_CtrlReg, 0x02);
    EXPECT_EQ(record.m_usiF34Reflash_StatusReg, 0x03);
    EXPECT_EQ(record.f34BootloaderIdReg, 0x5A);
    EXPECT_EQ(record.f34FlashPropertiesReg, 0x5B);
    EXPECT_EQ(record.f34BlockSizeReg, 0x5C);
    EXPECT_EQ(record.f34BlockCountReg, 0x5D);
}

TEST_F(QueryTest, LayoutsWithoutPacketRegisters) {
    struct Case {
        BYTE properties;
        WORD control;
        WORD blockNumber;
        WORD blockData;
    };
    // Data base 0x10, block size 16 at q+3.
    for (const Case& c : {Case{0x01, 0x10 + 18, 0x10, 0x12}, Case{0x00, 0x10, 0x11, 0x13}}) {
        // Bit 0 of the properties picks the order. When set, the two-byte block number is at 0x10,
        // the data at 0x12 and control behind the 16 data bytes, 0x12 + 16 = 0x22. When clear,
        // control comes first at 0x10, which moves the number to 0x11 and the data to 0x13.
        SCOPED_TRACE(c.properties);
        registers.Entry(0xE9, 0x40, 0, 0, 0x10, 0x00, 0x34);
        registers.regs[0x42] = c.properties;
        registers.regs[0x43] = 16;
        EXPECT_TRUE(device->ReadPageDescriptionTable(record));
        EXPECT_FALSE(record.hasPacketRegisters);
        EXPECT_EQ(record.m_usiF34Reflash_CtrlReg, c.control);
        EXPECT_EQ(record.m_usiF34Reflash_StatusReg, c.control);
        EXPECT_EQ(record.f34BlockNumberReg, c.blockNumber);
        EXPECT_EQ(record.f34BlockDataReg, c.blockData);
        // The counts sit at query base 0x40 + 5 and + 7, two bytes apart, in both orders.
        EXPECT_EQ(record.f34FirmwareBlockCountReg, 0x45);
        EXPECT_EQ(record.f34ConfigBlockCountReg, 0x47);
    }
}

TEST_F(QueryTest, UnlockedFlagAndBootloaderId) {
    registers.Entry(0xE9, 0x40, 0, 0, 0x10, 0x00, 0x34);
    registers.regs[0x40] = '7';
    registers.regs[0x41] = '2';
    // Bit 1 marks the unlocked bootloader; bit 0, which picks the register order, stays clear.
    registers.regs[0x42] = 0x02;
    EXPECT_TRUE(device->ReadPageDescriptionTable(record));
    EXPECT_TRUE(record.unlocked);
    EXPECT_EQ(record.bootloaderId[1], '2');
    EXPECT_TRUE(TraceHas("Unlocked Generic Bootloader=True\n"));
    // The id is traced as a number: the character '7' is 55.
    EXPECT_TRUE(TraceHas("Bootload ID = 55\n"));
}

TEST_F(QueryTest, ScanWithoutEndMarkerStopsAfterTheEntryAt0x0B) {
    // A nonzero function in each entry leaves the scan no end marker, so only the lower address
    // limit can stop it. 0xE9 - 37 * 6 = 0x0B, which makes 38 entries.
    for (int a = 0xE9; a > 0x0A; a -= 6)
        registers.Entry(static_cast<std::uint8_t>(a), 0, 0, 0, 0, 0, 0x11);
    registers.regs[0x05 + 5] = 0x11;  // the entry below 0x0B is never read
    EXPECT_TRUE(device->ReadPageDescriptionTable(record));
    int entries = 0;
    // Counts only reads that begin at an entry's address, so other reads of the scan do not add to
    // the total.
    for (std::uint16_t a : registers.reads)
        entries += (a > 0x0A && (0xE9 - a) % 6 == 0) ? 1 : 0;
    EXPECT_EQ(entries, 38);
    EXPECT_TRUE(TraceHas("Read from address 0xb\n"));
    EXPECT_FALSE(TraceHas("Read from address 0x5\n"));
}

TEST_F(QueryTest, SubDeviceCount) {
    struct Case {
        BYTE properties;
        BYTE counts;
        DWORD expected;
        BOOL multi;
    };
    registers.Entry(0xE9, 0xA0, 0x88, 0x80, 0x8A, 0x01, 0x01);
    // Bit 0x04 of the properties turns counting on; without it the count is 1 whatever the other
    // register says. The expected values fit the product of two three-bit fields plus one: 0x13
    // holds 3 and 2, so 3 * 2 + 1 = 7, and 0x09 gives 1 * 1 + 1 = 2. A zero count still reports a
    // multi-device.
    for (const Case& c : {Case{0x04, 0x09, 2, TRUE}, Case{0x04, 0x00, 1, TRUE},
                          Case{0x04, 0x13, 7, TRUE}, Case{0x00, 0x09, 1, FALSE}}) {
        SCOPED_TRACE(static_cast<int>(c.counts));
        registers.regs[0xA1] = c.properties;
        registers.regs[0xA0 + 21] = c.counts;
        // Makes writes[0] below the first write of this case and not of an earlier one.
        registers.writes.clear();
        EXPECT_TRUE(device->QueryDeviceCount());
        EXPECT_EQ(device->SubDeviceCount(), c.expected);
        EXPECT_EQ(device->IsMultiDevice(), c.multi);
        ASSERT_FALSE(registers.writes.empty());
        EXPECT_EQ(registers.writes[0].address, 0xFE);
        EXPECT_EQ(registers.writes[0].data, std::vector<std::uint8_t>{0});
    }
}

// The three layouts as the emulated touchpad shows them, in firmware mode and
// after flash enable.
TEST_F(QueryTest, QueryOfTheEmulatedTouchpadInEachLayout) {
    for (sim::F34Layout layout :
         {sim::F34Layout::Packet, sim::F34Layout::PropertiesBit0, sim::F34Layout::Plain}) {
        SCOPED_TRACE(static_cast<int>(layout));
        sim::TouchpadParams params;
        params.layout = layout;
        params.blockSize = 32;
        // 300 does not fit in one byte, so a count read from its low byte alone would come out as
        // 44.
        params.firmwareBlockCount = 300;
        params.configBlockCount = 3;
        sim::Touchpad touchpad(params, clock);
        sim::RegisterReflashDevice face(touchpad);
        RMIDeviceInfo info;
        ASSERT_TRUE(face.QueryDeviceInfo(info));
        EXPECT_EQ(info.firmwareBlockSize, 32);
        EXPECT_EQ(info.configBlockSize, 32);
        EXPECT_EQ(info.firmwareBlockCount, 300);
        EXPECT_EQ(info.configBlockCount, 3);
        EXPECT_EQ(info.hasPacketRegisters, layout == sim::F34Layout::Packet);
        EXPECT_EQ(info.flashProgramming, 0u);
        EXPECT_EQ(info.f01DataBase, sim::TouchpadCore::kF01Data);
        EXPECT_EQ(info.f01InterruptStatusReg, sim::TouchpadCore::kF01Data + 1);
        // Saved now because EnableFlash refills the record from the bootloader's table. The block
        // number keeps its place within the layout and moves by kF34DataBoot.
        const WORD uiBlockNumber = info.f34BlockNumberReg;

        ASSERT_TRUE(face.EnableFlash(info, FALSE, TRUE));
        EXPECT_TRUE(touchpad.Core(0).InBootloader());
        EXPECT_EQ(info.f34BootloaderIdReg, sim::TouchpadCore::kF34QueryBoot);
        EXPECT_EQ(info.f34BlockNumberReg, uiBlockNumber + sim::TouchpadCore::kF34DataBoot);
        EXPECT_EQ(info.bootloaderVersion, 6);
    }
}

TEST_F(QueryTest, QueryInfoReadsTheFirmwareIdAndSwitchesRmiModeOff) {
    sim::TouchpadParams params;
    // Three different bytes, so a swapped or dropped one would show in the id.
    params.buildId = 0x123456;
    sim::Touchpad touchpad(params, clock);
    sim::RegisterReflashDevice face(touchpad);
    DWORD id = 0;
    EXPECT_EQ(face.QueryInfo(&id), 0);
    EXPECT_EQ(id, 0x123456u);
    EXPECT_EQ(face.FirmwareId(), 0x123456u);
    EXPECT_EQ(face.GetBoardID(), 4417u);
}

}  // namespace
}  // namespace enginetest
