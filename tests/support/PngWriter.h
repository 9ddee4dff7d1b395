// Writes a picture of 0x00RRGGBB pixels as an opaque PNG file, for tests that
// hand pictures to a program or read them back.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// `format` PNG_FORMAT_BGRA or PNG_FORMAT_RGB: how the file stores the pixels.
inline bool WritePng(const std::string& path, int width, int height,
                     const std::vector<std::uint32_t>& pixels,
                     png_uint_32 format = PNG_FORMAT_BGRA) {
    std::vector<unsigned char> bytes;
    for (const std::uint32_t p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                      static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        if (format == PNG_FORMAT_RGB)
            bytes.insert(bytes.end(), rgb, rgb + 3);
        else
            bytes.insert(bytes.end(), {rgb[2], rgb[1], rgb[0], 0xFF});
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

}  // namespace testsupport
