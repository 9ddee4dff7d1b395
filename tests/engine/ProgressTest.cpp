// The last progress value is process-wide, so this program holds one test only:
// the first reflash of the process and the next one.
#include <gtest/gtest.h>

#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

void Record(int percent, void* context) {
    static_cast<std::vector<int>*>(context)->push_back(percent);
}

using ProgressTest = ReflashFixture;

TEST_F(ProgressTest, FirstReflashOfTheProcessSkipsZeroTheNextReportsIt) {
    params.firmwareBlockCount = 100;
    TraceOutput::Reopen(nullptr, FALSE, FALSE);
    Build();
    std::vector<int> seen;
    device->SetProgressCallback(&Record, &seen);

    std::vector<int> expected;
    for (int i = 1; i < 100; ++i)
        expected.push_back(i);
    ASSERT_EQ(Run(Image(2000)), 0u);
    EXPECT_EQ(seen, expected);

    seen.clear();
    expected.insert(expected.begin(), 0);
    ASSERT_EQ(Run(Image(2001)), 0u);
    EXPECT_EQ(seen, expected);

    // Fewer blocks than percent steps: each value once, in order.
    params.firmwareBlockCount = 3;
    Build();
    device->SetProgressCallback(&Record, &seen);
    seen.clear();
    ASSERT_EQ(Run(Image(2002)), 0u);
    EXPECT_EQ(seen, (std::vector<int>{0, 33, 66}));

    device->SetProgressCallback(nullptr, nullptr);
    seen.clear();
    ASSERT_EQ(Run(Image(2003)), 0u);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace enginetest
