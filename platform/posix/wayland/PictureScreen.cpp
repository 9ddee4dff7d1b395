#include "platform/posix/wayland/PictureScreen.h"

#include <cerrno>
#include <new>
#include <utility>

#include "platform/PixelOps.h"

namespace platform {

class PictureScreen::Bitmap : public ScreenBitmap {
public:
    Bitmap(std::int32_t width, std::int32_t height)
        : m_width(width),
          m_height(height),
          m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}
    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }
    std::uint32_t* Pixels() override { return m_pixels.data(); }

private:
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint32_t> m_pixels;
};

class PictureScreen::Context : public DisplayContext {
public:
    explicit Context(PictureScreen& screen) : m_screen(screen) {}

    std::unique_ptr<ScreenBitmap> CreateCompatibleBitmap(std::int32_t width,
                                                         std::int32_t height) override {
        if (width <= 0 || height <= 0) {
            m_screen.m_lastError = EINVAL;
            return nullptr;
        }
        try {
            return std::make_unique<Bitmap>(width, height);
        } catch (const std::bad_alloc&) {
            m_screen.m_lastError = ENOMEM;
            return nullptr;
        }
    }

    bool BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                std::int32_t srcY) override {
        if (!dst) {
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
                      srcHeight);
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

ScreenRect PictureScreen::TakeDamage() {
    return std::exchange(m_damage, ScreenRect{});
}

}  // namespace platform
