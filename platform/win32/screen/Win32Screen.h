// The screen of the Windows desktop through its device context: captures from
// and paints onto it, bitmaps as 32-bit sections the program can read.
#pragma once

#include <memory>

#include "platform/Screen.h"

namespace platform {

std::unique_ptr<Screen> CreateWin32Screen();

}  // namespace platform
