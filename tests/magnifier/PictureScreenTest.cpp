// The Wayland backend's screen: the desktop's picture read from the portal's
// PNG file, and the lens engine drawing on it exactly as on any screen, with
// what it painted reported as damage for the surface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "OemModules/KorMagnifier/Magnifier.h"
#include "platform/posix/wayland/PictureScreen.h"
#include "platform/posix/wayland/PortalScreenshot.h"
#include "tests/support/LensModel.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::PatternPixel;

// The sides differ, so a reader that swaps width and height or uses the wrong row length cannot
// pass.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Rows from top to bottom without padding, pixel (x, y) at y * kWidth + x: the layout expected
// from the PNG reader and handed to PictureScreen.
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

// The file's channel layout must not show in the result: the RGB file has no alpha channel, yet
// has to give the same 32-bit pixels as the BGRA one.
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

// The truncated file starts as a valid PNG, so a look at its signature alone would not refuse it.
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
        // A failed read must not hand over pixels, not even the rows decoded before the data ran
        // out.
        EXPECT_TRUE(picture.pixels.empty());
    }
    platform::ScreenPicture picture;
    std::string detail;
    EXPECT_FALSE(platform::ReadPngPicture(temp.File("missing.png"), picture, detail));
}

// What the portal's answer may name besides its picture. Each is refused at
// once, without waiting on a FIFO, reading a device without end or reading a
// gibibyte.
TEST(PngPictureFailures, OnlyARegularFileIsRead) {
    testsupport::TempDir temp;
    const std::string fifo = temp.File("fifo.png");
    // A plain open for reading blocks until a writer comes, so a reader that does not guard
    // against this hangs the test instead of failing a check.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: a gibibyte and one byte on no disk space, refused by its size unread.
    const std::string huge = temp.File("huge.png");
    testsupport::WriteFile(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), (off_t{1} << 30) + 1), 0);
    // The reasons are compared word for word and carry no path. A folder is told apart from the
    // other things that are not regular files.
    const struct {
        const char* name;
        std::string path;
        const char* detail;
    } cases[] = {{"folder", temp.Path(), "a folder, not a regular file"},
                 {"fifo without a writer", fifo, "not a regular file"},
                 {"endless device", "/dev/zero", "not a regular file"},
                 {"larger than any screen's picture", huge, "too large (1073741825 bytes)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScreenPicture picture;
        std::string detail;
        EXPECT_FALSE(platform::ReadPngPicture(c.path, picture, detail));
        EXPECT_EQ(detail, c.detail);
    }
}

// What the test puts at the path where the portal's picture is expected.
enum class Named { Picture, NotAPicture, LinkToPicture, Fifo, Folder };

// Taking the portal's picture removes the file the portal wrote, read or not,
// and nothing else: a link, a FIFO or a folder in its place is refused and
// stays, and so does what a link points at.
TEST(PortalPictureTest, RemovesTheRegularFileItReadAndNothingElse) {
    // Reading and removing are separate outcomes: a regular file that is not a picture fails to
    // read but is removed all the same.
    const struct {
        const char* name;
        Named named;
        bool read;
        bool removed;
    } cases[] = {{"picture", Named::Picture, true, true},
                 {"not a picture", Named::NotAPicture, false, true},
                 {"link to a picture", Named::LinkToPicture, false, false},
                 {"fifo", Named::Fifo, false, false},
                 {"folder", Named::Folder, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since what the refused cases leave behind would block the
        // same name in the next.
        testsupport::TempDir temp;
        const std::string path = temp.File("shot.png");
        const std::string elsewhere = temp.File("user's own.png");
        switch (c.named) {
            case Named::Picture:
                ASSERT_TRUE(WritePng(path, PNG_FORMAT_RGB));
                break;
            case Named::NotAPicture:
                testsupport::WriteFile(path, "not a picture\n");
                break;
            case Named::LinkToPicture:
                ASSERT_TRUE(WritePng(elsewhere, PNG_FORMAT_RGB));
                ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
                break;
            case Named::Fifo:
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                break;
            case Named::Folder:
                ASSERT_TRUE(std::filesystem::create_directory(path));
                break;
        }
        platform::ScreenPicture picture;
        std::string detail;
        EXPECT_EQ(platform::TakePortalPicture(path, picture, detail), c.read) << detail;
        // The reason is empty exactly when the picture was read.
        EXPECT_EQ(detail.empty(), c.read) << detail;
        if (c.read) {
            EXPECT_EQ(picture.pixels, Pattern());
        }
        // symlink_status looks at the link itself. Following it would report on the target and
        // miss a removed link.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.removed);
        if (c.named == Named::LinkToPicture) {
            EXPECT_TRUE(std::filesystem::exists(elsewhere));
        }
    }
    platform::ScreenPicture picture;
    std::string detail;
    EXPECT_FALSE(platform::TakePortalPicture("/nonexistent/shot.png", picture, detail));
    EXPECT_EQ(detail, "No such file or directory");
}

// Writes the highest byte first, as PNG stores its numbers: 32769 is 0x8001 and becomes 00 00 80
// 01. The cast keeps the low eight bits of each shifted word.
void AppendWord(std::string& to, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        to += static_cast<char>(word >> shift);
}

// The length counts the data alone, while the checksum covers type and data. An IHDR with 13 bytes
// of data says 13, sums 17 and takes 25 in all.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string chunk;
    AppendWord(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    chunk += body;
    AppendWord(chunk,
               static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
    return chunk;
}

// A PNG's signature, header and the start of its data: all libpng reads
// before the reader decides whether to allocate the picture.
std::string PngStart(std::uint32_t width, std::uint32_t height) {
    std::string header;
    AppendWord(header, width);
    AppendWord(header, height);
    // The length is passed because the bytes contain zeros; read as a C string they would end
    // after two.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
    // The chunks carry correct checksums, so libpng has no cause to stop before the size is
    // judged. The data ends after two bytes, so a reader that went on would find no rows and give
    // another reason.
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", std::string("\x78\x9c", 2));
}

// Refused on the header's word, before the picture is allocated: a header of
// a few bytes must not cost gigabytes.
TEST(PngPictureFailures, APictureLargerThanAnyScreenIsRefusedByItsHeader) {
    testsupport::TempDir temp;
    // The first two have few pixels and are refused for one side of 32769. The last has shorter
    // sides, so its count must refuse it: 16384 x 8193 is 134234112, one row of 16384 above 2^27.
    // At four bytes a pixel, 32768 x 32768 would take 4 GiB.
    const struct {
        std::uint32_t width, height;
        const char* detail;
    } cases[] = {{32769, 1, "a picture of 32769 x 1 pixels"},
                 {1, 32769, "a picture of 1 x 32769 pixels"},
                 {32768, 32768, "a picture of 32768 x 32768 pixels"},
                 {16384, 8193, "a picture of 16384 x 8193 pixels"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const std::string path = temp.File("shot.png");
        testsupport::WriteFile(path, PngStart(c.width, c.height));
        platform::ScreenPicture picture;
        std::string detail;
        EXPECT_FALSE(platform::ReadPngPicture(path, picture, detail));
        EXPECT_EQ(detail, c.detail);
    }
}

TEST(PictureScreenTest, TheLensOnThePictureIsExactAndItsPaintsAreTheDamage) {
    platform::PictureScreen screen(kWidth, kHeight, Pattern());
    int quits = 0;
    CMagnifier magnifier(screen, [&quits](int) { ++quits; });
    magnifier.Reset(60, 40, 3);
    // A short step that overlaps the first lens, then two jumps: at (10, 190) the lens hangs over
    // the left and bottom edges, at (300, 5) over the top and right ones.
    const struct { int x, y; } path[] = {{100, 80}, {104, 83}, {10, 190}, {300, 5}};
    // Black outside the picture, which the lens can show: at (300, 5) its source is about 13 rows
    // high and reaches above row 0.
    const auto clean = [](std::int32_t x, std::int32_t y) -> std::uint32_t {
        return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0 : PatternPixel(x, y);
    };
    for (const auto& point : path) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        magnifier.Update({point.x, point.y});
        const testsupport::LensModel lens{60, 40, 3, point.x, point.y};
        // Counted over the whole picture, so remains of the previous lens show up too, and as one
        // message rather than up to 64000.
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
        // Only the visible part can be damaged: at (10, 190) the lens (-20, 170)-(40, 210) is cut
        // to (0, 170)-(40, 200).
        const platform::ScreenRect onScreen = platform::IntersectRects(
            {lens.Left(), lens.Top(), lens.Left() + 60, lens.Top() + 40}, {0, 0, kWidth, kHeight});
        // An intersection equal to one of its rectangles means that one lies inside the other:
        // here the visible lens in the damage, below the damage in the screen.
        EXPECT_EQ(platform::IntersectRects(damage, onScreen), onScreen);
        EXPECT_EQ(platform::IntersectRects(damage, {0, 0, kWidth, kHeight}), damage);
        // Taking the damage also clears it, so the next step's check cannot pass on what an
        // earlier step painted.
        EXPECT_TRUE(screen.TakeDamage().IsEmpty());
    }
    magnifier.Reset(0, 0, 1);
    // Pixels() gives a bare pointer, so the range is copied into a vector to be compared with the
    // pattern as a whole.
    EXPECT_EQ(std::vector<std::uint32_t>(screen.Pixels(), screen.Pixels() + kWidth * kHeight),
              Pattern());
    EXPECT_EQ(quits, 0);
}

}  // namespace
