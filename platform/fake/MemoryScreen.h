// A pixel-exact screen held in memory, for tests: it records what was read from
// and written to the screen and can be told to fail chosen calls.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/RowScaler.h"
#include "platform/Screen.h"

namespace platform {

class MemoryScreen : public Screen {
public:
    enum class Call { CreateContext, CreateBitmap, BitBlt, StretchBlt, DrawLine };
    // The code reported for a failure: not enough memory, as an injected failure pretends.
    static constexpr std::uint32_t kInjectedError = 8;

    MemoryScreen(std::int32_t width, std::int32_t height);

    std::unique_ptr<DisplayContext> CreateDisplayContext() override;
    std::uint32_t LastError() const override { return m_lastError; }
    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }

    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const;
    void SetPixel(std::int32_t x, std::int32_t y, std::uint32_t value);
    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }
    std::vector<std::uint32_t>& Pixels() { return m_pixels; }

    // Screen areas copied into bitmaps and painted onto the screen, in order.
    const std::vector<ScreenRect>& Reads() const { return m_reads; }
    const std::vector<ScreenRect>& Writes() const { return m_writes; }
    void ClearRecords();
    // Bitmaps alive now.
    int LiveBitmaps() const { return m_liveBitmaps; }

    // How a failing call fails: by its result, or by running out of memory.
    enum class Failure { Return, Throw };

    // After `successes` more successful calls of that kind, every such call fails.
    void FailAfter(Call call, int successes, Failure how = Failure::Return);

private:
    class Context;
    class Bitmap;
    friend class Context;
    friend class Bitmap;

    bool Attempt(Call call);

    std::int32_t m_width;
    std::int32_t m_height;
    std::vector<std::uint32_t> m_pixels;
    std::vector<ScreenRect> m_reads;
    std::vector<ScreenRect> m_writes;
    std::map<Call, std::pair<int, Failure>> m_remaining;
    std::uint32_t m_lastError = 0;
    int m_liveBitmaps = 0;
    RowScaler m_rowScaler;
};

}  // namespace platform
