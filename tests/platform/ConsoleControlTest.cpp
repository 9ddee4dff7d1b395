// The rule for a console's control events on Windows, checked on every system:
// outside a hold the system ends the program, inside one an interrupt is
// answered and the events after which the system ends the program anyway keep
// it waiting.
#include "platform/ConsoleControl.h"

#include <gtest/gtest.h>

namespace {

using platform::ConsoleControl;
using Answer = platform::ConsoleControlAnswer;

struct Case {
    const char* name;
    ConsoleControl event;
    Answer outside;
    Answer held;
};

class ConsoleControlTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleControlTest, AnswerOutsideAndInsideAHold) {
    const Case& c = GetParam();
    EXPECT_EQ(platform::AnswerConsoleControl(c.event, false), c.outside);
    EXPECT_EQ(platform::AnswerConsoleControl(c.event, true), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleControlTest,
    ::testing::Values(Case{"CtrlC", ConsoleControl::Interrupt, Answer::PassOn, Answer::Hold},
                      Case{"CtrlBreak", ConsoleControl::Break, Answer::PassOn, Answer::Hold},
                      Case{"Close", ConsoleControl::Close, Answer::PassOn, Answer::HoldAndWait},
                      Case{"Logoff", ConsoleControl::Logoff, Answer::PassOn, Answer::HoldAndWait},
                      Case{"Shutdown", ConsoleControl::Shutdown, Answer::PassOn,
                           Answer::HoldAndWait},
                      Case{"Other", ConsoleControl::Other, Answer::PassOn, Answer::PassOn}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
