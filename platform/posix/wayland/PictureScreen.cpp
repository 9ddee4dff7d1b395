/*
 * Blits between the screen's pixel array and off-screen bitmaps, and remembers which part of the
 * screen was painted. A context passes its drawing calls to the pixel routines; in BitBlt a null
 * bitmap pointer stands for the screen itself. Painting onto the screen grows one damage
 * rectangle, which TakeDamage hands over and clears. Bitmaps borrow their memory from a pool in
 * the screen and give it back when destroyed. Contexts and bitmaps hold plain references to the
 * screen, so it must outlive both.
 */
#include "platform/posix/wayland/PictureScreen.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/PixelOps.h"

namespace platform {

namespace {

constexpr std::size_t kPoolBlocks = 8;

}  // namespace

class PictureScreen::Bitmap : public ScreenBitmap {
public:
    // The factors are widened before they are multiplied, since 65536 x 65536 does not fit in 32
    // bits. The block may be larger than asked, so the bitmap keeps its own width and height.
    Bitmap(PictureScreen& screen, std::int32_t width, std::int32_t height)
        : m_screen(screen),
          m_width(width),
          m_height(height),
          m_block(screen.TakeBlock(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height))) {}
    ~Bitmap() override { m_screen.KeepBlock(std::move(m_block)); }
    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }
    std::uint32_t* Pixels() override { return m_block.pixels.get(); }

private:
    PictureScreen& m_screen;
    std::int32_t m_width;
    std::int32_t m_height;
    Block m_block;
};

class PictureScreen::Context : public DisplayContext {
public:
    explicit Context(PictureScreen& screen) : m_screen(screen) {}

    std::unique_ptr<ScreenBitmap> CreateCompatibleBitmap(std::int32_t width,
                                                         std::int32_t height) override {
        // Checked before Bitmap converts the sizes to std::size_t, where -1 would become an
        // enormous count.
        if (width <= 0 || height <= 0) {
            m_screen.m_lastError = EINVAL;
            return nullptr;
        }
        try {
            return std::make_unique<Bitmap>(m_screen, width, height);
        } catch (const std::bad_alloc&) {
            m_screen.m_lastError = ENOMEM;
            return nullptr;
        }
    }

    bool BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                std::int32_t srcY) override {
        if (!dst) {
            // With x = -10 and width = 50 on a screen 1920 wide, the span -10 to 40 is clipped to
            // 0 to 40. A blit wholly off the screen adds no damage.
            const ScreenRect painted = IntersectRects({x, y, x + width, y + height},
                                                      {0, 0, m_screen.m_width, m_screen.m_height});
            if (!painted.IsEmpty())
                m_screen.m_damage = UnionRects(m_screen.m_damage, painted);
        }
        CopyPixels(dst ? ViewOf(*dst) : ScreenView(), x, y, width, height,
                   src ? ViewOf(*src) : ScreenView(), srcX, srcY);
        return true;
    }

    bool StretchBlt(ScreenBitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, const ScreenBitmap& src, std::int32_t srcX,
                    std::int32_t srcY, std::int32_t srcWidth, std::int32_t srcHeight) override {
        StretchPixels(ViewOf(dst), x, y, width, height, ViewOf(src), srcX, srcY, srcWidth,
                      srcHeight, m_screen.m_rowScaler);
        return true;
    }

    bool DrawLine(ScreenBitmap& dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1) override {
        DrawLinePixels(ViewOf(dst), x0, y0, x1, y1, kBlackPixel);
        return true;
    }

private:
    PixelView ScreenView() {
        return {m_screen.m_pixels.data(), m_screen.m_width, m_screen.m_height};
    }

    PictureScreen& m_screen;
};

PictureScreen::PictureScreen(std::int32_t width, std::int32_t height,
                             std::vector<std::uint32_t> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

std::unique_ptr<DisplayContext> PictureScreen::CreateDisplayContext() {
    return std::make_unique<Context>(*this);
}

PictureScreen::Block PictureScreen::TakeBlock(std::size_t size) {
    auto best = m_pool.end();
    // With kept blocks of 100, 400 and 250 and a request for 200, the first is too small, 400 is
    // chosen, then 250 replaces it. The block still records 250, so it can serve a larger bitmap
    // later.
    for (auto it = m_pool.begin(); it != m_pool.end(); ++it)
        if (it->size >= size && (best == m_pool.end() || it->size < best->size))
            best = it;
    if (best == m_pool.end())
        return {std::make_unique_for_overwrite<std::uint32_t[]>(size), size};
    Block block = std::move(*best);
    m_pool.erase(best);
    return block;
}

void PictureScreen::KeepBlock(Block block) {
    if (!block.pixels)
        return;
    m_pool.push_back(std::move(block));
    // The largest block goes, which may be the one just added.
    if (m_pool.size() > kPoolBlocks)
        m_pool.erase(
            std::max_element(m_pool.begin(), m_pool.end(),
                             [](const Block& a, const Block& b) { return a.size < b.size; }));
}

ScreenRect PictureScreen::TakeDamage() {
    return std::exchange(m_damage, ScreenRect{});
}

}  // namespace platform
