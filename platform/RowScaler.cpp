#include "platform/RowScaler.h"

#include <algorithm>
#include <cstring>

#include "platform/PixelOps.h"

namespace platform {

namespace {

using FourPixels = std::uint32_t __attribute__((vector_size(16)));

// Each vector stored on its own: an array of them went through the stack.
void Store(std::uint32_t* to, FourPixels pixels) {
    std::memcpy(to, &pixels, sizeof(pixels));
}

// Four source pixels, each N times. Twice and four times, the common zooms, go
// through the compiler's vector shuffles, which -O2 does not find by itself.
template <int N>
void RepeatFour(std::uint32_t* to, const std::uint32_t* from) {
    FourPixels in;
    std::memcpy(&in, from, sizeof(in));
    if constexpr (N == 2) {
        Store(to, __builtin_shufflevector(in, in, 0, 0, 1, 1));
        Store(to + 4, __builtin_shufflevector(in, in, 2, 2, 3, 3));
    } else {
        Store(to, __builtin_shufflevector(in, in, 0, 0, 0, 0));
        Store(to + 4, __builtin_shufflevector(in, in, 1, 1, 1, 1));
        Store(to + 8, __builtin_shufflevector(in, in, 2, 2, 2, 2));
        Store(to + 12, __builtin_shufflevector(in, in, 3, 3, 3, 3));
    }
}

}  // namespace

void RowScaler::Prepare(std::int32_t first, std::int32_t last, std::int32_t width,
                        std::int32_t srcWidth) {
    if (m_prepared && first == m_first && last == m_last && width == m_width &&
        srcWidth == m_srcWidth)
        return;
    m_prepared = true;
    m_first = first;
    m_last = last;
    m_width = width;
    m_srcWidth = srcWidth;
    m_runs.clear();
    // offset = i * srcWidth / width, stepped with its remainder: one division
    // for the row rather than one per column.
    const std::int64_t step = srcWidth / width;
    const std::int64_t stepRemainder = srcWidth % width;
    auto offset = static_cast<std::int64_t>(first) * srcWidth / width;
    std::int64_t remainder = static_cast<std::int64_t>(first) * srcWidth % width;
    for (std::int32_t i = first; i < last; ++i) {
        if (srcWidth < 0)  // a mirrored stretch, which the lens never asks for
            offset = static_cast<std::int64_t>(i) * srcWidth / width;
        if (m_runs.empty() || m_runs.back().offset != offset)
            m_runs.push_back({static_cast<std::int32_t>(offset), 0});
        ++m_runs.back().count;
        offset += step;
        remainder += stepRemainder;
        if (remainder >= width) {
            remainder -= width;
            ++offset;
        }
    }
    m_uniformCount = m_runs.empty() ? 0 : m_runs[0].count;
    for (std::size_t k = 1; k < m_runs.size() && m_uniformCount != 0; ++k)
        if (m_runs[k].count != m_uniformCount || m_runs[k].offset != m_runs[k - 1].offset + 1)
            m_uniformCount = 0;
}

void RowScaler::Scale(std::uint32_t* out, const std::uint32_t* in, std::int32_t srcX,
                      std::int32_t srcLimit) const {
    if (m_runs.empty())
        return;
    std::uint32_t* to = out + m_first;
    const std::int64_t start = std::int64_t{srcX} + m_runs.front().offset;
    const std::int64_t end = std::int64_t{srcX} + m_runs.back().offset;
    if (start < 0 || end >= srcLimit)
        return ScaleClipped(to, in, srcX, srcLimit);
    const std::uint32_t* from = in + start;
    switch (m_uniformCount) {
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
    for (const Run& run : m_runs) {
        std::fill_n(to, run.count, in[srcX + run.offset]);
        to += run.count;
    }
}

void RowScaler::ScaleClipped(std::uint32_t* to, const std::uint32_t* in, std::int64_t srcX,
                             std::int32_t srcLimit) const {
    for (const Run& run : m_runs) {
        const std::int64_t column = srcX + run.offset;
        const bool inside = column >= 0 && column < srcLimit;
        std::fill_n(to, run.count, inside ? in[column] : kBlackPixel);
        to += run.count;
    }
}

// Each pixel N times, with N known here so that the loop is unrolled.
template <int N>
void RowScaler::Repeat(std::uint32_t* to, const std::uint32_t* from) const {
    const std::size_t pixels = m_runs.size();
    std::size_t k = 0;
    if constexpr (N == 2 || N == 4)
        for (; k + 4 <= pixels; k += 4)
            RepeatFour<N>(to + k * N, from + k);
    for (; k < pixels; ++k)
        for (int j = 0; j < N; ++j)
            to[k * N + j] = from[k];
}

}  // namespace platform
