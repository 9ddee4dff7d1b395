#include "OemModules/KorMagnifier/Magnifier.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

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

CPoint TopLeft(const CRect& rect) {
    return {rect.left, rect.top};
}

long long Area(const CRect& rect) {
    return static_cast<long long>(rect.Width()) * rect.Height();
}

// The parts of `a` outside `b`: whole-width bands above and below, then the
// pieces left and right of `b`.
std::vector<CRect> SubtractRect(const CRect& a, const CRect& b) {
    const CRect both = platform::IntersectRects(a, b);
    if (both.IsEmpty())
        return {a};
    const CRect pieces[] = {{a.left, a.top, a.right, both.top},
                            {a.left, both.bottom, a.right, a.bottom},
                            {a.left, both.top, both.left, both.bottom},
                            {both.right, both.top, a.right, both.bottom}};
    std::vector<CRect> result;
    for (const CRect& piece : pieces)
        if (!piece.IsEmpty())
            result.push_back(piece);
    return result;
}

// The screen areas to read for the union `both` when `covered` is known already:
// one read of the strips' bounding box where the pixels it reads for nothing
// cost less than the calls it saves.
std::vector<CRect> ScreenReads(const CRect& both, const CRect& covered, long long pixelsPerCall) {
    std::vector<CRect> pieces = SubtractRect(both, covered);
    CRect bounds;
    long long area = 0;
    for (const CRect& piece : pieces) {
        bounds = platform::UnionRects(bounds, piece);
        area += Area(piece);
    }
    const auto extraRequests = static_cast<long long>(pieces.size()) - 1;
    if (extraRequests > 0 && Area(bounds) - area <= extraRequests * pixelsPerCall)
        return {bounds};
    return pieces;
}

std::unique_ptr<platform::DisplayContext> OpenDisplay(platform::Screen& screen) {
    auto dc = screen.CreateDisplayContext();
    KORA_CHECK(screen, dc);
    return dc;
}

}  // namespace

void CopyBitmapRect(platform::Screen& screen, CBitmap& dst, const CBitmap& src,
                    const CRect& dstRect, const CPoint& srcPoint) {
    auto dc = OpenDisplay(screen);
    KORA_CHECK(screen, dst && src);
    KORA_CHECK(screen, dc->BitBlt(dst.get(), dstRect.left, dstRect.top, dstRect.Width(),
                                  dstRect.Height(), src.get(), srcPoint.x, srcPoint.y));
}

void PaintToScreen(platform::Screen& screen, const CBitmap& bitmap, const CRect& rect,
                   const CPoint& srcPoint) {
    auto dc = OpenDisplay(screen);
    KORA_CHECK(screen, bitmap);
    KORA_CHECK(screen, dc->BitBlt(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                                  bitmap.get(), srcPoint.x, srcPoint.y));
}

void CaptureScreenRect(platform::Screen& screen, CBitmap& dst, const CRect& dstRect,
                       const CPoint& screenPoint) {
    auto dc = OpenDisplay(screen);
    KORA_CHECK(screen, dst);
    KORA_CHECK(screen, dc->BitBlt(dst.get(), dstRect.left, dstRect.top, dstRect.Width(),
                                  dstRect.Height(), nullptr, screenPoint.x, screenPoint.y));
}

void CreateBitmap(platform::Screen& screen, CBitmap& bitmap, const CSize& size) {
    auto dc = OpenDisplay(screen);
    bitmap.reset();
    bitmap = dc->CreateCompatibleBitmap(size.cx, size.cy);
    KORA_CHECK(screen, bitmap);
}

void ProvideBitmap(platform::Screen& screen, CBitmap& bitmap, const CSize& size) {
    if (!bitmap || bitmap->Width() != size.cx || bitmap->Height() != size.cy)
        CreateBitmap(screen, bitmap, size);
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
        // An update that failed after the move left the old lens on the screen;
        // the background still holds the clean screen under both.
        if (!m_rcShown.IsEmpty() && !(m_rcShown == m_rcLens) && BackgroundHolds(m_rcShown))
            PaintToScreen(m_screen, m_bmpBackground, m_rcShown, TopLeft(InBackground(m_rcShown)));
        if (!m_rcLens.IsEmpty())
            PaintToScreen(m_screen, m_bmpBackground, m_rcLens, TopLeft(InBackground(m_rcLens)));
        m_bmpBackground.reset();
    }
    m_bmpFrame.reset();
    m_rcShown = {};
}

void CMagnifier::Update(const CPoint& point) {
    if (m_size.cx == 0 || m_size.cy == 0)
        return;
    try {
        MoveLens(point);
        DrawLens();
        PaintToScreen(m_screen, m_bmpFrame, m_rcCapture);
        m_rcShown = m_rcLens;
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

// The frame covers the union of both lenses. Only what the old lens did not
// cover comes from the screen, into the background, which then holds the clean
// screen of the whole union; the frame takes from it all but the new lens's
// area, which the lens image covers. Painting the frame removes the old lens
// and shows the new one in one copy.
void CMagnifier::MoveOverlapping(const CRect& lens) {
    const CRect both = platform::UnionRects(lens, m_rcLens);
    PlaceBackground(both);
    // The last frame is on the screen already; its memory is used again.
    CBitmap frame = std::move(m_bmpFrame);
    ProvideBitmap(m_screen, frame, {both.Width(), both.Height()});
    for (const CRect& read : ScreenReads(both, m_rcLens, m_screen.PixelsPerCall()))
        SaveCleanScreen(read, frame, TopLeft(both));
    for (const CRect& piece : SubtractRect(both, lens))
        CopyBitmapRect(m_screen, frame, m_bmpBackground, Offset(piece, -both.left, -both.top),
                       TopLeft(InBackground(piece)));
    m_bmpFrame = std::move(frame);
    m_rcCapture = both;
}

// A read that takes in the old lens, one read of the strips' bounds where calls
// are dear, goes through the frame (at `frameOrigin` on the screen), and only
// its parts outside the old lens reach the background.
void CMagnifier::SaveCleanScreen(const CRect& read, CBitmap& frame, const CPoint& frameOrigin) {
    if (platform::IntersectRects(read, m_rcLens).IsEmpty()) {
        CaptureScreenRect(m_screen, m_bmpBackground, InBackground(read), TopLeft(read));
        return;
    }
    CaptureScreenRect(m_screen, frame, Offset(read, -frameOrigin.x, -frameOrigin.y), TopLeft(read));
    for (const CRect& piece : SubtractRect(read, m_rcLens))
        CopyBitmapRect(m_screen, m_bmpBackground, frame, InBackground(piece),
                       {piece.left - frameOrigin.x, piece.top - frameOrigin.y});
}

void CMagnifier::MoveApart(const CRect& lens) {
    if (m_bmpBackground) {
        PaintToScreen(m_screen, m_bmpBackground, m_rcLens, TopLeft(InBackground(m_rcLens)));
        m_rcLens = m_rcShown = {};  // the screen is clean again
    }
    PlaceBackground(lens);
    CaptureScreenRect(m_screen, m_bmpBackground, InBackground(lens), TopLeft(lens));
    // The lens image covers all of it.
    ProvideBitmap(m_screen, m_bmpFrame, m_size);
    m_rcCapture = lens;
}

bool CMagnifier::BackgroundHolds(const CRect& rect) const {
    if (!m_bmpBackground)
        return false;
    const CRect area{m_ptBackground.x, m_ptBackground.y,
                     m_ptBackground.x + m_bmpBackground->Width(),
                     m_ptBackground.y + m_bmpBackground->Height()};
    return platform::IntersectRects(rect, area) == rect;
}

void CMagnifier::PlaceBackground(const CRect& rect) {
    if (BackgroundHolds(rect))
        return;
    // A negative size makes no bitmap, and doubling the most negative one overflows.
    KORA_CHECK(m_screen, m_size.cx > 0 && m_size.cy > 0);
    // Twice the lens holds the union of two overlapping lenses, centred.
    const CSize size{2 * m_size.cx, 2 * m_size.cy};
    const CPoint origin{rect.left - (size.cx - rect.Width()) / 2,
                        rect.top - (size.cy - rect.Height()) / 2};
    CBitmap placed;
    CreateBitmap(m_screen, placed, size);
    if (m_bmpBackground && !m_rcLens.IsEmpty())
        CopyBitmapRect(m_screen, placed, m_bmpBackground, Offset(m_rcLens, -origin.x, -origin.y),
                       TopLeft(InBackground(m_rcLens)));
    m_bmpBackground = std::move(placed);
    m_ptBackground = origin;
}

CRect CMagnifier::InBackground(const CRect& rect) const {
    return Offset(rect, -m_ptBackground.x, -m_ptBackground.y);
}

void CMagnifier::DrawLens() {
    const LONG x = m_rcLens.left - m_rcCapture.left;
    const LONG y = m_rcLens.top - m_rcCapture.top;
    const LONG right = x + m_size.cx;
    const LONG bottom = y + m_size.cy;
    ZoomInto();
    auto dc = OpenDisplay(m_screen);
    KORA_CHECK(m_screen, dc->DrawLine(*m_bmpFrame, x, y, x, bottom));
    KORA_CHECK(m_screen, dc->DrawLine(*m_bmpFrame, x, y, right, y));
    KORA_CHECK(m_screen, dc->DrawLine(*m_bmpFrame, right - 1, y, right - 1, bottom));
    KORA_CHECK(m_screen, dc->DrawLine(*m_bmpFrame, x, bottom - 1, right - 1, bottom - 1));
}

// The source is the central 1/zoom of the lens; it is read from the background,
// which holds the same clean screen as the frame before the lens is drawn.
void CMagnifier::ZoomInto() {
    KORA_CHECK(m_screen, m_bmpFrame && m_bmpBackground);
    auto dc = OpenDisplay(m_screen);
    const LONG width = m_size.cx;
    const LONG height = m_size.cy;
    const LONG srcWidth = width / m_nZoom;
    const LONG srcHeight = height / m_nZoom;
    const CRect source = InBackground(m_rcLens);
    const LONG srcX = source.left + (width - srcWidth) / 2;
    const LONG srcY = source.top + (height - srcHeight) / 2;
    KORA_CHECK(m_screen, dc->StretchBlt(*m_bmpFrame, m_rcLens.left - m_rcCapture.left,
                                        m_rcLens.top - m_rcCapture.top, width, height,
                                        *m_bmpBackground, srcX, srcY, srcWidth, srcHeight));
}
