#include "platform/PixelOps.h"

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

namespace {

// How one destination row of a stretch is made from its source row: black
// outside the source, and inside it each source pixel repeated a number of times.
class RowScaler {
public:
    RowScaler(std::int32_t first, std::int32_t last, std::int32_t width, PixelView src,
              std::int32_t srcX, std::int32_t srcWidth)
        : m_first(first), m_last(last), m_validFirst(last), m_validLast(last) {
        // Destination column i shows source column srcX + i * srcWidth / width,
        // which never decreases with i: the columns inside the source are one run.
        for (std::int32_t i = first; i < last; ++i) {
            const std::int32_t sx =
                srcX + static_cast<std::int32_t>(static_cast<std::int64_t>(i) * srcWidth / width);
            if (sx < 0)
                continue;
            if (sx >= src.width) {
                m_validLast = i;
                break;
            }
            if (m_validFirst == last)
                m_validFirst = i;
            if (m_runs.empty() || m_runs.back().column != sx)
                m_runs.push_back({sx, 0});
            ++m_runs.back().count;
        }
        if (m_validFirst == last)
            m_validLast = last;
        m_uniform = !m_runs.empty();
        for (std::size_t k = 1; k < m_runs.size() && m_uniform; ++k)
            m_uniform =
                m_runs[k].count == m_runs[0].count && m_runs[k].column == m_runs[k - 1].column + 1;
    }

    // `out` and `in` are the rows' starts.
    void Scale(std::uint32_t* out, const std::uint32_t* in) const {
        std::fill(out + m_first, out + m_validFirst, kBlackPixel);
        std::fill(out + m_validLast, out + m_last, kBlackPixel);
        if (m_runs.empty())
            return;
        std::uint32_t* to = out + m_validFirst;
        const std::uint32_t* from = in + m_runs[0].column;
        if (m_uniform) {
            switch (m_runs[0].count) {
                case 1:
                    return Repeat<1>(to, from);
                case 2:
                    return Repeat<2>(to, from);
                case 3:
                    return Repeat<3>(to, from);
                case 4:
                    return Repeat<4>(to, from);
                default:
                    break;
            }
        }
        for (const Run& run : m_runs) {
            std::fill_n(to, run.count, in[run.column]);
            to += run.count;
        }
    }

private:
    struct Run {
        std::int32_t column;
        std::int32_t count;
    };

    // Each pixel n times, with n known here so that the loop is unrolled. Twice
    // and four times, the common zooms, go four source pixels at a time through
    // the compiler's vector shuffles, which -O2 does not find by itself.
    template <int N>
    void Repeat(std::uint32_t* to, const std::uint32_t* from) const {
        const std::size_t pixels = m_runs.size();
        std::size_t k = 0;
        if constexpr (N == 2 || N == 4)
            for (; k + 4 <= pixels; k += 4)
                RepeatFour<N>(to + k * N, from + k);
        for (; k < pixels; ++k)
            for (int j = 0; j < N; ++j)
                to[k * N + j] = from[k];
    }

    using FourPixels = std::uint32_t __attribute__((vector_size(16)));

    template <int N>
    static void RepeatFour(std::uint32_t* to, const std::uint32_t* from) {
        FourPixels in;
        std::memcpy(&in, from, sizeof(in));
        FourPixels out[N];
        if constexpr (N == 2) {
            out[0] = __builtin_shufflevector(in, in, 0, 0, 1, 1);
            out[1] = __builtin_shufflevector(in, in, 2, 2, 3, 3);
        } else {
            out[0] = __builtin_shufflevector(in, in, 0, 0, 0, 0);
            out[1] = __builtin_shufflevector(in, in, 1, 1, 1, 1);
            out[2] = __builtin_shufflevector(in, in, 2, 2, 2, 2);
            out[3] = __builtin_shufflevector(in, in, 3, 3, 3, 3);
        }
        std::memcpy(to, out, sizeof(out));
    }

    std::int32_t m_first;
    std::int32_t m_last;
    std::int32_t m_validFirst;
    std::int32_t m_validLast;
    std::vector<Run> m_runs;
    bool m_uniform = false;
};

}  // namespace

void StretchPixels(PixelView dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, PixelView src, std::int32_t srcX, std::int32_t srcY,
                   std::int32_t srcWidth, std::int32_t srcHeight) {
    if (width <= 0 || height <= 0)
        return;
    const std::int32_t first = std::max(0, -x);
    const std::int32_t last = std::min(width, dst.width - x);
    if (first >= last)
        return;
    const RowScaler scaler(first, last, width, src, srcX, srcWidth);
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
            // An enlargement repeats whole rows: copy the row just built.
            std::memcpy(out + first, previousOut + first,
                        static_cast<std::size_t>(last - first) * sizeof(std::uint32_t));
            continue;
        }
        if (sy < 0 || sy >= src.height)
            std::fill(out + first, out + last, kBlackPixel);
        else
            scaler.Scale(out, Row(src, sy));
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
