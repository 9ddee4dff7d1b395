// The HID report descriptor parser on arbitrary descriptors; whatever it
// accepts must give report lengths it can answer for every ID.
#include <cstddef>
#include <cstdint>

#include "platform/HidReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::HidReportDescriptor descriptor;
    if (!descriptor.Parse(data, size))
        return 0;
    for (auto type : {platform::HidReportType::Input, platform::HidReportType::Output,
                      platform::HidReportType::Feature}) {
        for (unsigned id = 0; id < 256; ++id)
            descriptor.ReportByteLength(type, static_cast<std::uint8_t>(id));
    }
    return 0;
}
