#include "PixelOps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

bool Inside(const PixelView& view, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < view.width && y < view.height;
}

std::uint32_t* Row(PixelView view, std::int32_t y) {
    return view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
}

}  // namespace

ScreenRect IntersectRects(const ScreenRect& a, const ScreenRect& b) {
    ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? ScreenRect{} : r;
}

ScreenRect UnionRects(const ScreenRect& a, const ScreenRect& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

void CopyPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY) {
    // Destination columns that exist; within them, the columns whose source exists.
    const std::int32_t first = std::max(0, -x);
    const std::int32_t last = std::min(width, dst.width - x);
    if (first >= last)
        return;
    const std::int32_t srcFirst = std::clamp(-srcX, first, last);
    const std::int32_t srcLast = std::clamp(src.width - srcX, srcFirst, last);
    for (std::int32_t j = 0; j < height; ++j) {
        const std::int32_t dy = y + j;
        if (dy < 0 || dy >= dst.height)
            continue;
        std::uint32_t* out = Row(dst, dy) + x;
        const std::int32_t sy = srcY + j;
        if (sy < 0 || sy >= src.height) {
            std::fill(out + first, out + last, kBlackPixel);
            continue;
        }
        const std::uint32_t* in = Row(src, sy) + srcX;
        std::fill(out + first, out + srcFirst, kBlackPixel);
        if (srcLast > srcFirst)
            std::memmove(out + srcFirst, in + srcFirst,
                         static_cast<std::size_t>(srcLast - srcFirst) * sizeof(std::uint32_t));
        std::fill(out + srcLast, out + last, kBlackPixel);
    }
}

void StretchPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcWidth, std::int32_t srcHeight) {
    if (width <= 0 || height <= 0)
        return;
    const std::int32_t first = std::max(0, -x);
    const std::int32_t last = std::min(width, dst.width - x);
    if (first >= last)
        return;
    // Source column of each destination column, -1 where the source lacks it.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(last - first));
    for (std::int32_t i = first; i < last; ++i) {
        const std::int32_t sx =
            srcX + static_cast<std::int32_t>(static_cast<std::int64_t>(i) * srcWidth / width);
        columns[static_cast<std::size_t>(i - first)] = (sx >= 0 && sx < src.width) ? sx : -1;
    }
    std::int32_t previousSourceRow = -1;
    std::uint32_t* previousOut = nullptr;
    for (std::int32_t j = 0; j < height; ++j) {
        const std::int32_t dy = y + j;
        if (dy < 0 || dy >= dst.height)
            continue;
        std::uint32_t* out = Row(dst, dy) + x;
        const std::int32_t sy =
            srcY + static_cast<std::int32_t>(static_cast<std::int64_t>(j) * srcHeight / height);
        if (sy == previousSourceRow && previousOut) {
            // An enlargement repeats rows: copy the row just built.
            std::memcpy(out + first, previousOut + first,
                        static_cast<std::size_t>(last - first) * sizeof(std::uint32_t));
            continue;
        }
        if (sy < 0 || sy >= src.height) {
            std::fill(out + first, out + last, kBlackPixel);
        } else {
            const std::uint32_t* in = Row(src, sy);
            for (std::int32_t i = first; i < last; ++i) {
                const std::int32_t sx = columns[static_cast<std::size_t>(i - first)];
                out[i] = sx >= 0 ? in[sx] : kBlackPixel;
            }
        }
        previousSourceRow = sy;
        previousOut = out;
    }
}

void DrawLinePixels(PixelView dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                    std::int32_t y1, std::uint32_t colour) {
    const std::int32_t dx = std::abs(x1 - x0);
    const std::int32_t dy = -std::abs(y1 - y0);
    const std::int32_t stepX = x0 < x1 ? 1 : -1;
    const std::int32_t stepY = y0 < y1 ? 1 : -1;
    std::int32_t error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (Inside(dst, x0, y0))
            Row(dst, y0)[x0] = colour;
        const std::int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

}  // namespace platform
