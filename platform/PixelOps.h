// Pixel work shared by the screen backends: their bitmaps (and the in-memory
// screen) are plain 32-bit pixel buffers.
#pragma once

#include <cstdint>

#include "platform/RowScaler.h"
#include "platform/Screen.h"

namespace platform {

struct PixelView {
    std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline PixelView ViewOf(ScreenBitmap& bitmap) {
    return {bitmap.Pixels(), bitmap.Width(), bitmap.Height()};
}
inline PixelView ViewOf(const ScreenBitmap& bitmap) {
    return ViewOf(const_cast<ScreenBitmap&>(bitmap));
}

inline constexpr std::uint32_t kBlackPixel = 0;

// Copies a width x height block. Destination pixels outside `dst` are skipped;
// source pixels outside `src` read as black.
void CopyPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY);

// Nearest-pixel scaling of the source block onto the destination block: the
// destination pixel i takes source pixel srcX + i * srcWidth / width.
void StretchPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcWidth, std::int32_t srcHeight);
// The same with the column table kept in `scaler` between calls.
void StretchPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcWidth, std::int32_t srcHeight, RowScaler& scaler);

// A one-pixel line without its end point, clipped to the view.
void DrawLinePixels(PixelView dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                    std::int32_t y1, std::uint32_t colour);

}  // namespace platform
