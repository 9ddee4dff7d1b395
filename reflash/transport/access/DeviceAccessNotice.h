// What the user is told, on the console, about a touchpad device the system
// lists but the program could not use: which node, why, and what to do.
#pragma once

#include <string>
#include <vector>

#include "Lib/KorTypes.h"
#include "platform/DeviceAccess.h"

namespace accessnotice {

// String numbers of the console notices.
enum : UINT {
    kCannotOpenText = 1330,      // "%s was found but cannot be opened: %s."
    kHidAccessAdvice = 1331,     // the udev rule, or root
    kSmbAccessAdvice = 1332,     // modprobe i2c-dev and access to %s, or root
    kSmbAddressBusyText = 1333,  // a kernel driver holds the bus address
    kSmbNoBlockText = 1334,      // the adapter cannot do block transfers
};

// The system's text for an error number.
std::string ErrorText(int error);
// The localized string `id` with its printf directives filled in.
std::string FormatString(UINT id, ...);
// One line per device that could not be opened, then the advice.
std::string CannotOpenNotice(const std::vector<platform::DeviceAccessError>& errors,
                             const std::string& advice);
// Writes the notice to the standard error stream (the console) and traces it.
void TellUser(const std::string& notice);

}  // namespace accessnotice
