// The system-facing operations against the platform doubles.
#include "reflash/app/SystemControl.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/fake/FakePower.h"
#include "platform/fake/FakeSystemControl.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"
#include "tests/system/ShutdownCases.h"

namespace {

using platform::SystemPowerStatus;

// The name becomes part of the generated test's name, so it must be unique and hold just letters,
// digits and underscores. The status lists mains state, battery flag, percentage and remaining
// seconds, in that order.
struct ClassifyCase {
    const char* name;
    SystemPowerStatus status;
    PowerStatus expected;
};

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyTest, LevelsInTheirOrder) {
    EXPECT_EQ(ClassifyPowerStatus(GetParam().status), GetParam().expected);
}

// The rows pin the borders between levels. At 60 %, 359 seconds give 1 and 360 give 4. At flag 1,
// 90 % with 7200 seconds gives 3, but 80 % with 1800 gives 4. Flag 9 is high plus charging and is
// not taken as high: 80 % with 7200 seconds gives 4.
INSTANTIATE_TEST_SUITE_P(
    Levels, ClassifyTest,
    ::testing::Values(ClassifyCase{"Mains", {1, 2, 10, 100}, 5},
                      ClassifyCase{"HighLong", {0, 1, 90, 7200}, 3},
                      ClassifyCase{"HighUnknownTimeCountsAsLong", {0, 1, 90, 0xFFFFFFFF}, 3},
                      ClassifyCase{"HighShortAt80", {0, 1, 80, 1800}, 4},
                      ClassifyCase{"BelowHalf", {0, 0, 45, 7200}, 2},
                      ClassifyCase{"UnknownPercentIsNotBelowHalf", {0, 2, 255, 7200}, 1},
                      ClassifyCase{"ChargingHighIsNotHigh", {0, 9, 80, 7200}, 4},
                      ClassifyCase{"ChargingHighBelowHalf", {0, 9, 45, 7200}, 2},
                      ClassifyCase{"UnderSixMinutes", {0, 0, 60, 359}, 1},
                      ClassifyCase{"SixMinutesIsEnough", {0, 0, 60, 360}, 4},
                      ClassifyCase{"NoBattery", {255, 128, 255, 0xFFFFFFFF}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

class SystemControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform->power = &m_power;
        m_platform->system = &m_system;
    }
    // Both are process-wide, so a test that changes them would otherwise affect the ones after it.
    void TearDown() override {
        trayAppControl = 1;
        TraceOutput::Reopen(nullptr, 0, 0);
    }
    // Sends the trace to a file for the length of the action and returns what was written. The
    // trace is taken off the file before it is read. The action is a plain function pointer, so a
    // lambda passed here cannot capture.
    std::string TraceInto(void (*action)()) {
        const std::string path = m_dir.File("trace.log");
        TraceOutput::Reopen(kortext::Utf8ToUtf16(path).c_str(), 0, 0);
        action();
        TraceOutput::Reopen(nullptr, 0, 0);
        return testsupport::ReadFile(path);
    }

    testsupport::DefaultPlatformScope m_platform;
    testsupport::TempDir m_dir;
    platform::FakePower m_power;
    platform::FakeSystemControl m_system;
};

TEST_F(SystemControlTest, FailedQueryIsUnknown) {
    m_power.queryFails = true;
    // 0 lies outside the levels 1 to 5 of the table above, so a failed query cannot be mistaken
    // for a battery state.
    EXPECT_EQ(GetPowerStatus(), 0);
    m_power.queryFails = false;
    m_power.status = {0, 1, 90, 7200};
    EXPECT_EQ(GetPowerStatus(), 3);
}

TEST_F(SystemControlTest, KeepSystemAwakeSetsAndClearsTheRequirements) {
    KeepSystemAwake(TRUE);
    KeepSystemAwake(FALSE);
    // The second call passes the top bit alone, which drops the low bits 0x43 that the first one
    // set.
    EXPECT_EQ(m_power.ExecutionStates(), (std::vector<std::uint32_t>{0x80000043, 0x80000000}));
}

TEST_F(SystemControlTest, ForceShutdownNeedsThePrivilegeAndTheSystemsYes) {
    for (const auto& c : testsupport::kShutdownCases) {
        // A new double for each case starts its request count at zero.
        platform::FakeSystemControl system;
        system.privileged = c.privileged;
        system.powerOffAccepted = c.accepted;
        m_platform->system = &system;
        EXPECT_EQ(ForceShutdown(), c.result);
        EXPECT_EQ(system.powerOffRequests, c.requests);
    }
    // The pointer still refers to the double of the last case, which is gone. Without a system
    // control the result is FALSE too.
    m_platform->system = nullptr;
    EXPECT_EQ(ForceShutdown(), FALSE);
}

TEST_F(SystemControlTest, StartKorTPEnhTracesThePathAsWrittenAndStartsItExpanded) {
    ::setenv("ProgramFiles", "/opt", 1);
    const std::string trace = TraceInto([] { StartKorTPEnh(2); });
    ::unsetenv("ProgramFiles");
    EXPECT_NE(trace.find("Get log file: \n\"%ProgramFiles%\\Korvantel\\KorTP\\KorTPEnh.exe\""),
              std::string::npos)
        << trace;
    ASSERT_EQ(m_system.starts.size(), 1u);
    // Just the variable is replaced. The quotes and backslashes stay as written, which gives the
    // mixed separators.
    EXPECT_EQ(m_system.starts[0].file, "\"/opt\\Korvantel\\KorTP\\KorTPEnh.exe\"");
    EXPECT_EQ(m_system.starts[0].parameters, "-lrs");
}

TEST_F(SystemControlTest, StartKorTPEnhDoesNothingAfterAHidDevice) {
    trayAppControl = 0;
    const std::string trace = TraceInto([] { StartKorTPEnh(2); });
    // The missing trace line shows that the function returns before it even reports the path.
    EXPECT_EQ(trace.find("Get log file"), std::string::npos);
    EXPECT_TRUE(m_system.starts.empty());
}

TEST_F(SystemControlTest, StartKorTPEnhStartsNothingWhenThePathOverflowsItsBuffer) {
    // The folder has 241 characters; with the 29 of the rest and two quotes the expanded command
    // has 272. The trace holds the unexpanded text, so its line still appears although nothing is
    // started.
    const std::string longFolder = "/" + std::string(240, 'x');
    ::setenv("ProgramFiles", longFolder.c_str(), 1);
    const std::string trace = TraceInto([] { StartKorTPEnh(2); });
    ::unsetenv("ProgramFiles");
    EXPECT_NE(trace.find("Get log file"), std::string::npos);
    EXPECT_TRUE(m_system.starts.empty());
}

}  // namespace
