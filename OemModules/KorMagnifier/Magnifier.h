// The lens engine: paints an enlarged copy of the screen round a point straight
// onto the screen and puts the screen back when the lens moves on or goes away.
#pragma once

#include <functional>
#include <memory>

#include "Lib/KorTypes.h"
#include "OemModules/KorMagnifier/KoraException.h"
#include "platform/Screen.h"

using CBitmap = std::unique_ptr<platform::ScreenBitmap>;
using CPoint = platform::ScreenPoint;
using CRect = platform::ScreenRect;

struct CSize {
    LONG cx = 0;
    LONG cy = 0;
};

// Each primitive works through its own display context and throws KoraException
// when a platform call fails or a bitmap it needs is missing.
// Copies the screen area starting at `screenPoint` into the rectangle of an existing bitmap.
void CaptureScreenRect(platform::Screen& screen, CBitmap& dst, const CRect& dstRect,
                       const CPoint& screenPoint);
void CopyBitmapRect(platform::Screen& screen, CBitmap& dst, const CBitmap& src,
                    const CRect& dstRect, const CPoint& srcPoint);
// Copies the bitmap, from `srcPoint`, onto the screen at the rectangle.
void PaintToScreen(platform::Screen& screen, const CBitmap& bitmap, const CRect& rect,
                   const CPoint& srcPoint = {});
// Replaces the bitmap by a new one of the size, its contents undefined.
void CreateBitmap(platform::Screen& screen, CBitmap& bitmap, const CSize& size);
// Keeps the bitmap if it has the size (contents as they are), else creates one.
void ProvideBitmap(platform::Screen& screen, CBitmap& bitmap, const CSize& size);

class CMagnifier {
public:
    // `postQuit` posts the quit message with a code, ending the window's loop.
    CMagnifier(platform::Screen& screen, std::function<void(int)> postQuit);
    ~CMagnifier();
    CMagnifier(const CMagnifier&) = delete;
    CMagnifier& operator=(const CMagnifier&) = delete;

    // Restores the screen under the lens and takes the new size and zoom
    // (0 x 0 leaves the engine idle), a size bounded by the screen's. Failures
    // post quit code 2.
    void Reset(LONG width, LONG height, WORD zoom);
    // Moves the lens to be centred on the point and paints it. Failures, a
    // bitmap that cannot be allocated among them, post quit code 1.
    void Update(const CPoint& point);

    void MoveLens(const CPoint& point);
    // Composes the lens image, with its black frame, into the frame bitmap.
    void DrawLens();
    // Stretches the clean screen round the lens centre into the frame bitmap at the lens.
    void ZoomInto();

    WORD Zoom() const { return m_nZoom; }
    CSize Size() const { return m_size; }
    const CRect& LensRect() const { return m_rcLens; }
    const CRect& CaptureRect() const { return m_rcCapture; }

private:
    void ResetBitmaps();
    void MoveOverlapping(const CRect& lens);
    void MoveApart(const CRect& lens);
    // Puts the clean screen of `read`, outside the old lens, into the background.
    void SaveCleanScreen(const CRect& read, CBitmap& frame, const CPoint& frameOrigin);
    bool BackgroundHolds(const CRect& rect) const;
    // Makes the background hold `rect`, keeping the clean screen under the lens.
    void PlaceBackground(const CRect& rect);
    // Where a screen rectangle lies in the background bitmap.
    CRect InBackground(const CRect& rect) const;

    platform::Screen& m_screen;
    std::function<void(int)> m_postQuit;
    WORD m_nZoom = 1;
    CSize m_size;
    CRect m_rcLens;
    CRect m_rcCapture;
    // Where the screen shows a lens now: m_rcLens once its update has been painted.
    CRect m_rcShown;
    // The clean screen under m_rcLens, held at the lens's place in a bitmap twice
    // the lens's size whose origin lies at m_ptBackground on the screen. A move
    // then only adds the strips it uncovers; nothing is shifted until the lens
    // leaves the bitmap's area.
    CBitmap m_bmpBackground;
    CPoint m_ptBackground;
    CBitmap m_bmpFrame;
};
