// The file a loaded module (the program, or a library in it) was loaded from.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The module's full path, however long; empty when the system cannot say.
// A null module is the program itself.
std::wstring ModuleFileName(HMODULE module);

}  // namespace platform
