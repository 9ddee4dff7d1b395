// Preloaded into xzoom by the magnifier benchmark: times each of its frames
// (capture, scaling, paint, until the server has drawn it) and takes away its
// pause between frames. After KORVANTEL_XZOOM_FRAMES frames it writes the
// times, in microseconds one a line, to KORVANTEL_XZOOM_TIMES and ends xzoom.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point g_frameStart;
bool g_inFrame = false;
std::vector<long long> g_times;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void RecordFrame(Display* display) {
    Next<int (*)(Display*, Bool)>("XSync")(display, False);
    if (!g_inFrame)
        return;
    g_inFrame = false;
    g_times.push_back(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_frameStart).count());
    const char* wanted = std::getenv("KORVANTEL_XZOOM_FRAMES");
    if (g_times.size() < static_cast<std::size_t>(wanted ? std::atoi(wanted) : 100))
        return;
    if (const char* path = std::getenv("KORVANTEL_XZOOM_TIMES")) {
        if (FILE* out = std::fopen(path, "w")) {
            for (long long t : g_times)
                std::fprintf(out, "%lld\n", t);
            std::fclose(out);
        }
    }
    _exit(0);
}

}  // namespace

extern "C" {

Bool XShmGetImage(Display* display, Drawable d, XImage* image, int x, int y, unsigned long planes) {
    g_frameStart = Clock::now();
    g_inFrame = true;
    return Next<Bool (*)(Display*, Drawable, XImage*, int, int, unsigned long)>("XShmGetImage")(
        display, d, image, x, y, planes);
}

Bool XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int srcX, int srcY, int dstX,
                  int dstY, unsigned width, unsigned height, Bool sendEvent) {
    const Bool result = Next<Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                                      unsigned, Bool)>("XShmPutImage")(
        display, d, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
    RecordFrame(display);
    return result;
}

// No pause between frames: the same as choosing xzoom's shortest delay.
int usleep(useconds_t) {
    return 0;
}
}
