// The display as the magnifier draws on it: the screen, off-screen bitmaps
// compatible with it, block and stretched copies, and lines with the default pen.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Left and top inside, right and bottom outside.
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const ScreenRect&) const = default;
};

ScreenRect IntersectRects(const ScreenRect& a, const ScreenRect& b);
// The smallest rectangle holding both.
ScreenRect UnionRects(const ScreenRect& a, const ScreenRect& b);

// An off-screen picture in the display's format: one 32-bit word per pixel,
// 0x00RRGGBB, rows stored one after the other without padding.
class ScreenBitmap {
public:
    virtual ~ScreenBitmap() = default;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual std::uint32_t* Pixels() = 0;
    const std::uint32_t* Pixels() const { return const_cast<ScreenBitmap*>(this)->Pixels(); }
};

// The display's device context for one operation. Every copy is a plain source
// copy; a null bitmap stands for the screen itself. Calls return false on
// failure and leave the reason in Screen::LastError.
class DisplayContext {
public:
    virtual ~DisplayContext() = default;

    // Contents undefined until written. Null on failure.
    virtual std::unique_ptr<ScreenBitmap> CreateCompatibleBitmap(std::int32_t width,
                                                                 std::int32_t height) = 0;
    // Screen areas outside the display read as black and are not written.
    virtual bool BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                        std::int32_t srcY) = 0;
    // Nearest-pixel scaling, what the default stretch mode gives for an enlargement.
    virtual bool StretchBlt(ScreenBitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, const ScreenBitmap& src, std::int32_t srcX,
                            std::int32_t srcY, std::int32_t srcWidth, std::int32_t srcHeight) = 0;
    // The default pen: black, one pixel wide; the end point is not drawn.
    virtual bool DrawLine(ScreenBitmap& dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                          std::int32_t y1) = 0;
};

class Screen {
public:
    virtual ~Screen() = default;
    // Null on failure.
    virtual std::unique_ptr<DisplayContext> CreateDisplayContext() = 0;
    // The error code of the last failed call on this screen or its contexts.
    virtual std::uint32_t LastError() const = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // How many more pixels copying costs about as much as one more call: a
    // display behind a connection (X11, GDI) is worth fewer, larger copies; a
    // picture in memory is not.
    virtual std::int64_t PixelsPerCall() const { return 32768; }
};

}  // namespace platform
