// The power level through the real sysfs reader on fake trees.
#include <gtest/gtest.h>

#include <memory>

#include "platform/posix/system/LinuxPower.h"
#include "platform/posix/system/LinuxSystem.h"
#include "platform/posix/system/SysfsPowerSupply.h"
#include "reflash/app/SystemControl.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/system/SysfsTree.h"

namespace {

using testsupport::Attributes;
using testsupport::LaptopAdapter;
using testsupport::LaptopBattery;
using testsupport::SysfsTree;
using testsupport::With;
using testsupport::Without;

// The mark for an unknown time. The largest time that can be reported is one less, 0xFFFFFFFE,
// which keeps a clamped time apart from an unknown one.
constexpr std::uint32_t kUnknownTime = 0xFFFFFFFF;

struct LevelCase {
    const char* name;
    const char* adapterOnline;  // nullptr: no adapter
    Attributes battery;         // empty: no battery
    PowerStatus expected;
};

// With the adapter offline and 36 Wh in the battery, a drain of 36 W gives exactly 3600 s, which
// is not more than an hour: level 4. At 18 W it is 7200 s: level 3. At 400 W only 324 s remain, so
// even 60 percent gives level 1. At 45 percent the level is 2 despite two hours left.
class PowerLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PowerLevelTest, LaptopTreeGivesTheLevel) {
    const LevelCase& c = GetParam();
    SysfsTree tree;
    // A null leaves AC0 out altogether, which differs from "0": a charging battery at 90 percent
    // gives level 5 without an adapter but 4 beside one that reads offline.
    if (c.adapterOnline)
        tree.Supply("AC0", LaptopAdapter(c.adapterOnline));
    if (!c.battery.empty())
        tree.Supply("BAT0", c.battery);
    // Declared before scope, so that scope, which holds a pointer to it, is destroyed first.
    auto power = platform::CreateLinuxPower(tree.Root());
    testsupport::DefaultPlatformScope scope;
    scope->power = power.get();
    EXPECT_EQ(GetPowerStatus(), c.expected);
}

// Energy 36 Wh; the drain sets the time left (36 W: one hour, 18 W: two hours).
INSTANTIATE_TEST_SUITE_P(
    Levels, PowerLevelTest,
    ::testing::Values(
        LevelCase{"MainsWhateverTheBattery", "1",
                  With(LaptopBattery(), {{"status", "Charging"}, {"capacity", "12"}}), 5},
        LevelCase{"HighWithTwoHoursLeft", "0", LaptopBattery(), 3},
        LevelCase{"HighWithHalfAnHourAt80", "0",
                  With(LaptopBattery(), {{"capacity", "80"}, {"power_now", "72000000"}}), 4},
        LevelCase{"BelowHalf", "0", With(LaptopBattery(), {{"capacity", "45"}}), 2},
        LevelCase{"ExactlyOneHourIsNotLong", "0",
                  With(LaptopBattery(), {{"power_now", "36000000"}}), 4},
        LevelCase{"ShortTimeLeft", "0",
                  With(LaptopBattery(), {{"capacity", "60"}, {"power_now", "400000000"}}), 1},
        // An adapter that claims to be offline while the battery charges:
        // flag 9 is not exactly high, so percentage and time decide.
        LevelCase{"ChargingHighAt80", "0", With(LaptopBattery(), {{"status", "Charging"}}), 4},
        LevelCase{"ChargingAt45", "0",
                  With(LaptopBattery(), {{"status", "Charging"}, {"capacity", "45"}}), 2},
        // Only the driver's level word: low, percentage unknown.
        LevelCase{"LowLevelWordOnly", "0",
                  Without(With(LaptopBattery(), {{"capacity_level", "Low"}}),
                          {"capacity", "energy_now", "energy_full", "power_now"}),
                  1},
        LevelCase{"NoBatteryAdapterOffline", "0", {}, 4},
        LevelCase{"NoSuppliesAtAll", nullptr, {}, 4},
        LevelCase{"RemovedBattery", "0", With(LaptopBattery(), {{"present", "0"}}), 4},
        LevelCase{"NoAdapterDischarging", nullptr, LaptopBattery(), 3},
        LevelCase{"NoAdapterCharging", nullptr, With(LaptopBattery(), {{"status", "Charging"}}),
                  5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PowerStatusQueryTest, FailsOnlyWithoutASysfsTree) {
    testsupport::DefaultPlatformScope scope;
    {
        // An existing root without the folder counts as a machine with no supplies, level 4; a
        // root that does not exist makes the query fail with 0.
        testsupport::TempDir empty;  // no class/power_supply folder at all
        platform::LinuxPower power(empty.Path(), nullptr);
        scope->power = &power;
        EXPECT_EQ(GetPowerStatus(), 4);
    }
    platform::LinuxPower missing("/nonexistent/sysfs", nullptr);
    scope->power = &missing;
    EXPECT_EQ(GetPowerStatus(), 0);
    scope->power = nullptr;
    EXPECT_EQ(GetPowerStatus(), 0);
}

struct ReadCase {
    const char* name;
    std::vector<std::pair<std::string, Attributes>> supplies;
    // Given in the order of the checks below: line status, battery flag, percentage, seconds left.
    // So {0, 1, 90, 7200} is on battery, high, 90 percent, two hours.
    platform::SystemPowerStatus expected;
};

class SysfsReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SysfsReadTest, MapsTheSupplies) {
    const ReadCase& c = GetParam();
    SysfsTree tree;
    for (const auto& [name, attributes] : c.supplies)
        tree.Supply(name, attributes);
    platform::SystemPowerStatus status;
    // The read succeeds for each tree here, however odd its values; bad ones show up as unknown
    // fields instead.
    ASSERT_TRUE(platform::SysfsPowerSupply(tree.Root()).Read(status));
    // One online adapter is enough, USB or mains, even beside an offline one. Without an adapter a
    // discharging battery implies 0, and with no clue the result is 255. A UPS and supplies with
    // scope Device are left out.
    EXPECT_EQ(status.acLineStatus, c.expected.acLineStatus);
    // Bits add up: 1 high, 2 low, 4 critical, 8 charging. At 50 percent neither high nor low
    // applies, so charging gives plain 8. 128 means no battery, 255 a battery whose state cannot
    // be told.
    EXPECT_EQ(status.batteryFlag, c.expected.batteryFlag);
    // A capacity of 150 is out of range and becomes 255. With two batteries the stores add up: 10
    // and 30 Wh out of 20 and 60 Wh are 40 of 80, so 50 percent.
    EXPECT_EQ(status.batteryLifePercent, c.expected.batteryLifePercent);
    // Store divided by drain, in seconds: 36 Wh at 18 W is 7200. Current times voltage replaces a
    // missing power value, so 1 A at 12 V is 12 W and gives 10800. Two batteries with 40 Wh
    // together and 5 W each last 14400. On mains or without a drain the time is unknown, and the
    // driver's own time_to_empty_now comes first.
    EXPECT_EQ(status.batteryLifeTime, c.expected.batteryLifeTime);
}

// Reports charge and current instead of energy and power, and no capacity. In the micro-units of
// sysfs that is 2 Ah of 4 Ah at 1 A: 50 percent and 7200 s, with no voltage needed.
Attributes ChargeBattery() {
    return {{"type", "Battery"},
            {"status", "Discharging"},
            {"charge_now", "2000000"},
            {"charge_full", "4000000"},
            {"current_now", "1000000"}};
}

// The largest values guard the arithmetic. EndlessTimeIsClamped has 900000 Wh at one microwatt,
// about 3.24e15 s, far beyond 32 bits, so the time stops at 0xFFFFFFFE. In HugeValues the
// energy_now of BAT0 does not fit 64 bits, so the time is unknown while a percentage is still
// given.
INSTANTIATE_TEST_SUITE_P(
    Supplies, SysfsReadTest,
    ::testing::Values(
        ReadCase{
            "Laptop", {{"AC0", LaptopAdapter("0")}, {"BAT0", LaptopBattery()}}, {0, 1, 90, 7200}},
        ReadCase{
            "NoTimeWhileOnMains",
            {{"AC0", LaptopAdapter("1")}, {"BAT0", With(LaptopBattery(), {{"status", "Full"}})}},
            {1, 1, 90, kUnknownTime}},
        ReadCase{"ChargingAddsItsBit",
                 {{"AC0", LaptopAdapter("1")},
                  {"BAT0", With(LaptopBattery(), {{"status", "Charging"}, {"capacity", "50"}})}},
                 {1, 8, 50, kUnknownTime}},
        ReadCase{
            "Thresholds", {{"BAT0", With(LaptopBattery(), {{"capacity", "4"}})}}, {0, 4, 4, 7200}},
        ReadCase{"ChargeAndCurrent", {{"BAT0", ChargeBattery()}}, {0, 0, 50, 7200}},
        ReadCase{"CurrentWithVoltageAndEnergy",
                 {{"BAT0", With(Without(LaptopBattery(), {"power_now"}),
                                {{"current_now", "1000000"}, {"voltage_now", "12000000"}})}},
                 {0, 1, 90, 10800}},
        ReadCase{"NegativeDrainCountsByAmount",
                 {{"BAT0", With(LaptopBattery(), {{"power_now", "-18000000"}})}},
                 {0, 1, 90, 7200}},
        ReadCase{"DriverTimeWins",
                 {{"BAT0", With(LaptopBattery(), {{"time_to_empty_now", "5000"}})}},
                 {0, 1, 90, 5000}},
        ReadCase{"NoDrainNoTime",
                 {{"BAT0", With(LaptopBattery(), {{"power_now", "0"}})}},
                 {0, 1, 90, kUnknownTime}},
        // Two batteries share the load: the stores and the drains add up.
        ReadCase{"TwoBatteries",
                 {{"BAT0", With(LaptopBattery(), {{"energy_now", "10000000"},
                                                  {"energy_full", "20000000"},
                                                  {"power_now", "5000000"}})},
                  {"BAT1", With(LaptopBattery(), {{"energy_now", "30000000"},
                                                  {"energy_full", "60000000"},
                                                  {"power_now", "5000000"}})}},
                 {0, 0, 50, 14400}},
        ReadCase{
            "MouseBatteryIsNotTheSystems",
            {{"hidpp_battery_0", With(LaptopBattery(), {{"scope", "Device"}, {"capacity", "5"}})}},
            {255, 128, 255, kUnknownTime}},
        ReadCase{"UsbChargerCountsAsAdapter",
                 {{"ucsi-source-psy-USBC000:001",
                   {{"type", "USB"}, {"online", "1"}, {"scope", "System"}}},
                  {"AC", LaptopAdapter("0")}},
                 {1, 128, 255, kUnknownTime}},
        ReadCase{"UpsIgnored",
                 {{"ups", {{"type", "UPS"}, {"online", "1"}}}},
                 {255, 128, 255, kUnknownTime}},
        ReadCase{"OddValues",
                 {{"AC0", With(LaptopAdapter("yes"), {})},
                  {"BAT0",
                   {{"type", "Battery"},
                    {"status", "Discharging"},
                    {"capacity", "abc"},
                    {"energy_now", "-5"},
                    {"energy_full", "0"},
                    {"power_now", "12x"}}}},
                 {0, 255, 255, kUnknownTime}},
        ReadCase{"HugeValues",
                 {{"BAT0", With(LaptopBattery(),
                                {{"energy_now", "99999999999999999999"}, {"power_now", "1"}})},
                  {"BAT1", With(LaptopBattery(), {{"energy_now", "900000000000"},
                                                  {"energy_full", "900000000000"},
                                                  {"power_now", "1"}})}},
                 {0, 1, 90, kUnknownTime}},
        ReadCase{"EndlessTimeIsClamped",
                 {{"BAT0", With(LaptopBattery(), {{"energy_now", "900000000000"},
                                                  {"energy_full", "900000000000"},
                                                  {"voltage_now", "900000000000"},
                                                  {"power_now", "1"}})}},
                 {0, 1, 90, 0xFFFFFFFE}},
        ReadCase{"CapacityOutOfRange",
                 {{"BAT0", With(Without(LaptopBattery(), {"energy_now"}), {{"capacity", "150"}})}},
                 {0, 0, 255, kUnknownTime}},
        ReadCase{
            "EmptyFiles",
            {{"BAT0",
              {{"type", "Battery"}, {"status", ""}, {"capacity", ""}, {"capacity_level", ""}}}},
            {255, 255, 255, kUnknownTime}},
        ReadCase{"NoType", {{"mystery", {{"online", "1"}}}}, {255, 128, 255, kUnknownTime}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysfsReadTest, AttributeThatIsAFolderIsUnknown) {
    SysfsTree tree;
    tree.Supply("BAT0", Without(LaptopBattery(), {"capacity", "energy_now"}));
    tree.Unreadable("BAT0", "capacity");
    tree.Unreadable("BAT0", "energy_now");
    platform::SystemPowerStatus status;
    // A read error on one attribute leaves just that value unknown; the read as a whole still
    // succeeds.
    ASSERT_TRUE(platform::SysfsPowerSupply(tree.Root()).Read(status));
    EXPECT_EQ(status.batteryLifePercent, 255);
    EXPECT_EQ(status.batteryLifeTime, kUnknownTime);
}

}  // namespace
