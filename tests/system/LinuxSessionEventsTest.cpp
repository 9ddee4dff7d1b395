// Session events on Linux against a fake logind: the notices reach the
// handler while the delay lock still holds the system back, and the suspend
// refusal is a block lock on sleep.
#include <gtest/gtest.h>

#include <vector>

#include "platform/posix/system/LinuxSessionEvents.h"
#include "tests/system/FakeLogindBus.h"

namespace {

using platform::LogindSignal;
using platform::SessionEvent;

class LinuxSessionEventsTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::SessionHold> WatchRecording() {
        // The count is sampled inside the handler, since a check after Emit could not tell whether
        // the lock went before or after the notice.
        return m_events.Watch([this](SessionEvent e) {
            m_seen.push_back(e);
            m_delayHeldDuringHandler.push_back(m_bus->Held("delay", "sleep:shutdown"));
        });
    }

    std::shared_ptr<testsupport::FakeLogindBus> m_bus =
        std::make_shared<testsupport::FakeLogindBus>();
    platform::LinuxSessionEvents m_events{m_bus};
    std::vector<SessionEvent> m_seen;
    std::vector<int> m_delayHeldDuringHandler;
};

TEST_F(LinuxSessionEventsTest, SuspendNoticeArrivesBeforeTheDelayLockGoes) {
    auto watch = WatchRecording();
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(m_bus->Held("delay", "sleep:shutdown"), 1);

    m_bus->Emit(LogindSignal::PrepareForSleep, true);
    EXPECT_EQ(m_seen, std::vector<SessionEvent>{SessionEvent::SuspendNotice});
    EXPECT_EQ(m_delayHeldDuringHandler, std::vector<int>{1});
    // Once the handler has returned, the lock must go, or logind would keep the suspend waiting
    // until its own limit.
    EXPECT_EQ(m_bus->Held("delay"), 0);

    // The false signal is no event for the handler, but a new delay lock is taken, so the next
    // suspend is held back too.
    m_bus->Emit(LogindSignal::PrepareForSleep, false);  // resumed
    EXPECT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_bus->Held("delay"), 1);
}

TEST_F(LinuxSessionEventsTest, ShutdownEndsTheSession) {
    auto watch = WatchRecording();
    m_bus->Emit(LogindSignal::PrepareForShutdown, true);
    EXPECT_EQ(m_seen, std::vector<SessionEvent>{SessionEvent::Shutdown});
    EXPECT_EQ(m_delayHeldDuringHandler, std::vector<int>{1});
    EXPECT_EQ(m_bus->Held("delay"), 0);
    // A cancelled shutdown brings the delay lock back just as a resume does.
    m_bus->Emit(LogindSignal::PrepareForShutdown, false);  // called off
    EXPECT_EQ(m_bus->Held("delay"), 1);
}

TEST_F(LinuxSessionEventsTest, DroppingTheWatchStopsEventsAndFreesTheSystem) {
    auto watch = WatchRecording();
    // Resetting the hold ends both the subscription and the delay lock; the Emit below must then
    // find no receiver.
    watch.reset();
    EXPECT_FALSE(m_bus->Subscribed());
    EXPECT_EQ(m_bus->Held("delay"), 0);
    EXPECT_FALSE(m_bus->Emit(LogindSignal::PrepareForSleep, true));
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(LinuxSessionEventsTest, SuspendIsRefusedWhileTheRefusalLives) {
    auto refusal = m_events.RefuseSuspend();
    ASSERT_NE(refusal, nullptr);
    // Asserted, because the next line indexes the first request.
    ASSERT_EQ(m_bus->Requests().size(), 1u);
    EXPECT_EQ(m_bus->Requests()[0].what, "sleep");
    // A block lock on sleep alone: shutdown is left free, and destroying the hold lifts the
    // refusal.
    EXPECT_EQ(m_bus->Held("block", "sleep"), 1);
    refusal.reset();
    EXPECT_EQ(m_bus->Held("block"), 0);
}

TEST_F(LinuxSessionEventsTest, UnreachableLogindGivesNothingQuietly) {
    m_bus->reachable = false;
    // Failure is reported as a null hold, both for a bus that cannot be reached and for no bus at
    // all, so callers must test the result.
    EXPECT_EQ(WatchRecording(), nullptr);
    EXPECT_EQ(m_events.RefuseSuspend(), nullptr);
    EXPECT_EQ(m_events.Watch(nullptr), nullptr);
    platform::LinuxSessionEvents noBus(nullptr);
    EXPECT_EQ(noBus.RefuseSuspend(), nullptr);
    EXPECT_EQ(noBus.Watch([](SessionEvent) {}), nullptr);
}

}  // namespace
