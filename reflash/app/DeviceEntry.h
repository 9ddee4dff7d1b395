// One pointing device of the transport, as the dialogs show it and as image
// matching needs it. Copied by value wherever it is passed.
#pragma once

#include "Lib/KorTypes.h"
#include "reflash/engine/ReflashDeviceTypes.h"

struct DeviceEntry {
    LONG handle = -1;
    LONG deviceType = 0;
    LONG connectionClass = -1;
    WideString name;
    DWORD varnelId = 0;
    DWORD boardId = 0;
    BOOL blockAccess = FALSE;
};
