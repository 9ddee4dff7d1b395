// PNG through libpng's simplified reader: it checks the format and converts
// every colour type and depth to the screen's pixels in one call.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/posix/wayland/PortalScreenshot.h"

namespace platform {

namespace {

// Larger than any screen: a file this large is not a picture of one. The
// pixels are bounded too, since the whole picture is allocated before libpng
// reads its data: a header alone could otherwise ask for 4 GiB. A 16K screen
// (15360 x 8640) still fits.
constexpr png_uint_32 kMaxSide = 32768;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;

class PngReader {
public:
    PngReader() {
        std::memset(&m_image, 0, sizeof m_image);
        m_image.version = PNG_IMAGE_VERSION;
    }
    ~PngReader() { png_image_free(&m_image); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_image& Image() { return m_image; }

private:
    png_image m_image;
};

}  // namespace

bool ReadPngPicture(const std::string& path, ScreenPicture& picture, std::string& detail) {
    PngReader reader;
    png_image& image = reader.Image();
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        detail = image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide || std::uint64_t{image.width} * image.height > kMaxPixels) {
        detail = "a picture of " + std::to_string(image.width) + " x " +
                 std::to_string(image.height) + " pixels";
        return false;
    }
    // Blue, green, red, alpha in memory: one little-endian 0xAARRGGBB word.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        detail = image.message;
        return false;
    }
    for (std::uint32_t& pixel : pixels)
        pixel &= 0x00FFFFFF;
    picture.width = static_cast<std::int32_t>(image.width);
    picture.height = static_cast<std::int32_t>(image.height);
    picture.pixels = std::move(pixels);
    return true;
}

}  // namespace platform
