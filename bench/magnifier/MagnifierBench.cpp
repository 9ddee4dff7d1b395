// Cost of one lens update on an X server at 1920 x 1080 against the floor of
// copying the lens area off and onto the screen, one line per case on standard
// output ("update/floor WxH zoom Z: R"); the times, and xzoom's per frame for
// the same output area, on standard error. Every time lasts until the server
// has drawn the result. The Wayland lens update follows over the same sizes
// ("wayland update/floor ..."): the engine on the in-memory picture of the
// desktop and the copy of what changed into the surface's buffer, against the
// same floor through that screen plus the copy of the lens area; the
// compositor's composition of the buffer, the same for both, is not in it.
// "--smoke" runs a few updates only.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "OemModules/KorMagnifier/Magnifier.h"
#include "platform/posix/wayland/PictureScreen.h"
#include "platform/posix/x11/X11Screen.h"
#include "tests/support/LensModel.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Config {
    int width;
    int height;
    int zoom;
};

struct Figures {
    double median = 0;
    double p90 = 0;
    std::size_t samples = 0;
};

Figures Summarise(std::vector<double> micros) {
    Figures f;
    f.samples = micros.size();
    if (micros.empty())
        return f;
    std::sort(micros.begin(), micros.end());
    f.median = micros[micros.size() / 2] / 1000.0;
    f.p90 = micros[micros.size() * 9 / 10] / 1000.0;
    return f;
}

// The root shows a pattern, so captures and paints move real pixels.
void PaintPattern(Display* display) {
    const Window root = DefaultRootWindow(display);
    XImage* image = XGetImage(display, root, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            XPutPixel(image, x, y, testsupport::PatternPixel(x, y));
    GC gc = XCreateGC(display, root, 0, nullptr);
    XPutImage(display, root, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    XFreeGC(display, gc);
    XDestroyImage(image);
    XSync(display, False);
}

struct Pair {
    Figures update;
    Figures floor;
};

// The part of an update no implementation of the lens can avoid: one capture
// and one paint of the area the lens covers, through the same screen.
class Floor {
public:
    Floor(platform::Screen& screen, const Config& config)
        : m_dc(screen.CreateDisplayContext()),
          m_bitmap(m_dc->CreateCompatibleBitmap(config.width, config.height)),
          m_config(config) {}

    void Run(int round) {
        const int x = kWidth / 2 - m_config.width / 2 + round % 7;
        const int y = kHeight / 2 - m_config.height / 2;
        m_dc->BitBlt(m_bitmap.get(), 0, 0, m_config.width, m_config.height, nullptr, x, y);
        m_dc->BitBlt(nullptr, x, y, m_config.width, m_config.height, m_bitmap.get(), 0, 0);
    }

private:
    std::unique_ptr<platform::DisplayContext> m_dc;
    std::unique_ptr<platform::ScreenBitmap> m_bitmap;
    Config m_config;
};

// The pointer moves a few pixels per event round the screen's centre, so every
// update takes the overlapping path, as it does under a moving hand. Each
// update is followed by one round of the floor, so both see the same machine.
// `present` runs after each update and each floor round: what a backend does to
// show the result beyond painting the screen.
Pair TimeUpdatesAndFloor(
    platform::Screen& screen, const Config& config, int updates, int& quits,
    const std::function<void()>& present = [] {}) {
    CMagnifier magnifier(screen, [&quits](int) { ++quits; });
    Floor floor(screen, config);
    magnifier.Reset(config.width, config.height, static_cast<WORD>(config.zoom));
    std::vector<double> ours, floors;
    for (int i = 0; i < updates + 10; ++i) {
        const int step = i % 40;
        const CPoint point{kWidth / 2 + (step < 20 ? step : 40 - step) * 3,
                           kHeight / 2 + (step < 20 ? step : 40 - step)};
        const auto start = std::chrono::steady_clock::now();
        magnifier.Update(point);
        present();
        const auto middle = std::chrono::steady_clock::now();
        floor.Run(i);
        present();
        const auto end = std::chrono::steady_clock::now();
        if (i >= 10) {  // the first ones fill the bitmap pool
            ours.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
            floors.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        }
    }
    magnifier.Reset(0, 0, 1);
    return {Summarise(ours), Summarise(floors)};
}

// xzoom with the frame timer preloaded, magnifying the same output area.
Figures TimeXzoom(const std::string& display, const std::string& timer, const Config& config,
                  int frames) {
    testsupport::TempDir temp;
    const std::string times = temp.File("xzoom-times");
    const std::string source = std::to_string(config.width / config.zoom) + "x" +
                               std::to_string(config.height / config.zoom) + "+1000+600";
    std::vector<std::string> args = {
        "xzoom", "-display", display, "-source", source, "-mag", std::to_string(config.zoom)};
    std::vector<std::string> env = {"LD_PRELOAD=" + timer, "KORVANTEL_XZOOM_TIMES=" + times,
                                    "KORVANTEL_XZOOM_FRAMES=" + std::to_string(frames)};
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xzoom", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return {};
    // The timer ends xzoom after its frames; a stuck run is stopped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    std::vector<double> micros;
    std::ifstream in(times);
    for (double t = 0; in >> t;)
        micros.push_back(t);
    return Summarise(micros);
}

// The Wayland window's part of showing a change: the damaged rows copied from
// the picture into the surface's shared-memory buffer.
class PictureBuffer {
public:
    explicit PictureBuffer(platform::PictureScreen& screen)
        : m_screen(screen),
          m_buffer(static_cast<std::size_t>(screen.Width()) *
                   static_cast<std::size_t>(screen.Height())) {}

    void Present() {
        const platform::ScreenRect r = m_screen.TakeDamage();
        const auto stride = static_cast<std::size_t>(m_screen.Width());
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            const std::size_t start =
                static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left);
            std::memcpy(m_buffer.data() + start, m_screen.Pixels() + start,
                        static_cast<std::size_t>(r.Width()) * sizeof(std::uint32_t));
        }
    }

private:
    platform::PictureScreen& m_screen;
    std::vector<std::uint32_t> m_buffer;
};

void TimeWayland(const Config& config, int updates, int& quits) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
                testsupport::PatternPixel(x, y);
    platform::PictureScreen screen(kWidth, kHeight, std::move(pixels));
    PictureBuffer buffer(screen);
    const Pair pair =
        TimeUpdatesAndFloor(screen, config, updates, quits, [&buffer] { buffer.Present(); });
    std::printf("wayland update/floor %dx%d zoom %d: %.2f\n", config.width, config.height,
                config.zoom, pair.update.median / pair.floor.median);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "  wayland update median %.3f p90 %.3f (n=%zu); floor (capture+paint of the "
                 "lens area, and its copy into the buffer) median %.3f p90 %.3f\n",
                 pair.update.median, pair.update.p90, pair.update.samples, pair.floor.median,
                 pair.floor.p90);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int updates = smoke ? 20 : 1000;
    const std::string timer = XZOOM_FRAME_TIMER;

    testsupport::XvfbServer server(kWidth, kHeight);
    Display* display = XOpenDisplay(server.Display().c_str());
    if (!display) {
        std::fprintf(stderr, "magnifier_bench: Xvfb did not start\n");
        return 1;
    }
    PaintPattern(display);
    auto screen = platform::CreateX11Screen(server.Display().c_str());
    if (!screen) {
        std::fprintf(stderr, "magnifier_bench: no usable X11 screen\n");
        return 1;
    }

    int quits = 0;
    const Config configs[] = {{800, 600, 4}, {200, 100, 2}};
    std::fprintf(stderr, "Xvfb %dx%d, times until the server has drawn the result (ms)\n", kWidth,
                 kHeight);
    for (const Config& config : configs) {
        const Pair pair = TimeUpdatesAndFloor(*screen, config, updates, quits);
        const Figures xzoom = TimeXzoom(server.Display(), timer, config, smoke ? 10 : 500);
        std::printf("update/floor %dx%d zoom %d: %.2f\n", config.width, config.height, config.zoom,
                    pair.update.median / pair.floor.median);
        std::fflush(stdout);
        std::fprintf(stderr,
                     "  update median %.3f p90 %.3f (n=%zu); floor (capture+paint of the lens "
                     "area) median %.3f p90 %.3f; xzoom frame median %.3f p90 %.3f (n=%zu)\n",
                     pair.update.median, pair.update.p90, pair.update.samples, pair.floor.median,
                     pair.floor.p90, xzoom.median, xzoom.p90, xzoom.samples);
    }
    XCloseDisplay(display);
    std::fprintf(stderr, "Wayland picture %dx%d, in-process times (ms)\n", kWidth, kHeight);
    for (const Config& config : configs)
        TimeWayland(config, updates, quits);
    if (quits != 0) {
        std::fprintf(stderr, "magnifier_bench: the engine failed %d times\n", quits);
        return 1;
    }
    return 0;
}
