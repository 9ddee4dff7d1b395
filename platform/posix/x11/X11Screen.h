// The screen of an X display: captures from and paints onto the root window,
// child windows included; bitmaps live in shared memory when the server offers it.
#pragma once

#include <memory>

#include "platform/Screen.h"

namespace platform {

// Null when the display cannot be opened or its pixel format is not 32-bit
// true colour. `displayName` null: the DISPLAY environment variable.
std::unique_ptr<Screen> CreateX11Screen(const char* displayName = nullptr);

}  // namespace platform
