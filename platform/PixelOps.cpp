/*
 * Copies, scales and draws lines in 32-bit pixel buffers held row after row without padding. The
 * block functions first cut the destination columns to a half-open range [first, last) counted
 * from the block's left edge, then skip rows outside the destination and fill black where the
 * source has no pixels. Scaling leaves the columns to a RowScaler, prepared once per call, and
 * picks the source rows itself. Lines take a short path when horizontal or vertical and are
 * otherwise walked point by point.
 */
#include "platform/PixelOps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool Inside(const PixelView& view, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < view.width && y < view.height;
}

// The caller checks y first; width serves as the stride, and the product is formed in size_t so
// that a large bitmap does not overflow 32 bits.
std::uint32_t* Row(PixelView view, std::int32_t y) {
    return view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
}

// The strips a moving lens uncovers are a few pixels wide and a hundred rows
// high: a call to memmove per row costs more than the pixels it moves.
void CopyRow(std::uint32_t* out, const std::uint32_t* in, std::int32_t count) {
    constexpr std::int32_t kShortRow = 8;
    // Overlapping runs need memmove at any length: with `out` one pixel right of `in`, the forward
    // loop below would read pixels it has already overwritten.
    if (count > kShortRow || (out < in + count && in < out + count)) {
        std::memmove(out, in, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = in[i];
}

}  // namespace

ScreenRect IntersectRects(const ScreenRect& a, const ScreenRect& b) {
    ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give crossed edges: 0..10 and 20..30 yield left 20 and right 10.
    // Such a result is replaced by a default rectangle.
    return r.IsEmpty() ? ScreenRect{} : r;
}

ScreenRect UnionRects(const ScreenRect& a, const ScreenRect& b) {
    // An empty rectangle covers nothing, so its coordinates must not stretch the union.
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
    // Splits the row into black, copied and black parts. With first 0, last 50, srcX -20 and a
    // source 25 wide, columns 0..19 are black, 20..44 copied and 45..49 black. Clamping keeps
    // first <= srcFirst <= srcLast <= last even if the source is missed entirely.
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
            CopyRow(out + srcFirst, in + srcFirst, srcLast - srcFirst);
        std::fill(out + srcLast, out + last, kBlackPixel);
    }
}

void StretchPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcWidth, std::int32_t srcHeight) {
    // This column table lasts for one call; repeated scaling with equal widths can pass a scaler
    // of its own.
    RowScaler scaler;
    StretchPixels(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, scaler);
}

void StretchPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcWidth, std::int32_t srcHeight, RowScaler& scaler) {
    if (width <= 0 || height <= 0)
        return;
    const std::int32_t first = std::max(0, -x);
    const std::int32_t last = std::min(width, dst.width - x);
    if (first >= last)
        return;
    scaler.Prepare(first, last, width, srcWidth);
    // A negative srcY can make -1 a real source row, so the null pointer, not this number, tells
    // that no row has been built yet.
    std::int32_t previousSourceRow = -1;
    std::uint32_t* previousOut = nullptr;
    for (std::int32_t j = 0; j < height; ++j) {
        const std::int32_t dy = y + j;
        if (dy < 0 || dy >= dst.height)
            continue;
        std::uint32_t* out = Row(dst, dy) + x;
        // The product is taken in 64 bits before dividing. Two source rows stretched to four give
        // offsets 0, 0, 1, 1.
        const std::int32_t sy =
            srcY + static_cast<std::int32_t>(static_cast<std::int64_t>(j) * srcHeight / height);
        if (sy == previousSourceRow && previousOut) {
            // An enlargement repeats whole rows: copy the row just built.
            std::memcpy(out + first, previousOut + first,
                        static_cast<std::size_t>(last - first) * sizeof(std::uint32_t));
            continue;
        }
        if (sy < 0 || sy >= src.height)
            std::fill(out + first, out + last, kBlackPixel);
        else
            scaler.Scale(out, Row(src, sy), srcX, src.width);
        previousSourceRow = sy;
        previousOut = out;
    }
}

namespace {

// The pixels [from, to) of a row or column, clipped to [0, size).
struct Span {
    std::int32_t from;
    std::int32_t to;
};

// A straight line without its end point, from `start` towards `end`.
Span StraightSpan(std::int32_t start, std::int32_t end, std::int32_t size) {
    // Going backwards, the excluded end is the lower one: 5 to 2 gives [3, 6), the pixels 3, 4 and
    // 5. Clipping may leave from >= to, which callers treat as empty.
    const std::int32_t from = start < end ? start : end + 1;
    const std::int32_t to = start < end ? end : start + 1;
    return {std::max(from, 0), std::min(to, size)};
}

// The lens's frame is four straight lines: each is one run of pixels rather
// than a walk point by point. False for any other line.
bool DrawStraightLine(PixelView dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t colour) {
    if (y0 == y1 && x0 != x1) {
        const Span span = StraightSpan(x0, x1, dst.width);
        if (y0 >= 0 && y0 < dst.height && span.from < span.to)
            std::fill(Row(dst, y0) + span.from, Row(dst, y0) + span.to, colour);
        // True even if clipping left nothing to draw, so the caller does not walk the line again.
        return true;
    }
    if (x0 == x1 && y0 != y1) {
        const Span span = StraightSpan(y0, y1, dst.height);
        if (x0 >= 0 && x0 < dst.width)
            for (std::int32_t y = span.from; y < span.to; ++y)
                Row(dst, y)[x0] = colour;
        return true;
    }
    return false;
}

}  // namespace

void DrawLinePixels(PixelView dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                    std::int32_t y1, std::uint32_t colour) {
    if (DrawStraightLine(dst, x0, y0, x1, y1, colour))
        return;
    const std::int32_t dx = std::abs(x1 - x0);
    // Kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3, dy -1
    // and error starts at 2; the pixels set are (0,0), (1,0) and (2,1).
    const std::int32_t dy = -std::abs(y1 - y0);
    const std::int32_t stepX = x0 < x1 ? 1 : -1;
    const std::int32_t stepY = y0 < y1 ? 1 : -1;
    std::int32_t error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        // Points outside are stepped over rather than cut off beforehand, so the visible part
        // keeps the pixels of the whole line.
        if (Inside(dst, x0, y0))
            Row(dst, y0)[x0] = colour;
        // Both tests use the value from before either update; a diagonal step passes both.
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
