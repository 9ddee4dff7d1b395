// The Wayland backend's screen: the desktop's picture read from the portal's
// PNG file, and the lens engine drawing on it exactly as on any screen, with
// what it painted reported as damage for the surface.
#include <gtest/gtest.h>

#include <vector>

#include "OemModules/KorMagnifier/Magnifier.h"
#include "platform/posix/wayland/PictureScreen.h"
#include "platform/posix/wayland/PortalScreenshot.h"
#include "tests/support/LensModel.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::PatternPixel;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

std::vector<std::uint32_t> Pattern() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<std::size_t>(y) * kWidth + x] = PatternPixel(x, y);
    return pixels;
}

bool WritePng(const std::string& path, png_uint_32 format) {
    return testsupport::WritePng(path, kWidth, kHeight, Pattern(), format);
}

class PngPictureTest : public ::testing::TestWithParam<png_uint_32> {
protected:
    testsupport::TempDir m_temp;
};

TEST_P(PngPictureTest, ReadsThePictureAsScreenPixels) {
    const std::string path = m_temp.File("shot.png");
    ASSERT_TRUE(WritePng(path, GetParam()));
    platform::ScreenPicture picture;
    std::string detail;
    ASSERT_TRUE(platform::ReadPngPicture(path, picture, detail)) << detail;
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    EXPECT_EQ(picture.pixels, Pattern());
}

INSTANTIATE_TEST_SUITE_P(Formats, PngPictureTest,
                         ::testing::Values(PNG_FORMAT_BGRA, PNG_FORMAT_RGB));

TEST(PngPictureFailures, AnythingButAPictureIsRefusedWithAReason) {
    testsupport::TempDir temp;
    const std::string good = temp.File("good.png");
    ASSERT_TRUE(WritePng(good, PNG_FORMAT_RGB));
    const std::string bytes = testsupport::ReadFile(good);
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {{"empty", ""},
                 {"text", "not a picture\n"},
                 {"truncated", bytes.substr(0, bytes.size() / 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.File(c.name);
        testsupport::WriteFile(path, c.contents);
        platform::ScreenPicture picture;
        std::string detail;
        EXPECT_FALSE(platform::ReadPngPicture(path, picture, detail));
        EXPECT_FALSE(detail.empty());
        EXPECT_TRUE(picture.pixels.empty());
    }
    platform::ScreenPicture picture;
    std::string detail;
    EXPECT_FALSE(platform::ReadPngPicture(temp.File("missing.png"), picture, detail));
}

TEST(PictureScreenTest, TheLensOnThePictureIsExactAndItsPaintsAreTheDamage) {
    platform::PictureScreen screen(kWidth, kHeight, Pattern());
    int quits = 0;
    CMagnifier magnifier(screen, [&quits](int) { ++quits; });
    magnifier.Reset(60, 40, 3);
    const struct { int x, y; } path[] = {{100, 80}, {104, 83}, {10, 190}, {300, 5}};
    const auto clean = [](std::int32_t x, std::int32_t y) -> std::uint32_t {
        return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0 : PatternPixel(x, y);
    };
    for (const auto& point : path) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        magnifier.Update({point.x, point.y});
        const testsupport::LensModel lens{60, 40, 3, point.x, point.y};
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int i = x - lens.Left();
                const int j = y - lens.Top();
                const bool inLens = i >= 0 && j >= 0 && i < lens.width && j < lens.height;
                const std::uint32_t want = inLens ? lens.Expected(i, j, clean) : clean(x, y);
                wrong += screen.Pixels()[static_cast<std::size_t>(y) * kWidth + x] != want;
            }
        EXPECT_EQ(wrong, 0);
        // What was painted lies on the screen and holds the lens.
        const platform::ScreenRect damage = screen.TakeDamage();
        const platform::ScreenRect onScreen = platform::IntersectRects(
            {lens.Left(), lens.Top(), lens.Left() + 60, lens.Top() + 40}, {0, 0, kWidth, kHeight});
        EXPECT_EQ(platform::IntersectRects(damage, onScreen), onScreen);
        EXPECT_EQ(platform::IntersectRects(damage, {0, 0, kWidth, kHeight}), damage);
        EXPECT_TRUE(screen.TakeDamage().IsEmpty());
    }
    magnifier.Reset(0, 0, 1);
    EXPECT_EQ(std::vector<std::uint32_t>(screen.Pixels(), screen.Pixels() + kWidth * kHeight),
              Pattern());
    EXPECT_EQ(quits, 0);
}

}  // namespace
