// How each destination row of a nearest-pixel stretch is made from its source
// row. The column table depends on the sizes only, not on where the source
// lies, so a screen keeps one scaler and a lens that moves uses it again.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class RowScaler {
public:
    // For destination columns [first, last) of a block `width` wide showing
    // `srcWidth` source columns: column i takes source column
    // srcX + i * srcWidth / width. The table is kept when nothing changed.
    void Prepare(std::int32_t first, std::int32_t last, std::int32_t width, std::int32_t srcWidth);
    // Makes one row: `out` is the destination block's row start, `in` the start
    // of the source row, which holds `srcLimit` pixels; columns outside it
    // read as black.
    void Scale(std::uint32_t* out, const std::uint32_t* in, std::int32_t srcX,
               std::int32_t srcLimit) const;

private:
    // `count` destination columns taking the source column srcX + offset.
    struct Run {
        std::int32_t offset;
        std::int32_t count;
    };

    void ScaleClipped(std::uint32_t* to, const std::uint32_t* in, std::int64_t srcX,
                      std::int32_t srcLimit) const;
    template <int N>
    void Repeat(std::uint32_t* to, const std::uint32_t* from) const;

    bool m_prepared = false;
    std::int32_t m_first = 0;
    std::int32_t m_last = 0;
    std::int32_t m_width = 0;
    std::int32_t m_srcWidth = 0;
    std::vector<Run> m_runs;
    // The length of every run when all are as long and their source columns
    // follow one another, the common enlargement; else 0.
    std::int32_t m_uniformCount = 0;
};

}  // namespace platform
