// The hidraw device controls the HID backend uses, behind an interface so the
// backend can run on a fake device tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Hid.h"

namespace platform {

class HidrawIoctls {
public:
    virtual ~HidrawIoctls() = default;

    // HIDIOCGRAWINFO: bus type, vendor and product of the open device.
    virtual bool GetRawInfo(int fd, HidAttributes& attributes) = 0;
    // HIDIOCGRDESCSIZE and HIDIOCGRDESC: the report descriptor.
    virtual bool GetReportDescriptor(int fd, std::vector<std::uint8_t>& descriptor) = 0;
    // HIDIOCSFEATURE: sends one feature report, ID byte first.
    virtual bool SetFeature(int fd, const std::uint8_t* buffer, std::size_t length) = 0;

    // The real controls of the running system.
    static HidrawIoctls& System();
};

}  // namespace platform
