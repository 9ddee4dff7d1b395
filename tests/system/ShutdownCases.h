// The outcomes of a forced shutdown: the privilege decides whether the system
// is asked at all, the system's answer decides the result.
#pragma once

#include "Lib/KorTypes.h"

namespace testsupport {

struct ShutdownCase {
    bool privileged;
    bool accepted;
    BOOL result;
    int requests;
};

inline constexpr ShutdownCase kShutdownCases[] = {
    {true, true, TRUE, 1},
    {true, false, FALSE, 1},
    {false, true, FALSE, 0},
};

}  // namespace testsupport
