// The lens engine: paints an enlarged copy of the screen round a point straight
// onto the screen and puts the screen back when the lens moves on or goes away.
#pragma once

#include <functional>
#include <memory>

#include "KoraException.h"
#include "Lib/KorTypes.h"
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
void CaptureScreen(platform::Screen& screen, const CRect& rect, CBitmap& bitmap);
void CopyBitmapRect(platform::Screen& screen, CBitmap& dst, const CBitmap& src,
                    const CRect& dstRect, const CPoint& srcPoint);
void PaintToScreen(platform::Screen& screen, const CBitmap& bitmap, const CRect& rect);
void CopyBitmap(platform::Screen& screen, CBitmap& dst, const CBitmap& src, const CSize& size);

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
    void DrawLens();
    void ZoomInto(CBitmap& lens);

    WORD Zoom() const { return m_nZoom; }
    CSize Size() const { return m_size; }
    const CRect& LensRect() const { return m_rcLens; }
    const CRect& CaptureRect() const { return m_rcCapture; }

private:
    void ResetBitmaps();
    void MoveOverlapping(const CRect& lens);
    void MoveApart(const CRect& lens);

    platform::Screen& m_screen;
    std::function<void(int)> m_postQuit;
    WORD m_nZoom = 1;
    CSize m_size;
    CRect m_rcLens;
    CRect m_rcCapture;
    CBitmap m_bmpBackground;
    CBitmap m_bmpFrame;
};
