// Types shared by the reflash device and the transports.
#pragma once

#include <string>
#include <vector>

#include "Lib/KorTypes.h"

// A device of a transport's list, named by a handle only that transport understands.
using DeviceHandle = DWORD;
using DeviceHandleList = std::vector<DeviceHandle>;

// Called on the reflash thread with 0..99 while firmware blocks are written.
using ReflashProgressCallback = void (*)(int percent, void* context);

// Wide display texts (device names) are UTF-16, as the wide API gives them.
using WideString = std::u16string;
