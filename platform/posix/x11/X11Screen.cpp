/*
 * Captures the root window into bitmaps and paints bitmaps back onto it, through shared memory
 * where the server allows it and over the connection otherwise. CreateX11Screen opens the display
 * and installs the error handler; the screen then hands out light contexts whose BitBlt picks the
 * direction by which bitmap is null. Bitmaps keep a reference to the screen and return their
 * segments to its pool on destruction, so they must go before the screen, which frees the pool and
 * closes the display. X errors pass through one process-wide variable, reset before a request and
 * read after a round trip.
 */
#include "platform/posix/x11/X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/PixelOps.h"

namespace platform {

namespace {

// X reports failures asynchronously; the handler keeps the code instead of
// ending the process, and the calls that need it look after a round trip.
int g_lastXError = 0;

// Xlib ignores the return value. A later error overwrites an earlier one, so a caller must zero
// the variable before its own request to tell its failure from an old one.
int RecordXError(Display*, XErrorEvent* event) {
    g_lastXError = event->error_code;
    return 0;
}

// LastError reports either one of these codes or a raw X error code, depending on where the call
// failed.
constexpr std::uint32_t kErrorNoMemory = 8;
constexpr std::uint32_t kErrorInvalidParameter = 87;
// Four bytes a pixel: 536870911 pixels make a row of 2147483644 bytes, the last multiple of four
// an int can hold.
constexpr std::int32_t kMaxImageWidth = 0x7FFFFFFF / 4;
// Free shared-memory segments kept for the next bitmaps.
constexpr std::size_t kPoolSegments = 8;

// A shared image keeps a pointer to `info`, so a segment must stay at one address while in use;
// that is why it is passed around by pointer. `bytes` is the allocated size, which can exceed what
// the current bitmap needs when the segment came from the pool.
struct Segment {
    XShmSegmentInfo info{};
    std::size_t bytes = 0;
};

class X11ScreenImpl;

// Owns its XImage and exactly one pixel store: a segment when shared, a heap block otherwise. The
// other pointer is null, and Shared() tells which drawing calls may be used on the image.
class X11Bitmap : public ScreenBitmap {
public:
    X11Bitmap(X11ScreenImpl& owner, std::int32_t width, std::int32_t height, XImage* image,
              Segment* segment, std::uint32_t* heap)
        : m_owner(owner),
          m_width(width),
          m_height(height),
          m_image(image),
          m_segment(segment),
          m_heap(heap) {}
    ~X11Bitmap() override;

    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }
    std::uint32_t* Pixels() override { return reinterpret_cast<std::uint32_t*>(m_image->data); }

    XImage* Image() const { return m_image; }
    bool Shared() const { return m_segment != nullptr; }

private:
    X11ScreenImpl& m_owner;
    std::int32_t m_width;
    std::int32_t m_height;
    XImage* m_image;
    Segment* m_segment;
    std::uint32_t* m_heap;
};

class X11ScreenImpl : public Screen {
public:
    X11ScreenImpl(Display* display) : m_display(display) {
        const int screen = DefaultScreen(display);
        m_root = RootWindow(display, screen);
        m_visual = DefaultVisual(display, screen);
        m_depth = DefaultDepth(display, screen);
        m_width = DisplayWidth(display, screen);
        m_height = DisplayHeight(display, screen);
        XGCValues values{};
        // Paint over the windows on the root as well.
        values.subwindow_mode = IncludeInferiors;
        values.graphics_exposures = False;
        m_gc = XCreateGC(display, m_root, GCSubwindowMode | GCGraphicsExposures, &values);
        // The variable turns shared memory off by being set at all, even to an empty value. The
        // flag can later drop to false in NewSegment but is not raised again.
        m_shared = XShmQueryExtension(display) && !std::getenv("KORVANTEL_NO_XSHM");
    }

    // The pool must be emptied while the display is still open, since detaching a segment is a
    // request to the server.
    ~X11ScreenImpl() override {
        for (Segment* segment : m_pool)
            ReleaseSegment(segment);
        XFreeGC(m_display, m_gc);
        XCloseDisplay(m_display);
    }

    // Pixels() hands out raw 32-bit words, so the server's format has to match them without
    // conversion: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7. A 1x1 image without
    // pixel data is enough to learn the format.
    bool Usable() const {
        XImage* probe = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap,
                                     0, nullptr, 1, 1, 32, 0);
        if (!probe)
            return false;
        const bool usable = probe->bits_per_pixel == 32 && probe->byte_order == LSBFirst &&
                            probe->red_mask == 0xFF0000 && probe->green_mask == 0xFF00 &&
                            probe->blue_mask == 0xFF;
        XDestroyImage(probe);
        return usable;
    }

    std::unique_ptr<DisplayContext> CreateDisplayContext() override;
    std::uint32_t LastError() const override { return m_lastError; }
    std::int32_t Width() const override { return m_width; }
    std::int32_t Height() const override { return m_height; }
    // Kept here: a context lasts one call, a lens's stretch comes again and again.
    RowScaler& RowScalerForStretch() { return m_rowScaler; }

    // Tries a shared segment first and falls back to the heap when none can be had or the image
    // cannot be made. The pixels are not cleared: a pooled segment still holds what its last user
    // left. On failure it returns null and sets the last error.
    std::unique_ptr<ScreenBitmap> CreateBitmap(std::int32_t width, std::int32_t height) {
        // An image row's length in bytes must fit Xlib's int.
        if (width <= 0 || height <= 0 || width > kMaxImageWidth)
            return Fail(kErrorInvalidParameter), nullptr;
        // Widened before multiplying, so the product is not limited to 32 bits: 1920 x 1080 gives
        // 8294400 bytes.
        const std::size_t bytes = static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height) * sizeof(std::uint32_t);
        if (m_shared) {
            if (Segment* segment = TakeSegment(bytes)) {
                XImage* image =
                    XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap,
                                    segment->info.shmaddr, &segment->info,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
                if (image)
                    return std::make_unique<X11Bitmap>(*this, width, height, image, segment,
                                                       nullptr);
                GiveBackSegment(segment);
            }
        }
        std::uint32_t* heap = nullptr;
        try {
            heap = new std::uint32_t[bytes / sizeof(std::uint32_t)];
        } catch (const std::bad_alloc&) {  // also a length past what can exist
            return Fail(kErrorNoMemory), nullptr;
        }
        // Zero for the row length lets Xlib derive it from the width; with 32-bit pixels padded to
        // 32 bits the rows have no gaps.
        XImage* image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap,
                                     0, reinterpret_cast<char*>(heap), static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 32, 0);
        if (!image) {
            delete[] heap;
            return Fail(kErrorNoMemory), nullptr;
        }
        return std::make_unique<X11Bitmap>(*this, width, height, image, nullptr, heap);
    }

    // Called from the bitmap's destructor. The image goes before its segment is given back,
    // because it points into that segment, and a full pool may free it at once.
    void DestroyBitmap(XImage* image, Segment* segment, std::uint32_t* heap) {
        image->data = nullptr;  // the pixels belong to the segment or the heap block
        XDestroyImage(image);
        delete[] heap;
        if (segment)
            GiveBackSegment(segment);
    }

    // Takes the cheapest path the request allows: straight into the bitmap for whole rows, through
    // a scratch image for other blocks, and XGetSubImage for anything clipped or unshared.
    bool ReadScreen(X11Bitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::int32_t srcX, std::int32_t srcY) {
        const ScreenRect wanted{srcX, srcY, srcX + width, srcY + height};
        const ScreenRect visible = IntersectRects(wanted, {0, 0, m_width, m_height});
        g_lastXError = 0;
        // The shared-memory request fails as a whole if the rectangle leaves the root window, so
        // both fast paths require that nothing is clipped on the screen or in the bitmap.
        const bool within = x >= 0 && y >= 0 && x + width <= dst.Width() &&
                            y + height <= dst.Height() && visible == wanted;
        if (within && dst.Shared() && x == 0 && width == dst.Width())
            return ReadRowsShared(dst, y, height, srcX, srcY);
        if (within && m_shared)
            return ReadThroughScratch(dst, x, y, width, height, srcX, srcY);
        // Off-screen parts read as black; the rest comes over the wire.
        CopyPixels(ViewOf(dst), x, y, width, height, {nullptr, 0, 0}, 0, 0);
        if (visible.IsEmpty())
            return true;
        // Where the visible part lands in the bitmap, kept inside the bitmap.
        const ScreenRect target{x + visible.left - srcX, y + visible.top - srcY,
                                x + visible.right - srcX, y + visible.bottom - srcY};
        const ScreenRect inside = IntersectRects(target, {0, 0, dst.Width(), dst.Height()});
        if (inside.IsEmpty())
            return true;
        // The source start moves by as much as the bitmap's edge cut off: with x -20 and srcX 0,
        // target.left is -20 and inside.left 0, so reading starts at screen column 20.
        if (!XGetSubImage(m_display, m_root, visible.left + (inside.left - target.left),
                          visible.top + (inside.top - target.top),
                          static_cast<unsigned>(inside.Width()),
                          static_cast<unsigned>(inside.Height()), AllPlanes, ZPixmap, dst.Image(),
                          inside.left, inside.top))
            return Fail(XErrorOr(kErrorInvalidParameter));
        return true;
    }

    // Whole rows of a shared image lie one after the other: the server writes
    // them in place.
    bool ReadRowsShared(X11Bitmap& dst, std::int32_t y, std::int32_t height, std::int32_t srcX,
                        std::int32_t srcY) {
        // A shallow copy that narrows the image to the wanted rows; it is not destroyed, as it
        // owns nothing. Xlib sends the distance of `data` from the segment's start as the offset:
        // for y 10 in a bitmap 200 wide, 8000 bytes. The width comes from the image, hence the
        // caller's check for full rows.
        XImage rows = *dst.Image();
        rows.data += static_cast<std::ptrdiff_t>(y) * rows.bytes_per_line;
        rows.height = height;
        if (!XShmGetImage(m_display, m_root, &rows, srcX, srcY, AllPlanes))
            return Fail(XErrorOr(kErrorInvalidParameter));
        return true;
    }

    // Any other block through a shared image of its own size, then into place.
    bool ReadThroughScratch(X11Bitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, std::int32_t srcX, std::int32_t srcY) {
        // The scratch bitmap returns its segment to the pool when it leaves scope, so repeated
        // captures of one size reuse it.
        auto scratch = CreateBitmap(width, height);
        if (!scratch)
            return false;
        auto& block = static_cast<X11Bitmap&>(*scratch);
        // CreateBitmap may have fallen back to the heap even though shared memory was on when the
        // caller looked.
        if (block.Shared()) {
            if (!XShmGetImage(m_display, m_root, block.Image(), srcX, srcY, AllPlanes))
                return Fail(XErrorOr(kErrorInvalidParameter));
        } else if (!XGetSubImage(m_display, m_root, srcX, srcY, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap, block.Image(),
                                 0, 0)) {
            return Fail(XErrorOr(kErrorInvalidParameter));
        }
        CopyPixels(ViewOf(dst), x, y, width, height, ViewOf(block), 0, 0);
        return true;
    }

    bool PaintScreen(const X11Bitmap& src, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, std::int32_t srcX, std::int32_t srcY) {
        // Clip to the screen and to the bitmap.
        ScreenRect target =
            IntersectRects({x, y, x + width, y + height}, {0, 0, m_width, m_height});
        // Column 0 of the bitmap would land at x - srcX: for x 100 and srcX 30 that is 70, so
        // nothing left of 70 can be painted from it.
        target = IntersectRects(
            target, {x - srcX, y - srcY, x - srcX + src.Width(), y - srcY + src.Height()});
        if (target.IsEmpty())
            return true;
        // What clipping took off the left and top is skipped in the source too: x -5 with srcX 0
        // starts at bitmap column 5.
        const int fromX = srcX + (target.left - x);
        const int fromY = srcY + (target.top - y);
        g_lastXError = 0;
        if (src.Shared())
            XShmPutImage(m_display, m_root, m_gc, src.Image(), fromX, fromY, target.left,
                         target.top, static_cast<unsigned>(target.Width()),
                         static_cast<unsigned>(target.Height()), False);
        else
            XPutImage(m_display, m_root, m_gc, src.Image(), fromX, fromY, target.left, target.top,
                      static_cast<unsigned>(target.Width()),
                      static_cast<unsigned>(target.Height()));
        // The server reads shared pixels late; wait so the bitmap may change or go.
        XSync(m_display, False);
        if (g_lastXError)
            return Fail(static_cast<std::uint32_t>(g_lastXError));
        return true;
    }

    // Returns false so that a caller can record the code and leave in one statement. Successful
    // calls do not clear the code.
    bool Fail(std::uint32_t code) {
        m_lastError = code;
        return false;
    }

private:
    static std::uint32_t XErrorOr(std::uint32_t fallback) {
        return g_lastXError ? static_cast<std::uint32_t>(g_lastXError) : fallback;
    }

    // Best fit: the smallest free segment that is large enough, so large ones stay free for large
    // bitmaps. With 4 MB and 8 MB free, a request for 3 MB takes the first. The caller owns the
    // result until it gives it back; null means use the heap.
    Segment* TakeSegment(std::size_t bytes) {
        auto best = m_pool.end();
        for (auto it = m_pool.begin(); it != m_pool.end(); ++it)
            if ((*it)->bytes >= bytes && (best == m_pool.end() || (*it)->bytes < (*best)->bytes))
                best = it;
        if (best != m_pool.end()) {
            Segment* segment = *best;
            m_pool.erase(best);
            return segment;
        }
        return NewSegment(bytes);
    }

    // A failed shmget returns null but leaves sharing on, so the next bitmap tries again. A failed
    // attach, on our side or the server's, turns it off for good.
    Segment* NewSegment(std::size_t bytes) {
        auto segment = std::make_unique<Segment>();
        segment->bytes = bytes;
        segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment->info.shmid < 0)
            return nullptr;
        segment->info.shmaddr = static_cast<char*>(shmat(segment->info.shmid, nullptr, 0));
        segment->info.readOnly = False;
        bool attached = false;
        if (segment->info.shmaddr != reinterpret_cast<char*>(-1)) {
            g_lastXError = 0;
            attached = XShmAttach(m_display, &segment->info);
            // XShmAttach only queues the request; the round trip brings back the server's refusal,
            // if any, and makes sure it has attached before the segment is marked for removal.
            XSync(m_display, False);
            attached = attached && g_lastXError == 0;
        }
        // Marked for removal now, so it goes with the last detach even if we crash.
        shmctl(segment->info.shmid, IPC_RMID, nullptr);
        if (!attached) {
            if (segment->info.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(segment->info.shmaddr);
            m_shared = false;  // the server cannot reach our memory: stop trying
            return nullptr;
        }
        return segment.release();
    }

    // Keeps at most kPoolSegments free segments. The ninth pushes out the largest, which may be
    // the one just returned, so the pool holds on to the least memory.
    void GiveBackSegment(Segment* segment) {
        m_pool.push_back(segment);
        if (m_pool.size() > kPoolSegments) {
            auto largest = std::max_element(m_pool.begin(), m_pool.end(),
                                            [](auto* a, auto* b) { return a->bytes < b->bytes; });
            ReleaseSegment(*largest);
            m_pool.erase(largest);
        }
    }

    // The server has to let go before our own detach and the delete; once both sides are detached,
    // the segment marked for removal disappears.
    void ReleaseSegment(Segment* segment) {
        XShmDetach(m_display, &segment->info);
        XSync(m_display, False);
        shmdt(segment->info.shmaddr);
        delete segment;
    }

    Display* m_display;
    Window m_root = 0;
    Visual* m_visual = nullptr;
    int m_depth = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    GC m_gc = nullptr;
    bool m_shared = false;
    std::vector<Segment*> m_pool;
    std::uint32_t m_lastError = 0;
    RowScaler m_rowScaler;
};

X11Bitmap::~X11Bitmap() {
    m_owner.DestroyBitmap(m_image, m_segment, m_heap);
}

// Holds no state besides the screen reference, so making one for each call is cheap, but it must
// not outlive the screen.
class X11Context : public DisplayContext {
public:
    explicit X11Context(X11ScreenImpl& screen) : m_screen(screen) {}

    std::unique_ptr<ScreenBitmap> CreateCompatibleBitmap(std::int32_t width,
                                                         std::int32_t height) override {
        return m_screen.CreateBitmap(width, height);
    }

    // A null bitmap stands for the screen: two bitmaps copy in memory, a null source captures, a
    // null destination paints. An empty size succeeds without touching anything. The casts rely on
    // the bitmaps having come from this backend's CreateCompatibleBitmap.
    bool BitBlt(ScreenBitmap* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, const ScreenBitmap* src, std::int32_t srcX,
                std::int32_t srcY) override {
        if (width <= 0 || height <= 0)
            return true;
        if (dst && src) {
            CopyPixels(ViewOf(*dst), x, y, width, height, ViewOf(*src), srcX, srcY);
            return true;
        }
        if (dst)
            return m_screen.ReadScreen(static_cast<X11Bitmap&>(*dst), x, y, width, height, srcX,
                                       srcY);
        if (src)
            return m_screen.PaintScreen(static_cast<const X11Bitmap&>(*src), x, y, width, height,
                                        srcX, srcY);
        return m_screen.Fail(kErrorInvalidParameter);  // screen to screen is not needed
    }

    bool StretchBlt(ScreenBitmap& dst, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, const ScreenBitmap& src, std::int32_t srcX,
                    std::int32_t srcY, std::int32_t srcWidth, std::int32_t srcHeight) override {
        StretchPixels(ViewOf(dst), x, y, width, height, ViewOf(src), srcX, srcY, srcWidth,
                      srcHeight, m_screen.RowScalerForStretch());
        return true;
    }

    bool DrawLine(ScreenBitmap& dst, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1) override {
        DrawLinePixels(ViewOf(dst), x0, y0, x1, y1, kBlackPixel);
        return true;
    }

private:
    X11ScreenImpl& m_screen;
};

std::unique_ptr<DisplayContext> X11ScreenImpl::CreateDisplayContext() {
    return std::make_unique<X11Context>(*this);
}

}  // namespace

std::unique_ptr<Screen> CreateX11Screen(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    // The handler applies to the whole process, not just this display. It has to be in place
    // before the screen's constructor sends its first requests.
    XSetErrorHandler(RecordXError);
    auto screen = std::make_unique<X11ScreenImpl>(display);
    // Leaving here destroys the screen, which also closes the display.
    if (!screen->Usable())
        return nullptr;
    return screen;
}

}  // namespace platform
