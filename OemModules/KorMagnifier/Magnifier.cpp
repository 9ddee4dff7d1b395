#include "Magnifier.h"

#include <algorithm>
#include <exception>
#include <utility>

// Checks a platform call or a required bitmap; the text carries this line.
#define KORA_CHECK(screen, condition)                                         \
    do {                                                                      \
        if (!(condition))                                                     \
            throw KoraException(kSourceName, __LINE__, (screen).LastError()); \
    } while (0)

namespace {

constexpr const char* kSourceName = "CMagnifier";

enum QuitCode { kQuitUpdateFailed = 1, kQuitResetFailed = 2 };

CRect Offset(const CRect& rect, LONG dx, LONG dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

std::unique_ptr<platform::DisplayContext> OpenDisplay(platform::Screen& screen) {
    auto dc = screen.CreateDisplayContext();
    KORA_CHECK(screen, dc);
    return dc;
}

}  // namespace

void CaptureScreen(platform::Screen& screen, const CRect& rect, CBitmap& bitmap) {
    auto dc = OpenDisplay(screen);
    bitmap.reset();
    bitmap = dc->CreateCompatibleBitmap(rect.Width(), rect.Height());
    KORA_CHECK(screen, bitmap);
    KORA_CHECK(screen, dc->BitBlt(bitmap.get(), 0, 0, rect.Width(), rect.Height(), nullptr,
                                  rect.left, rect.top));
}

void CopyBitmapRect(platform::Screen& screen, CBitmap& dst, const CBitmap& src,
                    const CRect& dstRect, const CPoint& srcPoint) {
    auto dc = OpenDisplay(screen);
    KORA_CHECK(screen, dst && src);
    KORA_CHECK(screen, dc->BitBlt(dst.get(), dstRect.left, dstRect.top, dstRect.Width(),
                                  dstRect.Height(), src.get(), srcPoint.x, srcPoint.y));
}

void PaintToScreen(platform::Screen& screen, const CBitmap& bitmap, const CRect& rect) {
    auto dc = OpenDisplay(screen);
    KORA_CHECK(screen, bitmap);
    KORA_CHECK(screen, dc->BitBlt(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                                  bitmap.get(), 0, 0));
}

void CopyBitmap(platform::Screen& screen, CBitmap& dst, const CBitmap& src, const CSize& size) {
    if (&dst == &src)
        return;
    auto dc = OpenDisplay(screen);
    KORA_CHECK(screen, src);
    dst.reset();
    dst = dc->CreateCompatibleBitmap(size.cx, size.cy);
    KORA_CHECK(screen, dst);
    KORA_CHECK(screen, dc->BitBlt(dst.get(), 0, 0, size.cx, size.cy, src.get(), 0, 0));
}

CMagnifier::CMagnifier(platform::Screen& screen, std::function<void(int)> postQuit)
    : m_screen(screen), m_postQuit(std::move(postQuit)) {}

CMagnifier::~CMagnifier() {
    Reset(0, 0, 1);
}

void CMagnifier::Reset(LONG width, LONG height, WORD zoom) {
    try {
        KORA_CHECK(m_screen, zoom != 0);
        ResetBitmaps();
    } catch (const std::exception&) {
        // KoraException, or memory the bitmaps could not get.
        m_postQuit(kQuitResetFailed);
        return;
    }
    // The screen shows no more than itself: a larger lens would only cost memory
    // (a 0x7FFFFFFF-wide one more than exists).
    m_size = {std::min(width, m_screen.Width()), std::min(height, m_screen.Height())};
    m_nZoom = zoom;
    m_rcLens = {};
    m_rcCapture = {};
}

void CMagnifier::ResetBitmaps() {
    if (m_bmpBackground) {
        PaintToScreen(m_screen, m_bmpBackground, m_rcLens);
        m_bmpBackground.reset();
    }
    m_bmpFrame.reset();
}

void CMagnifier::Update(const CPoint& point) {
    if (m_size.cx == 0 || m_size.cy == 0)
        return;
    try {
        MoveLens(point);
        DrawLens();
        PaintToScreen(m_screen, m_bmpFrame, m_rcCapture);
    } catch (const std::exception&) {
        m_postQuit(kQuitUpdateFailed);
    }
}

void CMagnifier::MoveLens(const CPoint& point) {
    const CRect lens{point.x - m_size.cx / 2, point.y - m_size.cy / 2,
                     point.x - m_size.cx / 2 + m_size.cx, point.y - m_size.cy / 2 + m_size.cy};
    if (lens == m_rcLens)
        return;
    if (!platform::IntersectRects(lens, m_rcLens).IsEmpty())
        MoveOverlapping(lens);
    else
        MoveApart(lens);
    m_rcLens = lens;
}

// The old lens is not erased on its own: painting the frame over the union
// covers it with clean screen and the new lens in one copy.
void CMagnifier::MoveOverlapping(const CRect& lens) {
    const CRect both = platform::UnionRects(lens, m_rcLens);
    CBitmap temp;
    CaptureScreen(m_screen, both, temp);
    CopyBitmapRect(m_screen, temp, m_bmpBackground, Offset(m_rcLens, -both.left, -both.top),
                   {0, 0});
    CopyBitmapRect(m_screen, m_bmpBackground, temp, {0, 0, m_size.cx, m_size.cy},
                   {lens.left - both.left, lens.top - both.top});
    // The frame becomes the clean union; handing the bitmap over spares a copy
    // of the largest area per move.
    m_bmpFrame = std::move(temp);
    m_rcCapture = both;
}

void CMagnifier::MoveApart(const CRect& lens) {
    if (m_bmpBackground)
        PaintToScreen(m_screen, m_bmpBackground, m_rcLens);
    CaptureScreen(m_screen, lens, m_bmpBackground);
    CopyBitmap(m_screen, m_bmpFrame, m_bmpBackground, m_size);
    m_rcCapture = lens;
}

void CMagnifier::DrawLens() {
    const LONG width = m_size.cx;
    const LONG height = m_size.cy;
    CBitmap lens;
    ZoomInto(lens);
    {
        auto dc = OpenDisplay(m_screen);
        KORA_CHECK(m_screen, dc->DrawLine(*lens, 0, 0, 0, height));
        KORA_CHECK(m_screen, dc->DrawLine(*lens, 0, 0, width, 0));
        KORA_CHECK(m_screen, dc->DrawLine(*lens, width - 1, 0, width - 1, height));
        KORA_CHECK(m_screen, dc->DrawLine(*lens, 0, height - 1, width - 1, height - 1));
    }
    const LONG x = m_rcLens.left - m_rcCapture.left;
    const LONG y = m_rcLens.top - m_rcCapture.top;
    CopyBitmapRect(m_screen, m_bmpFrame, lens, {x, y, x + width, y + height}, {0, 0});
}

void CMagnifier::ZoomInto(CBitmap& lens) {
    KORA_CHECK(m_screen, m_bmpFrame);
    auto dc = OpenDisplay(m_screen);
    const LONG width = m_size.cx;
    const LONG height = m_size.cy;
    lens.reset();
    lens = dc->CreateCompatibleBitmap(width, height);
    KORA_CHECK(m_screen, lens);
    const LONG srcWidth = width / m_nZoom;
    const LONG srcHeight = height / m_nZoom;
    const LONG srcX = (m_rcLens.left - m_rcCapture.left) + (width - srcWidth) / 2;
    const LONG srcY = (m_rcLens.top - m_rcCapture.top) + (height - srcHeight) / 2;
    KORA_CHECK(m_screen, dc->StretchBlt(*lens, 0, 0, width, height, *m_bmpFrame, srcX, srcY,
                                        srcWidth, srcHeight));
}
