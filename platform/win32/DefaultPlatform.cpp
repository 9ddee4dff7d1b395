#include "platform/Platform.h"

#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32UserInterface.h"
#include "platform/win32/hid/Win32HidHost.h"
#include "platform/win32/smb/Win32SmbDriver.h"

namespace platform {

namespace {

// Backends live for the whole process; they are never destroyed, so objects
// torn down at exit may still reach them.
Platform MakeDefault() {
    Platform p;
    p.clock = new Win32Clock();
    p.registry = new Win32Registry();
    p.process = new Win32Process();
    p.ui = CreateWin32UserInterface().release();
    // The transports reach the system's devices unless emulation replaces them.
    p.hid = CreateWin32HidHost().release();
    p.smb = CreateWin32SmbDriver().release();
    return p;
}

}  // namespace

Platform& DefaultPlatform() {
    static Platform platform = MakeDefault();
    return platform;
}

}  // namespace platform
