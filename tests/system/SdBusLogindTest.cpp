// The sd-bus client where no bus answers: every call fails quietly.
#include <gtest/gtest.h>

#include "platform/posix/system/SdBusLogind.h"

namespace {

TEST(SdBusLogindTest, UnreachableBusFailsEveryCall) {
    platform::SdBusLogind bus("unix:path=/nonexistent/korvantel-test-bus");
    EXPECT_FALSE(bus.Inhibit({"sleep", "test", "test", "block"}).Valid());
    EXPECT_FALSE(bus.PowerOff());
    EXPECT_EQ(bus.Subscribe([](platform::LogindSignal, bool) {}), nullptr);
}

}  // namespace
