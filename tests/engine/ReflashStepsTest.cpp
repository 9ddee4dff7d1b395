/*
 * Tests single steps and helpers of the reflash apart from a whole successful run: the timer that
 * logs and keeps the system awake, the bus selection, the switch to the bootloader and the guard
 * that leaves the backdoor. Time is virtual, so waits are measured by reading the test clock. The
 * recording classes stand between the engine and its surroundings and keep what passes through.
 * Where steps are called directly, QueryDeviceInfo comes first, since the later ones work on the
 * record it fills.
 */
#include <gtest/gtest.h>

#include "platform/Power.h"
#include "reflash/engine/ReflashTime.h"
#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

class RecordingPower : public platform::Power {
public:
    bool GetSystemPowerStatus(platform::SystemPowerStatus&) override { return false; }
    std::uint32_t SetThreadExecutionState(std::uint32_t flags) override {
        calls.push_back(flags);
        // Non-zero, since the Windows function of this name returns zero to report a failure.
        return 1;
    }
    std::vector<std::uint32_t> calls;
};

// Forwards to the touchpad and keeps every write.
class RecordingRegisters : public sim::RegisterDevice {
public:
    // Keeps only a reference, so the inner device must outlive this object.
    explicit RecordingRegisters(sim::RegisterDevice& inner) : m_inner(inner) {}
    bool ReadRegisters(std::uint16_t a, std::uint8_t* d, std::size_t n) override {
        return m_inner.ReadRegisters(a, d, n);
    }
    bool WriteRegisters(std::uint16_t a, const std::uint8_t* d, std::size_t n) override {
        // Copies the bytes, since the buffer belongs to the caller, and does so before forwarding,
        // so that a write which fails is kept too.
        writes.push_back({a, std::vector<std::uint8_t>(d, d + n)});
        return m_inner.WriteRegisters(a, d, n);
    }
    std::uint8_t CurrentPage() const override { return m_inner.CurrentPage(); }
    bool WaitForAttention(std::uint32_t t) override { return m_inner.WaitForAttention(t); }
    bool AttentionPending() const override { return m_inner.AttentionPending(); }
    std::size_t SubDeviceCount() const override { return m_inner.SubDeviceCount(); }

    std::vector<ArrayRegisters::Write> writes;

private:
    sim::RegisterDevice& m_inner;
};

using ReflashTimeTest = VirtualTimeTest;

TEST_F(ReflashTimeTest, LapsAndTheEndAreLoggedAndTheSystemKeptAwake) {
    RecordingPower power;
    // The platform object is shared and holds a plain pointer to a local. It is reset below only
    // after the timer's scope has closed, because the timer's destructor makes the second call.
    platform::DefaultPlatform().power = &power;
    {
        CReflashTime timer("Start: ", TRUE);
        clock.AdvanceMilliseconds(125'000);
        EXPECT_EQ(timer.GetTimeSpan(FALSE, "Lap: ", nullptr), 125);
        clock.AdvanceMilliseconds(3'000);
        std::int64_t now = 0;
        // Counts from the previous lap, not from the start: 3, not 128. The final line gives the
        // total, 125 + 3 = 128 seconds or 2 minutes 8 seconds. Without a label no lap is logged.
        EXPECT_EQ(timer.GetTimeSpan(FALSE, nullptr, &now), 3);
        EXPECT_EQ(now, clock.WallSeconds());
    }
    platform::DefaultPlatform().power = nullptr;
    EXPECT_EQ(Trace(),
              "Start: Tue Aug 13 00:00:00 2013\n\n"
              "Lap: 2 minutes 5 seconds (125 seconds)\n"
              "The operation took: 2 minutes 8 seconds (128 seconds)\n"
              "End time: Tue Aug 13 00:02:08 2013\n");
    ASSERT_EQ(power.calls.size(), 2u);
    EXPECT_EQ(power.calls[0], platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED |
                                  platform::ES_DISPLAY_REQUIRED | platform::ES_AWAYMODE_REQUIRED);
    // ES_CONTINUOUS alone withdraws the earlier requests, so the system may sleep again.
    EXPECT_EQ(power.calls[1], platform::ES_CONTINUOUS);
}

TEST_F(ReflashTimeTest, FailingClockLogsNoEnd) {
    {
        CReflashTime timer(nullptr, TRUE);
        // Set after construction, so both the lap and the destructor meet the failing clock.
        clock.SetWallClockFails(true);
        EXPECT_EQ(timer.GetTimeSpan(TRUE, "Lap: ", nullptr), -1);
    }
    EXPECT_EQ(Trace(), "");
}

class ReflashStepsTest : public ReflashFixture {};

TEST_F(ReflashStepsTest, SingleDeviceSelectsBusZeroTwice) {
    // Build() is not used here, because the device must be created on the recorder instead of
    // directly on the touchpad.
    touchpad = std::make_unique<sim::Touchpad>(params, clock);
    RecordingRegisters recording(*touchpad);
    sim::RegisterReflashDevice face(recording);
    const std::vector<BYTE> image = Image(2000);
    DWORD id = 0;
    ASSERT_EQ(
        face.Reflash(u"", &id, image.data(), static_cast<DWORD>(image.size()), u"", u"", FALSE),
        0u);
    int busSelects = 0;
    for (const auto& w : recording.writes) {
        if (w.address == 0xFE) {
            ++busSelects;
            EXPECT_EQ(w.data, std::vector<std::uint8_t>{0});
        }
    }
    EXPECT_EQ(busSelects, 2);
}

TEST_F(ReflashStepsTest, IdleWaitAfterTheBootloaderIdGivesUpAfterASecond) {
    params.timing.transferUs = 10'000;
    Build();
    sim::TouchpadFaults faults;
    faults.eraseNeverCompletes = true;
    touchpad->SetFaults(faults);
    RMIDeviceInfo record;
    ASSERT_TRUE(device->QueryDeviceInfo(record));
    ASSERT_TRUE(device->EnableFlash(record, FALSE, TRUE));
    ASSERT_TRUE(device->WriteBootloadID(record));
    // Leaves the flash busy for good, so the next EnableFlash finds no idle state to wait for. The
    // bootloader id has to be written before this command.
    device->WriteFlashCommand_EraseAll(record);  // never finishes
    const std::int64_t start = clock.NowMilliseconds();
    EXPECT_FALSE(device->EnableFlash(record, TRUE, TRUE));
    EXPECT_TRUE(TraceHas("Timeout waiting for \"idle\" after writing bootloader ID\n"));
    EXPECT_GE(clock.NowMilliseconds() - start, 1000);
    EXPECT_LE(clock.NowMilliseconds() - start, 2100);
}

TEST_F(ReflashStepsTest, EnableFlashOnADeviceAlreadyInItsBootloaderWritesNothing) {
    Build();
    // A single flipped bit spoils the firmware, so the restart stays in the bootloader.
    touchpad->Core(0).Firmware()[20] ^= 1;
    touchpad->Core(0).Boot();
    RMIDeviceInfo record;
    ASSERT_TRUE(device->QueryDeviceInfo(record));
    EXPECT_EQ(record.flashProgramming, 1u);
    ClearTrace();
    EXPECT_TRUE(device->EnableFlash(record, FALSE, TRUE));
    EXPECT_FALSE(TraceHas("command flash enable"));
    EXPECT_EQ(record.bootloaderVersion, 6);
    // The version is derived again from the second id character on each call; 'x' is not a digit
    // and gives -1.
    record.bootloaderId[1] = 'x';
    EXPECT_TRUE(device->EnableFlash(record, FALSE, FALSE));
    EXPECT_EQ(record.bootloaderVersion, -1);
}

TEST_F(ReflashStepsTest, FlashEnableWithAWrongKeyIsRefused) {
    Build();
    RMIDeviceInfo record;
    ASSERT_TRUE(device->QueryDeviceInfo(record));
    // The id in the record serves as the key for the flash enable command, so changing one
    // character makes the touchpad refuse it.
    record.bootloaderId[0] = 'Z';
    EXPECT_FALSE(device->EnableFlash(record, FALSE, TRUE));
    EXPECT_TRUE(TraceHas("flash status reports erase key incorrect (error 5)\n"));
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST(BackdoorModeTest, WithoutADeviceNothingIsEnteredOrLeft) {
    CRMIBackdoorMode none(nullptr);
    EXPECT_FALSE(none.EnterRMIBackdoor());
}

TEST(BackdoorModeTest, LeavesOnDestructionWhetherOrNotItEntered) {
    ArrayRegisters registers;
    // Entering fails on this device, yet the destructor still ends the backdoor. The inner scope
    // makes it run before the count is read.
    sim::RegisterReflashDevice device(registers, {.backdoorWorks = false});
    {
        CRMIBackdoorMode backdoor(&device);
        EXPECT_FALSE(backdoor.EnterRMIBackdoor());
    }
    EXPECT_EQ(device.BackdoorEnds(), 1);
}

}  // namespace
}  // namespace enginetest
