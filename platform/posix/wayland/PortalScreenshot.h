// The desktop's picture through the Screenshot portal on the session bus,
// asked for without the portal's own dialog. The portal hands back a file,
// which is read once, checked and removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ScreenPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 0x00RRGGBB, row after row.
    std::vector<std::uint32_t> pixels;
};

enum class ScreenshotFailure {
    None,
    NoPortal,    // no session bus, or no Screenshot portal on it
    Refused,     // the portal answered, but took no picture (not allowed, cancelled)
    BadPicture,  // the portal's file cannot be read as a picture
};

struct ScreenshotOutcome {
    ScreenshotFailure failure = ScreenshotFailure::None;
    ScreenPicture picture;
    // What went wrong, in the words of the bus or the file, for standard error.
    std::string detail;
};

// Waits up to `timeoutSeconds` for the portal's answer: the first time, the
// desktop may ask the user whether to allow screenshots.
ScreenshotOutcome TakePortalScreenshot(unsigned timeoutSeconds);

// Reads a PNG file into a picture; false with `detail` set when it is not one,
// or larger than any screen.
bool ReadPngPicture(const std::string& path, ScreenPicture& picture, std::string& detail);

// Reads the portal's picture and removes its file. Only a regular file is
// read and removed: the portal wrote it for this one request, so it is no
// one's to keep, picture or not. Anything else the answer names (a link, a
// FIFO, a device, a folder) is refused and left where it is.
bool TakePortalPicture(const std::string& path, ScreenPicture& picture, std::string& detail);

}  // namespace platform
