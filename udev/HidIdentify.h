// Whether a hidraw node belongs to our touchpad, judged from its report
// descriptor alone, the way the HID transport recognises it: one of its
// top-level collections declares the vendor register reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korudev {

bool IsTouchpadDescriptor(const std::vector<std::uint8_t>& descriptor);

// The udev helper: `sysfsDevice` is the hidraw node's sysfs folder. Prints
// "KORVANTEL_TOUCHPAD=1" for our touchpad and nothing for other devices;
// 0 when the descriptor could be read, 1 otherwise (with the reason in `error`).
int IdentifyHidraw(const std::string& sysfsDevice, std::string& out, std::string& error);

}  // namespace korudev
