// Message boxes, the file-open dialog and the wait cursor as windows. Safe to
// call from any thread: a call off the main thread is handed to the main thread
// and waits for it, as a window call of the original system would.
#pragma once

#include <memory>

#include "platform/UserInterface.h"

namespace platform {

// Needs a running WxRuntime.
std::unique_ptr<UserInterface> CreateWxUserInterface();

}  // namespace platform
