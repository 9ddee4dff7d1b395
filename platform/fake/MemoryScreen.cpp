/*
 * Runs the screen drawing calls against a pixel array owned by MemoryScreen. Contexts and bitmaps
 * hold a reference to their screen, which must outlive them: they update its counters, records and
 * last error. Each creating or drawing call first asks Attempt, which decides whether it goes
 * ahead, reports failure or throws. In BitBlt a null bitmap pointer stands for the screen itself,
 * and those are the accesses that get recorded.
 */
#include "platform/fake/MemoryScreen.h"

#include <new>
#include <vector>

#include "platform/PixelOps.h"

namespace platform {

class MemoryScreen::Bitmap : public ScreenBitmap {
public:
    Bitmap(MemoryScreen& owner, std::int32_t width, std::int32_t height)
        : m_owner(owner),
          m_width(width),
          m_height(height),
          m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        // Counted after m_pixels has been allocated: if that allocation throws, neither this line
        // nor the destructor runs and the count stays right.
        ++m_owner.m_liveBitmaps;
    }
    ~Bitmap() override { --m_owner.m_liveBitmaps; }
    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }
    std::uint32_t* Pixels() override { return m_pixels.data(); }

private:
    MemoryScreen& m_owner;
    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint32_t> m_pixels;
};

class MemoryScreen::Context : public DisplayContext {
public:
    explicit Context(MemoryScreen& screen) : m_screen(screen) {}

    std::unique_ptr<ScreenBitmap> CreateCompatibleBitmap(std::int32_t width,
                                                         std::int32_t height) override {
        // The size is tested before Attempt, so a bad size neither uses up one of the allowed
        // successes nor changes the last error.
        if (width <= 0 || height <= 0 || !m_screen.Attempt(Call::CreateBitmap))
            return nullptr;
        // Turns a real shortage of memory into a null result. An injected Throw comes from Attempt
        // above, outside this block, and reaches the caller as an exception.
        try {
            return std::make_unique<Bitmap>(m_screen, width, height);
        } catch (const std::bad_alloc&) {
            m_screen.m_lastError = kInjectedError;
            return nullptr;
        }
    }

    bool BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                std::int32_t srcY) override {
        if (!m_screen.Attempt(Call::BitBlt))
            return false;
        // Recorded as requested, before the copy and without clipping here; right and bottom are
        // one past the last pixel. For example srcX 10 with width 5 gives 10 to 15. A failed call
        // has already returned and leaves no record.
        if (!src)
            m_screen.m_reads.push_back({srcX, srcY, srcX + width, srcY + height});
        if (!dst)
            m_screen.m_writes.push_back({x, y, x + width, y + height});
        CopyPixels(dst ? ViewOf(*dst) : ScreenView(), x, y, width, height,
                   src ? ViewOf(*src) : ScreenView(), srcX, srcY);
        return true;
    }

    bool StretchBlt(ScreenBitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, const ScreenBitmap& src, std::int32_t srcX,
                    std::int32_t srcY, std::int32_t srcWidth, std::int32_t srcHeight) override {
        if (!m_screen.Attempt(Call::StretchBlt))
            return false;
        StretchPixels(ViewOf(dst), x, y, width, height, ViewOf(src), srcX, srcY, srcWidth,
                      srcHeight, m_screen.m_rowScaler);
        return true;
    }

    bool DrawLine(ScreenBitmap& dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1) override {
        if (!m_screen.Attempt(Call::DrawLine))
            return false;
        DrawLinePixels(ViewOf(dst), x0, y0, x1, y1, kBlackPixel);
        return true;
    }

private:
    PixelView ScreenView() {
        return {m_screen.m_pixels.data(), m_screen.m_width, m_screen.m_height};
    }

    MemoryScreen& m_screen;
};

MemoryScreen::MemoryScreen(std::int32_t width, std::int32_t height)
    : m_width(width),
      m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

std::unique_ptr<DisplayContext> MemoryScreen::CreateDisplayContext() {
    if (!Attempt(Call::CreateContext))
        return nullptr;
    return std::make_unique<Context>(*this);
}

// Rows lie one after another without padding: on a screen 100 wide, (3, 2) is element 203. The
// coordinates are not checked, so they must lie on the screen.
std::uint32_t MemoryScreen::Pixel(std::int32_t x, std::int32_t y) const {
    return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                    static_cast<std::size_t>(x)];
}

void MemoryScreen::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
    m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
             static_cast<std::size_t>(x)] = value;
}

void MemoryScreen::ClearRecords() {
    m_reads.clear();
    m_writes.clear();
}

// Replaces an earlier setting for the same call. With 2, two calls succeed and the third and later
// ones fail; with 0 the very next one fails.
void MemoryScreen::FailAfter(Call call, int successes, Failure how) {
    m_remaining[call] = {successes, how};
}

bool MemoryScreen::Attempt(Call call) {
    auto it = m_remaining.find(call);
    if (it == m_remaining.end())
        return true;
    // Bound by reference, so the decrement below is kept in the map for the next call.
    auto& [successes, how] = it->second;
    if (successes > 0) {
        --successes;
        return true;
    }
    // Throwing leaves m_lastError as it was; the code is set just for failures told by result.
    if (how == Failure::Throw)
        throw std::bad_alloc();
    m_lastError = kInjectedError;
    return false;
}

}  // namespace platform
