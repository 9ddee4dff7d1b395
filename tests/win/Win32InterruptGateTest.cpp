// The console control handler of the Windows build, fed events as the system's
// handler thread delivers them. A held event ends the process when the hold
// ends, so these cases end every hold before an event or leave one pending
// only where nothing ends the hold.
#include "platform/win32/Win32InterruptGate.h"

#include <gtest/gtest.h>

namespace {

using platform::ConsoleControl;

TEST(Win32InterruptGateTest, OutsideAHoldTheSystemEndsTheProgram) {
    int notices = 0;
    platform::Win32InterruptGate gate([&] { ++notices; });
    EXPECT_FALSE(gate.OnConsoleControl(ConsoleControl::Interrupt));
    { platform::InterruptHold hold(&gate); }
    EXPECT_FALSE(gate.OnConsoleControl(ConsoleControl::Break));
    ConsoleControl event = ConsoleControl::Other;
    EXPECT_FALSE(gate.Pending(event));
    EXPECT_EQ(notices, 0);
}

// A deferral alone holds nothing: before the first write, Ctrl+C still ends
// the program.
TEST(Win32InterruptGateTest, DeferralWithoutAHoldHoldsNothing) {
    platform::Win32InterruptGate gate(nullptr);
    platform::DeferredInterrupts tellFirst(&gate);
    EXPECT_FALSE(gate.OnConsoleControl(ConsoleControl::Interrupt));
}

TEST(Win32InterruptGateTest, InterruptWhileHeldIsAnsweredNotedAndToldOnce) {
    int notices = 0;
    // Never destroyed: the noted event would end the test program with its hold.
    auto* gate = new platform::Win32InterruptGate([&] { ++notices; });
    gate->Defer();
    gate->Hold();
    EXPECT_TRUE(gate->OnConsoleControl(ConsoleControl::Interrupt));
    gate->Release();
    // After the flash, before the outcome: still held.
    EXPECT_TRUE(gate->OnConsoleControl(ConsoleControl::Break));
    ConsoleControl event = ConsoleControl::Other;
    EXPECT_TRUE(gate->Pending(event));
    EXPECT_EQ(event, ConsoleControl::Interrupt);
    EXPECT_EQ(notices, 1);
}

}  // namespace
