// The stretched copy against a pixel-by-pixel reference: nearest source pixel,
// black outside the source, nothing written outside the destination. Lines
// against a point-by-point walk: without their end point, clipped to the view.
#include "platform/PixelOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/LensModel.h"

namespace {

using platform::PixelView;

// A stray write by the code under test shows up because these pixels must still hold this value
// when the whole pictures are compared.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

struct Picture {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> pixels;

    Picture(std::int32_t w, std::int32_t h, bool pattern)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), kUntouched) {
        if (pattern)
            for (std::int32_t y = 0; y < h; ++y)
                for (std::int32_t x = 0; x < w; ++x)
                    At(x, y) = testsupport::PatternPixel(x, y);
    }
    // Rows lie one after another without padding. There is no bounds check, so the callers clip
    // the coordinates first.
    std::uint32_t& At(std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    // The view points into `pixels`, so the picture must stay alive while the view is in use.
    PixelView View() { return {pixels.data(), width, height}; }
};

// Destination rectangle first, then source rectangle. Either may reach outside its picture, and
// the zoom is the ratio of their sizes, such as 100 to 50 for "Twice".
struct StretchCase {
    const char* name;
    std::int32_t x, y, width, height;
    std::int32_t srcX, srcY, srcWidth, srcHeight;
};

// The stretch of a pattern source into an untouched picture, pixel by pixel.
Picture ReferenceStretch(const StretchCase& c) {
    Picture src(64, 48, true);
    Picture want(120, 90, false);
    for (std::int32_t j = 0; j < c.height; ++j)
        for (std::int32_t i = 0; i < c.width; ++i) {
            const std::int32_t dx = c.x + i;
            const std::int32_t dy = c.y + j;
            // A clipped pixel is skipped, yet i and j still count from the unclipped corner, so
            // clipping never shifts the mapping. With x = -15 and 50 source columns stretched to
            // 100, the first visible column is i = 15 and shows source column 15 * 50 / 100 = 7.
            if (dx < 0 || dy < 0 || dx >= want.width || dy >= want.height)
                continue;
            // The offset is rounded down before srcX is added, so a negative srcX does not change
            // the rounding. In "NotAMultiple" the last column, i = 100, gives 100 * 50 / 101 = 49
            // and so source column 51, the last of the rectangle. A source size of 0 makes each
            // offset 0, so "EmptySource" expects pixel (5, 5) throughout.
            const std::int32_t sx =
                c.srcX + static_cast<std::int32_t>(std::int64_t{i} * c.srcWidth / c.width);
            const std::int32_t sy =
                c.srcY + static_cast<std::int32_t>(std::int64_t{j} * c.srcHeight / c.height);
            // A source miss still writes the destination pixel, in black. In
            // "SourcePastTheLeftAndTop" the columns i = 0 to 19 map to -10 to -1 and turn black; i
            // = 20 is the first to show the picture.
            const bool inside = sx >= 0 && sy >= 0 && sx < src.width && sy < src.height;
            want.At(dx, dy) = inside ? src.At(sx, sy) : platform::kBlackPixel;
        }
    return want;
}

class StretchPixelsTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchPixelsTest, MatchesTheNearestPixelReference) {
    const StretchCase& c = GetParam();
    Picture src(64, 48, true);
    Picture dst(120, 90, false);
    platform::StretchPixels(dst.View(), c.x, c.y, c.width, c.height, src.View(), c.srcX, c.srcY,
                            c.srcWidth, c.srcHeight);
    EXPECT_EQ(dst.pixels, ReferenceStretch(c).pixels);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StretchPixelsTest,
    ::testing::Values(StretchCase{"Twice", 0, 0, 100, 80, 10, 5, 50, 40},
                      StretchCase{"ThreeTimes", 3, 2, 90, 60, 0, 0, 30, 20},
                      StretchCase{"FourTimes", 0, 0, 120, 88, 4, 4, 30, 22},
                      StretchCase{"FiveTimes", 0, 0, 100, 50, 1, 1, 20, 10},
                      StretchCase{"SixteenTimes", 0, 0, 112, 80, 20, 20, 7, 5},
                      StretchCase{"NotAMultiple", 0, 0, 101, 79, 2, 3, 50, 26},
                      StretchCase{"SameSize", 5, 5, 60, 40, 2, 2, 60, 40},
                      StretchCase{"Shrinking", 0, 0, 30, 20, 0, 0, 64, 48},
                      StretchCase{"SourcePastTheLeftAndTop", 0, 0, 100, 80, -10, -6, 50, 40},
                      StretchCase{"SourcePastTheRightAndBottom", 0, 0, 100, 80, 40, 30, 50, 40},
                      StretchCase{"SourceWhollyOutside", 0, 0, 40, 30, 70, 0, 20, 15},
                      StretchCase{"DestinationClippedLeftAndTop", -15, -9, 100, 80, 0, 0, 50, 40},
                      StretchCase{"DestinationClippedRightAndBottom", 60, 50, 100, 80, 0, 0, 25,
                                  20},
                      StretchCase{"EmptySource", 0, 0, 40, 30, 5, 5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One scaler kept across stretches, as a screen keeps it: a table made for one
// geometry must not leak into the next. Each step changes one thing only: where
// the source lies (same table, other clipping), the destination's clipping, the
// size or the source's width alone, the zoom; and returns to an earlier geometry.
TEST(StretchPixelsKeptTableTest, EachStretchMatchesTheReferenceWhateverCameBefore) {
    // The order of the steps matters, since each is checked against what the previous one left in
    // the scaler. From "DestinationClippedRight" on, 60 columns are visible. Widening to 110 keeps
    // those 60 but changes their mapping: column 59 moves from 59 * 50 / 100 = 29 to 59 * 50 / 110
    // = 26. A table recognised by its visible size alone would fail there.
    const StretchCase steps[] = {
        {"Twice", 0, 0, 100, 80, 10, 5, 50, 40},
        {"SourceMoved", 0, 0, 100, 80, 12, 6, 50, 40},
        {"SourcePastTheLeft", 0, 0, 100, 80, -10, -6, 50, 40},
        {"SourcePastTheRight", 0, 0, 100, 80, 40, 30, 50, 40},
        {"DestinationClippedLeft", -15, -9, 100, 80, 0, 0, 50, 40},
        {"DestinationClippedRight", 60, 50, 100, 80, 0, 0, 50, 40},
        {"WiderBeyondTheClip", 60, 50, 110, 80, 0, 0, 50, 40},
        {"MoreSourceBeyondTheClip", 60, 50, 110, 80, 0, 0, 55, 40},
        {"ThreeTimes", 0, 0, 90, 60, 0, 0, 30, 20},
        {"ThreeTimesWider", 0, 0, 96, 60, 0, 0, 32, 20},
        {"NotAMultiple", 0, 0, 101, 79, 2, 3, 50, 26},
        {"Shrinking", 0, 0, 30, 20, 0, 0, 64, 48},
        {"TwiceAgain", 0, 0, 100, 80, 10, 5, 50, 40},
    };
    // Must stay outside the loop: a scaler made anew for each step would carry nothing over and
    // the test would prove nothing.
    platform::RowScaler scaler;
    for (const StretchCase& c : steps) {
        // The pictures, unlike the scaler, are new in each step, so pixels written by an earlier
        // step cannot hide a missing write.
        Picture src(64, 48, true);
        Picture dst(120, 90, false);
        platform::StretchPixels(dst.View(), c.x, c.y, c.width, c.height, src.View(), c.srcX, c.srcY,
                                c.srcWidth, c.srcHeight, scaler);
        EXPECT_EQ(dst.pixels, ReferenceStretch(c).pixels) << c.name;
    }
}

struct LineCase {
    const char* name;
    std::int32_t x0, y0, x1, y1;
};

class DrawLinePixelsTest : public ::testing::TestWithParam<LineCase> {};

// Every point of the line from (x0, y0) up to, not including, (x1, y1).
void ReferenceLine(Picture& picture, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                   std::int32_t y1, std::uint32_t colour) {
    const std::int32_t dx = std::abs(x1 - x0);
    const std::int32_t dy = -std::abs(y1 - y0);
    // Integer line walk with dy kept negative, so one error term serves both axes. "Diagonal" has
    // dx = 18, dy = -14 and error = 4. The first two rounds, with twice = 8 and 16, step both
    // axes; the third has twice = 24, above dx, and steps x alone, reaching (5, 5).
    std::int32_t error = dx + dy;
    // Testing for the end before drawing leaves the end point out, and a line whose ends coincide
    // draws nothing.
    while (x0 != x1 || y0 != y1) {
        // The walk itself runs unclipped and just the drawing is limited, so a line entering from
        // outside keeps its exact slope.
        if (x0 >= 0 && y0 >= 0 && x0 < picture.width && y0 < picture.height)
            picture.At(x0, y0) = colour;
        // Taken once, before either step changes `error`, so both axes decide on the same value.
        // On a vertical line it stays at 2 * dy, below dy, so x never moves.
        const std::int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += x0 < x1 ? 1 : -1;
        }
        if (twice <= dx) {
            error += dx;
            y0 += y0 < y1 ? 1 : -1;
        }
    }
}

TEST_P(DrawLinePixelsTest, MatchesThePointByPointWalk) {
    const LineCase& c = GetParam();
    Picture expected(40, 30, true);
    Picture actual(40, 30, true);
    ReferenceLine(expected, c.x0, c.y0, c.x1, c.y1, 0);
    platform::DrawLinePixels(actual.View(), c.x0, c.y0, c.x1, c.y1, 0);
    EXPECT_EQ(actual.pixels, expected.pixels);
}

// "EndingOnTheEdge" fills columns 0 to 39 of the last row, its excluded end point lying just past
// the 40-pixel width. "RowAbove" and "ColumnPastRight" must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLinePixelsTest,
    ::testing::Values(LineCase{"Rightwards", 3, 4, 30, 4}, LineCase{"Leftwards", 30, 4, 3, 4},
                      LineCase{"Downwards", 5, 2, 5, 25}, LineCase{"Upwards", 5, 25, 5, 2},
                      LineCase{"ClippedLeftAndRight", -10, 7, 60, 7},
                      LineCase{"ClippedTopAndBottom", 9, -10, 9, 50},
                      LineCase{"EndingOnTheEdge", 0, 29, 40, 29},
                      LineCase{"RowAbove", 0, -1, 40, -1},
                      LineCase{"ColumnPastRight", 40, 0, 40, 30}, LineCase{"OnePixel", 7, 7, 8, 7},
                      LineCase{"NoPixel", 7, 7, 7, 7}, LineCase{"Diagonal", 2, 3, 20, 17},
                      LineCase{"SteepAndClipped", -5, -8, 12, 40}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
