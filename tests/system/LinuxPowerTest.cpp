// Keeping the system awake on Linux: logind blocks on sleep, idle, shutdown
// and the lid switch.
#include <gtest/gtest.h>

#include <thread>

#include "platform/posix/system/LinuxPower.h"
#include "reflash/app/SystemControl.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/system/FakeLogindBus.h"

namespace {

constexpr std::uint32_t kAwake = platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED |
                                 platform::ES_DISPLAY_REQUIRED | platform::ES_AWAYMODE_REQUIRED;

class LinuxPowerTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::FakeLogindBus> m_bus =
        std::make_shared<testsupport::FakeLogindBus>();
    // Built from m_bus, so it must stay declared after it.
    platform::LinuxPower m_power{"/nonexistent", m_bus};
};

// While the flash is written nothing may stop the machine: no suspend, no
// idle action, no shutdown and no closed lid.
TEST_F(LinuxPowerTest, KeepSystemAwakeBlocksSleepIdleShutdownAndTheLidUntilOff) {
    testsupport::DefaultPlatformScope scope;
    scope->power = &m_power;
    // The call returns the previous state; ES_CONTINUOUS alone is that of a thread that has asked
    // for nothing.
    EXPECT_EQ(KeepSystemAwake(TRUE), platform::ES_CONTINUOUS);
    // One request takes two separate locks, so the shutdown part can be refused without costing
    // the sleep and idle part.
    ASSERT_EQ(m_bus->Taken(), 2);
    EXPECT_EQ(m_bus->Held("block", "sleep:idle"), 1);
    EXPECT_EQ(m_bus->Held("block", "shutdown:handle-lid-switch"), 1);

    EXPECT_EQ(KeepSystemAwake(TRUE), kAwake);  // a second request takes no second lock
    EXPECT_EQ(m_bus->Taken(), 2);

    EXPECT_EQ(KeepSystemAwake(FALSE), kAwake);
    EXPECT_EQ(m_bus->Held("block"), 0);
    EXPECT_EQ(KeepSystemAwake(FALSE), platform::ES_CONTINUOUS);
}

TEST_F(LinuxPowerTest, RefusedShutdownBlockStillKeepsTheSystemAwake) {
    m_bus->refusedWhat = {"shutdown:handle-lid-switch"};
    // The refused second lock does not turn the call into a failure, which would return 0.
    EXPECT_EQ(m_power.SetThreadExecutionState(kAwake), platform::ES_CONTINUOUS);
    EXPECT_EQ(m_bus->Held("block", "sleep:idle"), 1);
    m_power.SetThreadExecutionState(platform::ES_CONTINUOUS);
    EXPECT_EQ(m_bus->Held("block"), 0);
}

TEST_F(LinuxPowerTest, LockStaysUntilTheLastThreadLetsGo) {
    m_power.SetThreadExecutionState(kAwake);
    // Execution state is kept per thread. Joining before each check makes sure the other thread's
    // request and release are over, so the lock still held can only be this thread's.
    std::thread([&] {
        m_power.SetThreadExecutionState(kAwake);
        m_power.SetThreadExecutionState(platform::ES_CONTINUOUS);
    }).join();
    EXPECT_EQ(m_bus->Held("block", "sleep:idle"), 1);
    // Another thread clearing its own (empty) state changes nothing here.
    std::thread([&] { m_power.SetThreadExecutionState(platform::ES_CONTINUOUS); }).join();
    EXPECT_EQ(m_bus->Held("block", "sleep:idle"), 1);
    m_power.SetThreadExecutionState(platform::ES_CONTINUOUS);
    EXPECT_EQ(m_bus->Held("block"), 0);
}

TEST_F(LinuxPowerTest, WithoutContinuousNothingIsHeld) {
    // Without ES_CONTINUOUS the request leaves no lasting state, so there is nothing a lock could
    // be tied to.
    EXPECT_EQ(m_power.SetThreadExecutionState(platform::ES_SYSTEM_REQUIRED),
              platform::ES_CONTINUOUS);
    EXPECT_EQ(m_bus->Taken(), 0);
}

TEST_F(LinuxPowerTest, UnreachableLogindFailsQuietlyAndLaterRequestsRetry) {
    m_bus->reachable = false;
    // 0 reports failure. The next call returns ES_CONTINUOUS as the previous state, which shows
    // that the failed request was not remembered.
    EXPECT_EQ(m_power.SetThreadExecutionState(kAwake), 0u);
    EXPECT_EQ(m_power.SetThreadExecutionState(platform::ES_CONTINUOUS), platform::ES_CONTINUOUS);
    m_bus->reachable = true;
    EXPECT_EQ(m_power.SetThreadExecutionState(kAwake), platform::ES_CONTINUOUS);
    EXPECT_EQ(m_bus->Held("block", "sleep:idle"), 1);
}

TEST_F(LinuxPowerTest, LockGoesWithThePowerObject) {
    {
        // Lives in an inner block so that its destructor runs before the last check; the state is
        // not cleared first, so only the destructor can release the two locks.
        platform::LinuxPower power("/nonexistent", m_bus);
        power.SetThreadExecutionState(kAwake);
        EXPECT_EQ(m_bus->Held("block"), 2);
    }
    EXPECT_EQ(m_bus->Held("block"), 0);
}

}  // namespace
