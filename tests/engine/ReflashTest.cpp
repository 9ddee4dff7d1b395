#include <gtest/gtest.h>

#include "ReflashFixture.h"

namespace enginetest {
namespace {

using ReflashTest = ReflashFixture;

TEST_F(ReflashTest, WritesTheImageAndReadsBackItsBuildId) {
    Build();
    EXPECT_EQ(Run(Image(2000)), 0u);
    EXPECT_EQ(newId, 2000u);
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2000u);
    EXPECT_EQ(device->BackdoorEnds(), 1);
    std::printf("%s", Trace().c_str());
}

}  // namespace
}  // namespace enginetest
