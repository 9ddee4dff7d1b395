// Why a device the system lists could not be used: which node, which call
// failed and the system's error number, so that the user can be told what to
// do about it.
#pragma once

#include <string>

namespace platform {

struct DeviceAccessError {
    std::string node;  // the device node, such as /dev/hidraw3 or /dev/i2c-0
    std::string call;  // what failed: "open", an ioctl's name, ...
    int error = 0;     // the system's error number; 0 when nothing failed

    explicit operator bool() const { return error != 0; }
};

}  // namespace platform
