// The reader of the Screenshot portal's picture (ReadPngPicture) on arbitrary
// bytes, written to a file first as the portal's would be.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/InputFile.h"
#include "platform/posix/wayland/PortalScreenshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzsupport::InputFile file("png", "shot.png");
    platform::ScreenPicture picture;
    std::string detail;
    if (platform::ReadPngPicture(file.Write(data, size), picture, detail)) {
        // A picture read is whole: as many pixels as its sides say.
        if (picture.width <= 0 || picture.height <= 0 ||
            picture.pixels.size() !=
                static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
            __builtin_trap();
    } else if (detail.empty()) {
        // Every refusal says why, for the user's standard error.
        __builtin_trap();
    }
    return 0;
}
