// PNG through libpng's simplified reader: it checks the format and converts
// every colour type and depth to the screen's pixels in one call. The file is
// read through RegularFile first, so a FIFO, a device or a folder named as the
// picture is refused without blocking or reading without end.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/RegularFile.h"
#include "platform/posix/wayland/PortalScreenshot.h"

namespace platform {

namespace {

// Larger than any screen: a file this large is not a picture of one. The
// pixels are bounded too, since the whole picture is allocated before libpng
// reads its data: a header alone could otherwise ask for 4 GiB. A 16K screen
// (15360 x 8640) still fits.
constexpr png_uint_32 kMaxSide = 32768;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 27;
// Twice the largest picture's pixels as uncompressed 8-bit RGBA (512 MiB): no
// PNG of a screen needs more.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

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
    const FileReadResult file = ReadRegularFile(path, kMaxFileBytes);
    if (!file.Ok()) {
        detail = DescribeFileReadFailure(file);
        return false;
    }
    PngReader reader;
    png_image& image = reader.Image();
    if (!png_image_begin_read_from_memory(&image, file.bytes.data(), file.bytes.size())) {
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
