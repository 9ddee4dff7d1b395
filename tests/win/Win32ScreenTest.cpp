// The Windows screen on a desktop that shows the known pattern: what it reads
// from the screen and beyond its edges, what it paints, and its copies,
// stretches and lines between bitmaps, pixel for pixel.
#include "platform/win32/screen/Win32Screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "tests/win/ScreenPattern.h"

namespace {

using platform::ScreenBitmap;
using wintest::Clean;
using wintest::ScreenHeight;
using wintest::ScreenWidth;

// Test bitmaps start in this colour, so a pixel that a call left alone can be told from one it
// wrote black for an area beyond its source.
constexpr std::uint32_t kWhite = 0xFFFFFF;

class Win32ScreenTest : public ::testing::Test {
protected:
    // Checks with EXPECT, because gtest's ASSERT cannot be used in a function that returns a
    // value. A failed creation is therefore recorded here and the null pointer still reaches the
    // caller.
    std::unique_ptr<ScreenBitmap> Bitmap(int width, int height, std::uint32_t colour = kWhite) {
        auto bitmap = dc->CreateCompatibleBitmap(width, height);
        EXPECT_NE(bitmap, nullptr);
        if (bitmap)
            std::fill_n(bitmap->Pixels(), width * height, colour);
        return bitmap;
    }
    // Rows lie top first with no padding, so pixel (x, y) is at y * width + x. The mask drops the
    // top byte, leaving the 24 colour bits to compare. The point must lie inside the bitmap, for
    // nothing checks it.
    static std::uint32_t At(const ScreenBitmap& bitmap, int x, int y) {
        return bitmap.Pixels()[y * bitmap.Width() + x] & 0xFFFFFF;
    }
    // A picture whose pixels all differ.
    std::unique_ptr<ScreenBitmap> Numbered(int width, int height) {
        auto bitmap = Bitmap(width, height);
        // Counting from 0x100000 keeps the pixels of these small pictures apart from both black
        // and the white fill. In an 8 by 6 picture, pixel (2, 1) is number 10 and holds 0x10000A.
        for (int i = 0; i < width * height; ++i)
            bitmap->Pixels()[i] = 0x100000 + static_cast<std::uint32_t>(i);
        return bitmap;
    }

    // Has to stand before dc, whose initialiser uses it. Members go in reverse order, so the
    // context is also gone before its screen.
    std::unique_ptr<platform::Screen> screen = platform::CreateWin32Screen();
    std::unique_ptr<platform::DisplayContext> dc = screen->CreateDisplayContext();
};

TEST_F(Win32ScreenTest, TheScreenIsTheDesktopsSize) {
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(screen->Width(), ScreenWidth());
    EXPECT_EQ(screen->Height(), ScreenHeight());
}

struct CaptureCase {
    const char* name;
    int x;  // -1: so far right (or down) that the block passes the edge
    int y;
    // Lets gtest name the case in its messages instead of dumping the bytes of the struct.
    friend void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.name; }
};

class Win32ScreenCaptureTest : public Win32ScreenTest,
                               public ::testing::WithParamInterface<CaptureCase> {};

// What lies beyond the desktop reads black; the rest is the screen, unshifted.
TEST_P(Win32ScreenCaptureTest, ReadsTheScreenAndBlackBeyondIt) {
    // The block is 40 wide, so 25 of its columns are on the screen and 15 lie past the right edge.
    // Only -1 is replaced; other negative values are used as they stand.
    const int x = GetParam().x == -1 ? ScreenWidth() - 25 : GetParam().x;
    // Of the 30 rows, 12 are on the screen and 18 below it.
    const int y = GetParam().y == -1 ? ScreenHeight() - 12 : GetParam().y;
    auto bitmap = Bitmap(40, 30);
    // A null source stands for the screen, and x and y are then screen coordinates.
    ASSERT_TRUE(dc->BitBlt(bitmap.get(), 0, 0, 40, 30, nullptr, x, y));
    // Mismatches are counted, so a shifted picture gives one failure instead of up to 1200.
    int wrong = 0;
    // Clean is asked about points beyond the desktop too, and has to answer black there for the
    // comparison to hold.
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i)
            wrong += At(*bitmap, i, j) != Clean(x + i, y + j);
    EXPECT_EQ(wrong, 0);
}

// The wholly outside block ends at column -61 and row -71, so it shares no pixel with the screen,
// yet the call still has to succeed and fill the bitmap with black.
INSTANTIATE_TEST_SUITE_P(Places, Win32ScreenCaptureTest,
                         ::testing::Values(CaptureCase{"Inside", 100, 200},
                                           CaptureCase{"PastTopLeft", -10, -7},
                                           CaptureCase{"PastBottomRight", -1, -1},
                                           CaptureCase{"WhollyOutside", -100, -100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32ScreenTest, ACaptureIntoPartOfABitmapLeavesTheRestAlone) {
    auto bitmap = Bitmap(30, 20);
    ASSERT_TRUE(dc->BitBlt(bitmap.get(), 5, 4, 20, 10, nullptr, 300, 310));
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 30; ++i) {
            // The block covers columns 5 to 24 and rows 4 to 13. Its first pixel, (5, 4), shows
            // screen point (300, 310), and its last, (24, 13), shows (319, 319).
            const bool inside = i >= 5 && i < 25 && j >= 4 && j < 14;
            ASSERT_EQ(At(*bitmap, i, j), inside ? Clean(300 + i - 5, 310 + j - 4) : kWhite)
                << i << ", " << j;
        }
}

// Painted half past the right edge: the visible half shows the bitmap, and
// painting what was there puts the screen back.
TEST_F(Win32ScreenTest, PaintingShowsTheBitmapWhereTheScreenIs) {
    const int x = ScreenWidth() - 30;
    // Taken before anything is painted, since the screen is restored from it at the end.
    auto saved = Bitmap(60, 20);
    ASSERT_TRUE(dc->BitBlt(saved.get(), 0, 0, 60, 20, nullptr, x, 100));
    auto colour = Bitmap(60, 20, 0x123456);
    // With a null target the coordinates after it are a place on the screen.
    ASSERT_TRUE(dc->BitBlt(nullptr, x, 100, 60, 20, colour.get(), 0, 0));

    auto shown = Bitmap(60, 20);
    ASSERT_TRUE(dc->BitBlt(shown.get(), 0, 0, 60, 20, nullptr, x, 100));
    // The right half was painted beyond the edge, so reading it back gives black and not the
    // colour.
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(At(*shown, i, j), i < 30 ? 0x123456u : 0u) << i << ", " << j;

    ASSERT_TRUE(dc->BitBlt(nullptr, x, 100, 60, 20, saved.get(), 0, 0));
    // Reads into the bitmap used before; the capture covers its whole area, so no pixel of the
    // first check is left in it.
    ASSERT_TRUE(dc->BitBlt(shown.get(), 0, 0, 60, 20, nullptr, x, 100));
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(At(*shown, i, j), Clean(x + i, 100 + j)) << i << ", " << j;
}

TEST_F(Win32ScreenTest, CopiesBetweenBitmapsReadBlackBeyondTheSource) {
    auto source = Numbered(10, 10);
    auto target = Bitmap(10, 10);
    ASSERT_TRUE(dc->BitBlt(target.get(), 0, 0, 10, 10, source.get(), 4, -3));
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            // Target pixel (i, j) comes from source pixel (i + 4, j - 3): (0, 3) takes (4, 0),
            // while columns 6 to 9 and rows 0 to 2 have no source. Those must turn black and not
            // stay white, which shows that they are written.
            const bool inside = i + 4 < 10 && j - 3 >= 0;
            ASSERT_EQ(At(*target, i, j), inside ? At(*source, i + 4, j - 3) : 0u) << i << ", " << j;
        }
}

// The size of the source block; the target is 12 by 9 in each case, so this size sets the scale.
struct StretchCase {
    const char* name;
    int sourceWidth;
    int sourceHeight;
    friend void PrintTo(const StretchCase& c, std::ostream* out) { *out << c.name; }
};

class Win32ScreenStretchTest : public Win32ScreenTest,
                               public ::testing::WithParamInterface<StretchCase> {};

// An enlargement repeats each source pixel; a source narrower than a pixel
// repeats its first one.
TEST_P(Win32ScreenStretchTest, EnlargesEachPixel) {
    const StretchCase& c = GetParam();
    auto source = Numbered(8, 6);
    auto target = Bitmap(12, 9);
    ASSERT_TRUE(dc->StretchBlt(*target, 0, 0, 12, 9, *source, 2, 1, c.sourceWidth, c.sourceHeight));
    // Integer division picks the source pixel. With a block 6 wide, target column 5 takes column 2
    // + 5 * 6 / 12 = 4. With a width of 1 or 0 the quotient is 0 throughout, so each column shows
    // source column 2.
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(At(*target, i, j),
                      At(*source, 2 + i * c.sourceWidth / 12, 1 + j * c.sourceHeight / 9))
                << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Win32ScreenStretchTest,
                         ::testing::Values(StretchCase{"Twice", 6, 3}, StretchCase{"Thrice", 4, 3},
                                           StretchCase{"OnePixel", 1, 1},
                                           StretchCase{"NoPixel", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32ScreenTest, LinesAreBlackAndLeaveOutTheirEndPoint) {
    auto bitmap = Bitmap(10, 6);
    ASSERT_TRUE(dc->DrawLine(*bitmap, 1, 2, 7, 2));
    ASSERT_TRUE(dc->DrawLine(*bitmap, 9, 0, 9, 4));
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 10; ++i) {
            // The first line covers columns 1 to 6 of row 2, without column 7. The second covers
            // rows 0 to 3 of the last column, without row 4.
            const bool drawn = (j == 2 && i >= 1 && i < 7) || (i == 9 && j < 4);
            ASSERT_EQ(At(*bitmap, i, j), drawn ? 0u : kWhite) << i << ", " << j;
        }
}

TEST_F(Win32ScreenTest, ABitmapOfNoSizeFailsWithAReason) {
    // Calls the context directly, because the fixture's Bitmap would record a failure for the null
    // pointer expected here.
    EXPECT_EQ(dc->CreateCompatibleBitmap(0, 5), nullptr);
    EXPECT_NE(screen->LastError(), 0u);
    EXPECT_FALSE(dc->BitBlt(nullptr, 0, 0, 5, 5, nullptr, 0, 0));  // screen to screen
}

}  // namespace
