// A patterned in-memory screen and checks of what a lens must show on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Screen.h"
#include "platform/fake/MemoryScreen.h"
#include "tests/support/LensModel.h"

namespace magnifiertest {

class PatternScreen : public platform::MemoryScreen {
public:
    PatternScreen(std::int32_t width, std::int32_t height) : MemoryScreen(width, height) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                SetPixel(x, y, testsupport::PatternPixel(x, y));
        m_original = Pixels();
    }

    // The screen as it was before any lens, black outside.
    std::uint32_t Clean(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= Width() || y >= Height())
            return 0;
        return m_original[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) +
                          static_cast<std::size_t>(x)];
    }
    bool Untouched() const { return Pixels() == m_original; }

    // A screen in memory reads the strips round a moving lens one by one.
    void SetPixelsPerCall(std::int64_t pixels) { m_pixelsPerCall = pixels; }
    std::int64_t PixelsPerCall() const override { return m_pixelsPerCall; }

    // Counts lens pixels that differ from the model and pixels outside the lens
    // that differ from the clean screen.
    int Mismatches(const testsupport::LensModel& lens) const {
        int wrong = 0;
        const auto clean = [this](std::int32_t x, std::int32_t y) { return Clean(x, y); };
        for (std::int32_t y = 0; y < Height(); ++y)
            for (std::int32_t x = 0; x < Width(); ++x) {
                const std::int32_t i = x - lens.Left();
                const std::int32_t j = y - lens.Top();
                const bool inLens = i >= 0 && j >= 0 && i < lens.width && j < lens.height;
                const std::uint32_t want = inLens ? lens.Expected(i, j, clean) : Clean(x, y);
                wrong += Pixel(x, y) != want;
            }
        return wrong;
    }

private:
    std::vector<std::uint32_t> m_original;
    std::int64_t m_pixelsPerCall = Screen::PixelsPerCall();
};

}  // namespace magnifiertest
