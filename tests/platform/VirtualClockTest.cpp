/*
 * Checks that a virtual clock advances without waiting and records its sleeps.
 */
#include "platform/fake/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

TEST(VirtualClockTest, SleepsAdvanceTimeAtOnceAndAreRecorded) {
    platform::VirtualClock clock(1000);
    clock.Sleep(5000);
    clock.AdvanceMicroseconds(1500);
    clock.Sleep(200);
    // 5000 + 1.5 + 200 is 5201.5 ms, cut to whole milliseconds; started at 1000 s, the wall clock
    // reads 1005.
    EXPECT_EQ(clock.NowMilliseconds(), 5201);
    EXPECT_EQ(clock.Sleeps(), (std::vector<std::uint32_t>{5000, 200}));
    EXPECT_EQ(clock.WallSeconds(), 1005);
    clock.SetWallClockFails(true);
    EXPECT_EQ(clock.WallSeconds(), -1);
}

}  // namespace
