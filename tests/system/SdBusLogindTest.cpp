// The sd-bus client, over a private bus with a stand-in login manager, and
// where no bus answers at all.
#include "platform/posix/system/SdBusLogind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/posix/system/LinuxSessionEvents.h"
#include "tests/system/FakeLogindService.h"

namespace {

using platform::LogindSignal;
using testsupport::Eventually;

// Nothing listens on that socket path, so no call gets a connection. Failure comes back in the
// return value of the call itself: an invalid descriptor, false, or a null subscription.
TEST(SdBusLogindTest, UnreachableBusFailsEveryCall) {
    platform::SdBusLogind bus("unix:path=/nonexistent/korvantel-test-bus");
    EXPECT_FALSE(bus.Inhibit({"sleep", "test", "test", "block"}).Valid());
    EXPECT_FALSE(bus.PowerOff());
    EXPECT_EQ(bus.Subscribe([](LogindSignal, bool) {}), nullptr);
}

class SdBusLogindServiceTest : public ::testing::Test {
protected:
    // The asserts stop the set-up at the first failure, and the test body is then skipped, so no
    // test runs against a half-started bus.
    void SetUp() override {
        ASSERT_TRUE(m_daemon.Running()) << "dbus-daemon did not start";
        m_service = std::make_unique<testsupport::FakeLogindService>(m_daemon.Address());
        ASSERT_TRUE(m_service->Running());
    }

    // The order of these members matters. The client's initializer reads the daemon's address, so
    // the daemon must be declared first; it is then also destroyed last, after the service and the
    // client.
    testsupport::PrivateBus m_daemon;
    std::unique_ptr<testsupport::FakeLogindService> m_service;
    platform::SdBusLogind m_client{m_daemon.Address()};
};

TEST_F(SdBusLogindServiceTest, InhibitorLastsUntilItsDescriptorCloses) {
    platform::UniqueFd lock = m_client.Inhibit({"sleep:idle", "who", "why", "block"});
    ASSERT_TRUE(lock.Valid());
    ASSERT_EQ(m_service->Requests().size(), 1u);
    const auto request = m_service->Requests()[0];
    EXPECT_EQ(request.what, "sleep:idle");
    EXPECT_EQ(request.who, "who");
    EXPECT_EQ(request.why, "why");
    EXPECT_EQ(request.mode, "block");
    EXPECT_EQ(m_service->Held("block"), 1);
    // Closing the descriptor is the whole release: no further call is made through the client.
    lock.Reset();
    // The stand-in's own copy in its reply may linger for a moment.
    EXPECT_TRUE(Eventually([&] { return m_service->Held("block") == 0; }));
}

TEST_F(SdBusLogindServiceTest, PowerOffIsNotInteractiveAndReportsARefusal) {
    EXPECT_TRUE(m_client.PowerOff());
    m_service->refusePowerOff = true;
    EXPECT_FALSE(m_client.PowerOff());
    // The refused call is recorded as well, so two entries are expected, and false in both means
    // that neither asked for interaction.
    EXPECT_EQ(m_service->PowerOffCalls(), (std::vector<bool>{false, false}));
}

TEST_F(SdBusLogindServiceTest, SignalsReachTheHandlerUntilTheSubscriptionGoes) {
    std::mutex mutex;
    std::vector<std::pair<LogindSignal, bool>> seen;
    // Takes the mutex itself, so it must not be called with the mutex held: std::mutex is not
    // recursive.
    auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    };
    auto subscription = m_client.Subscribe([&](LogindSignal s, bool active) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(s, active);
    });
    ASSERT_NE(subscription, nullptr);
    m_service->Emit("PrepareForSleep", true);
    m_service->Emit("PrepareForShutdown", false);
    ASSERT_TRUE(Eventually([&] { return count() == 2; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen[0], std::make_pair(LogindSignal::PrepareForSleep, true));
        EXPECT_EQ(seen[1], std::make_pair(LogindSignal::PrepareForShutdown, false));
    }
    subscription.reset();
    m_service->Emit("PrepareForSleep", false);
    // Eventually can wait for something to happen but not for its absence, hence a fixed pause
    // before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time enough to arrive
    EXPECT_EQ(count(), 2u);
}

TEST_F(SdBusLogindServiceTest, SessionEventsHoldTheSuspendUntilTheHandlerIsDone) {
    platform::LinuxSessionEvents events(
        std::make_shared<platform::SdBusLogind>(m_daemon.Address()));
    std::atomic<int> notices{0};
    // -1 marks that the handler has not run, which a count of 0 held locks could not tell apart.
    std::atomic<int> delayHeldInHandler{-1};
    auto watch = events.Watch([&](platform::SessionEvent e) {
        if (e == platform::SessionEvent::SuspendNotice) {
            // Stored before the counter goes up, so whoever sees notices == 1 also sees this
            // value.
            delayHeldInHandler = m_service->Held("delay");
            ++notices;
        }
    });
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(m_service->Held("delay"), 1);
    m_service->Emit("PrepareForSleep", true);
    // The delay lock goes from 1 inside the handler to 0 after it, which is what lets the suspend
    // proceed.
    ASSERT_TRUE(Eventually([&] { return notices == 1 && m_service->Held("delay") == 0; }));
    EXPECT_EQ(delayHeldInHandler, 1);
    m_service->Emit("PrepareForSleep", false);
    // The end of the sleep takes a new lock, ready for the next suspend.
    EXPECT_TRUE(Eventually([&] { return m_service->Held("delay") == 1; }));
}

}  // namespace
