// A screen that is a picture in memory: the desktop's picture taken once, which
// the magnifier's Wayland surface shows one to one. What the lens engine paints
// onto the screen lands in the picture and is noted as damage for the surface.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Screen.h"

namespace platform {

class PictureScreen : public Screen {
public:
    // `pixels` holds width x height pixels, 0x00RRGGBB, row after row.
    PictureScreen(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> pixels);

    std::unique_ptr<DisplayContext> CreateDisplayContext() override;
    std::uint32_t LastError() const override { return m_lastError; }
    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }

    const std::uint32_t* Pixels() const { return m_pixels.data(); }
    // The screen area painted since the last call, clipped to the screen.
    ScreenRect TakeDamage();

private:
    class Context;
    class Bitmap;

    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint32_t> m_pixels;
    ScreenRect m_damage;
    std::uint32_t m_lastError = 0;
};

}  // namespace platform
