// What a magnifier lens must show, worked out independently of the engine:
// lens pixel (i, j) of a width x height lens at zoom z centred on a point.
#pragma once

#include <cstdint>
#include <functional>

namespace testsupport {

// A picture where neighbouring pixels always differ, so any shift shows.
inline std::uint32_t PatternPixel(std::int32_t x, std::int32_t y) {
    const auto r = static_cast<std::uint32_t>(x) & 0xFF;
    const auto g = static_cast<std::uint32_t>(y) & 0xFF;
    const auto b = ((static_cast<std::uint32_t>(x) >> 8) & 0xF) |
                   (((static_cast<std::uint32_t>(y) >> 8) & 0xF) << 4);
    return (r << 16) | (g << 8) | b;
}

struct LensModel {
    std::int32_t width;
    std::int32_t height;
    std::int32_t zoom;
    std::int32_t pointX;
    std::int32_t pointY;

    std::int32_t Left() const { return pointX - width / 2; }
    std::int32_t Top() const { return pointY - height / 2; }

    // `screen` gives the clean screen pixel, black outside the screen.
    std::uint32_t Expected(
        std::int32_t i, std::int32_t j,
        const std::function<std::uint32_t(std::int32_t, std::int32_t)>& screen) const {
        if (i == 0 || j == 0 || i == width - 1 || j == height - 1)
            return 0;  // the frame
        const std::int32_t sw = width / zoom;
        const std::int32_t sh = height / zoom;
        const std::int32_t x =
            Left() + (width - sw) / 2 + static_cast<std::int32_t>(std::int64_t{i} * sw / width);
        const std::int32_t y =
            Top() + (height - sh) / 2 + static_cast<std::int32_t>(std::int64_t{j} * sh / height);
        return screen(x, y);
    }
};

}  // namespace testsupport
