// A screen that is a picture in memory: the desktop's picture taken once, which
// the magnifier's Wayland surface shows one to one. What the lens engine paints
// onto the screen lands in the picture and is noted as damage for the surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/RowScaler.h"
#include "platform/Screen.h"

namespace platform {

class PictureScreen : public Screen {
public:
    // `pixels` holds width x height pixels, 0x00RRGGBB, row after row.
    PictureScreen(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> pixels);

    std::unique_ptr<DisplayContext> CreateDisplayContext() override;
    std::uint32_t LastError() const override { return m_lastError; }
    std::int32_t Width() const override { return m_width; }
    // A call costs about as much as copying a few rows' worth of pixels here.
    std::int64_t PixelsPerCall() const override { return 256; }
    std::int32_t Height() const override { return m_height; }

    const std::uint32_t* Pixels() const { return m_pixels.data(); }
    // The screen area painted since the last call, clipped to the screen.
    ScreenRect TakeDamage();

private:
    class Context;
    class Bitmap;
    struct Block {
        std::unique_ptr<std::uint32_t[]> pixels;
        std::size_t size = 0;
    };
    // The smallest kept block that holds `size` pixels, else a new one; its
    // contents are undefined, as a compatible bitmap's are.
    Block TakeBlock(std::size_t size);
    void KeepBlock(Block block);

    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint32_t> m_pixels;
    ScreenRect m_damage;
    // Blocks of bitmaps gone, for the next ones: the engine makes a few bitmaps
    // for every move, and fresh memory of their size costs page faults each time.
    std::vector<Block> m_pool;
    std::uint32_t m_lastError = 0;
    // A context lasts one call; the lens's stretch, of the same sizes each
    // time, uses the column table again.
    RowScaler m_rowScaler;
};

}  // namespace platform
