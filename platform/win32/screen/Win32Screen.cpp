#include "platform/win32/screen/Win32Screen.h"

#include <cstdint>

// The system's headers come after ours: their macros would rewrite our names.
#include <windows.h>

namespace platform {

namespace {

// What a call reports when the system gave no reason of its own.
constexpr std::uint32_t kErrorInvalidParameter = ERROR_INVALID_PARAMETER;

ScreenRect VirtualScreen() {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
            top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// A top-down 32-bit section: its rows are the 0x00RRGGBB words the interface
// promises, and GDI draws into it like into any compatible bitmap.
class SectionBitmap : public ScreenBitmap {
public:
    SectionBitmap(HBITMAP handle, std::uint32_t* bits, std::int32_t width, std::int32_t height)
        : m_handle(handle), m_bits(bits), m_width(width), m_height(height) {}
    ~SectionBitmap() override { ::DeleteObject(m_handle); }
    SectionBitmap(const SectionBitmap&) = delete;
    SectionBitmap& operator=(const SectionBitmap&) = delete;

    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }
    std::uint32_t* Pixels() override {
        // GDI may still hold drawing for this bitmap in its batch.
        ::GdiFlush();
        return m_bits;
    }
    HBITMAP Handle() const { return m_handle; }
    ScreenRect Bounds() const { return {0, 0, m_width, m_height}; }

private:
    HBITMAP m_handle;
    std::uint32_t* m_bits;
    std::int32_t m_width;
    std::int32_t m_height;
};

const SectionBitmap& Section(const ScreenBitmap& bitmap) {
    return static_cast<const SectionBitmap&>(bitmap);
}

// A memory device context with one bitmap selected into it for one call; the
// bitmap is selected out again before the context goes.
class MemoryContext {
public:
    MemoryContext(HDC screen, const ScreenBitmap& bitmap) : m_dc(::CreateCompatibleDC(screen)) {
        if (m_dc)
            m_previous = ::SelectObject(m_dc, Section(bitmap).Handle());
    }
    ~MemoryContext() {
        if (!m_dc)
            return;
        if (m_previous)
            ::SelectObject(m_dc, m_previous);
        ::DeleteDC(m_dc);
    }
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;

    bool Ok() const { return m_dc && m_previous && m_previous != HGDI_ERROR; }
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_previous = nullptr;
};

class Win32ScreenImpl;

class Win32Context : public DisplayContext {
public:
    Win32Context(Win32ScreenImpl& screen, HDC dc) : m_screen(screen), m_dc(dc) {}
    ~Win32Context() override { ::ReleaseDC(nullptr, m_dc); }
    Win32Context(const Win32Context&) = delete;
    Win32Context& operator=(const Win32Context&) = delete;

    std::unique_ptr<ScreenBitmap> CreateCompatibleBitmap(std::int32_t width,
                                                         std::int32_t height) override;
    bool BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                std::int32_t srcY) override;
    bool StretchBlt(ScreenBitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, const ScreenBitmap& src, std::int32_t srcX,
                    std::int32_t srcY, std::int32_t srcWidth, std::int32_t srcHeight) override;
    bool DrawLine(ScreenBitmap& dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1) override;

private:
    // Copies the part of the block whose source lies inside `source`; with
    // `blackOutside` the rest of the destination block turns black.
    bool CopyClipped(HDC dst, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, HDC src, std::int32_t srcX, std::int32_t srcY,
                     const ScreenRect& source, bool blackOutside);
    bool Fail();

    Win32ScreenImpl& m_screen;
    HDC m_dc;
};

class Win32ScreenImpl : public Screen {
public:
    std::unique_ptr<DisplayContext> CreateDisplayContext() override {
        HDC dc = ::GetDC(nullptr);
        if (!dc) {
            Fail(::GetLastError());
            return nullptr;
        }
        return std::make_unique<Win32Context>(*this, dc);
    }
    std::uint32_t LastError() const override { return m_lastError; }
    std::int32_t Width() const override { return VirtualScreen().Width(); }
    std::int32_t Height() const override { return VirtualScreen().Height(); }

    bool Fail(DWORD code) {
        m_lastError = code ? code : kErrorInvalidParameter;
        return false;
    }

private:
    std::uint32_t m_lastError = 0;
};

bool Win32Context::Fail() {
    return m_screen.Fail(::GetLastError());
}

std::unique_ptr<ScreenBitmap> Win32Context::CreateCompatibleBitmap(std::int32_t width,
                                                                   std::int32_t height) {
    if (width <= 0 || height <= 0)
        return m_screen.Fail(kErrorInvalidParameter), nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP handle = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle || !bits) {
        if (handle)
            ::DeleteObject(handle);
        return Fail(), nullptr;
    }
    return std::make_unique<SectionBitmap>(handle, static_cast<std::uint32_t*>(bits), width,
                                           height);
}

bool Win32Context::CopyClipped(HDC dst, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height, HDC src, std::int32_t srcX, std::int32_t srcY,
                               const ScreenRect& source, bool blackOutside) {
    const ScreenRect wanted{srcX, srcY, srcX + width, srcY + height};
    const ScreenRect visible = IntersectRects(wanted, source);
    if (blackOutside && !(visible == wanted) && !::PatBlt(dst, x, y, width, height, BLACKNESS))
        return Fail();
    if (visible.IsEmpty())
        return true;
    if (!::BitBlt(dst, x + (visible.left - srcX), y + (visible.top - srcY), visible.Width(),
                  visible.Height(), src, visible.left, visible.top, SRCCOPY))
        return Fail();
    return true;
}

bool Win32Context::BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                          std::int32_t srcY) {
    if (width <= 0 || height <= 0)
        return true;
    if (!dst && !src)
        return m_screen.Fail(kErrorInvalidParameter);  // screen to screen is not needed
    if (!src) {
        // From the screen: what lies beyond the desktop reads as black.
        MemoryContext to(m_dc, *dst);
        if (!to.Ok())
            return Fail();
        return CopyClipped(to.Get(), x, y, width, height, m_dc, srcX, srcY, VirtualScreen(), true);
    }
    MemoryContext from(m_dc, *src);
    if (!from.Ok())
        return Fail();
    if (!dst) {
        // Onto the screen: only what the bitmap holds is painted.
        return CopyClipped(m_dc, x, y, width, height, from.Get(), srcX, srcY,
                           Section(*src).Bounds(), false);
    }
    MemoryContext to(m_dc, *dst);
    if (!to.Ok())
        return Fail();
    return CopyClipped(to.Get(), x, y, width, height, from.Get(), srcX, srcY,
                       Section(*src).Bounds(), true);
}

bool Win32Context::StretchBlt(ScreenBitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height, const ScreenBitmap& src, std::int32_t srcX,
                              std::int32_t srcY, std::int32_t srcWidth, std::int32_t srcHeight) {
    if (width <= 0 || height <= 0)
        return true;
    MemoryContext to(m_dc, dst);
    MemoryContext from(m_dc, src);
    if (!to.Ok() || !from.Ok())
        return Fail();
    // A source narrower than one pixel repeats its first pixel, as one pixel does.
    if (!::StretchBlt(to.Get(), x, y, width, height, from.Get(), srcX, srcY,
                      srcWidth > 0 ? srcWidth : 1, srcHeight > 0 ? srcHeight : 1, SRCCOPY))
        return Fail();
    return true;
}

bool Win32Context::DrawLine(ScreenBitmap& dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1) {
    // A new memory context holds the default pen: black, one pixel wide.
    MemoryContext to(m_dc, dst);
    if (!to.Ok())
        return Fail();
    if (!::MoveToEx(to.Get(), x0, y0, nullptr) || !::LineTo(to.Get(), x1, y1))
        return Fail();
    return true;
}

}  // namespace

std::unique_ptr<Screen> CreateWin32Screen() {
    return std::make_unique<Win32ScreenImpl>();
}

}  // namespace platform
