// The only file of the magnifier that speaks Wayland: an overlay over the
// output (a layer-shell surface, else a fullscreen toplevel) showing the
// desktop's picture, the pointer and keyboard as the dialog's messages, timers.
#include "OemModules/KorMagnifier/WaylandMagnifierWindow.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "OemModules/KorMagnifier/WindowTimers.h"
#include "platform/posix/TerminationPipe.h"
#include "platform/posix/wayland/LayerShell.h"
#include "platform/posix/wayland/PictureScreen.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Every pixel is one 32-bit XRGB word, so rows have no padding and a buffer's stride is simply the
// width times four.
constexpr std::uint32_t kBytesPerPixel = 4;
// One wheel notch in the compositor's continuous axis units.
constexpr double kAxisPerNotch = 10.0;
// A keyboard taken away (the last one unplugged) also takes the focus: the
// seat says so just after. Only a focus that goes elsewhere ends the lens.
constexpr auto kLeaveGrace = std::chrono::milliseconds(150);

// The release function is part of the type, so the deleter holds no state of its own. This lets
// the C handles of libwayland and xkbcommon live in a unique_ptr without a function pointer beside
// each one.
template <typename T, void (*Destroy)(T*)>
struct Deleter {
    void operator()(T* object) const {
        if (object)
            Destroy(object);
    }
};
template <typename T, void (*Destroy)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Destroy>>;

// Two buffers over one shared-memory pool, so one can be written while the
// compositor still reads the other. Each remembers what it lacks of the picture.
class SharedBuffers {
public:
    // The compositor may read the pixels from the commit until its release event, and busy covers
    // that span. stale is the bounding rectangle of what the picture has changed since this buffer
    // was last written.
    struct Buffer {
        wl_buffer* buffer = nullptr;
        std::uint32_t* pixels = nullptr;
        bool busy = false;
        platform::ScreenRect stale;
    };

    ~SharedBuffers() { Reset(); }

    // Before the connection closes.
    void Reset() {
        // The buffers go before the mapping their pixels point into. Setting each to {} and the
        // memory to MAP_FAILED makes a second call harmless, which the destructor relies on after
        // an explicit Reset.
        for (Buffer& b : m_buffers) {
            if (b.buffer)
                wl_buffer_destroy(b.buffer);
            b = {};
        }
        if (m_memory != MAP_FAILED)
            munmap(m_memory, m_size);
        m_memory = MAP_FAILED;
    }

    // Lays both buffers end to end in one anonymous memory file shared with the compositor. For
    // 1920 x 1080 the stride is 7680 bytes, one buffer is 8294400 bytes, the file is twice that,
    // and the second buffer starts at offset 8294400. Returns false when the file, its size, the
    // mapping or the pool cannot be had.
    bool Create(wl_shm* shm, std::int32_t width, std::int32_t height,
                const wl_buffer_listener* listener, void* data) {
        const std::size_t stride = static_cast<std::size_t>(width) * kBytesPerPixel;
        const std::size_t one = stride * static_cast<std::size_t>(height);
        m_size = one * m_buffers.size();
        const int fd = memfd_create("kormagn", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        if (ftruncate(fd, static_cast<off_t>(m_size)) != 0) {
            close(fd);
            return false;
        }
        m_memory = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        wl_shm_pool* pool = m_memory == MAP_FAILED
                                ? nullptr
                                : wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(m_size));
        // The descriptor is not needed any more: the mapping keeps the memory alive, and
        // libwayland duplicated the descriptor when it queued the pool request.
        close(fd);
        if (!pool)
            return false;
        for (std::size_t i = 0; i < m_buffers.size(); ++i) {
            Buffer& b = m_buffers[i];
            b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * one), width,
                                                 height, static_cast<std::int32_t>(stride),
                                                 WL_SHM_FORMAT_XRGB8888);
            b.pixels = reinterpret_cast<std::uint32_t*>(static_cast<char*>(m_memory) + i * one);
            // A new buffer holds nothing of the picture, so its first use has to copy the whole of
            // it.
            b.stale = {0, 0, width, height};
            wl_buffer_add_listener(b.buffer, listener, data);
        }
        // The protocol keeps the pool's memory until the buffers made from it are gone, so the
        // pool object itself can go at once.
        wl_shm_pool_destroy(pool);
        return true;
    }

    void Released(wl_buffer* buffer) {
        for (Buffer& b : m_buffers)
            if (b.buffer == buffer)
                b.busy = false;
    }

    // Both buffers fall behind with every change, including the one the compositor is reading. If
    // one change goes out in the first buffer and the next in the second, the second copies the
    // union of the two rectangles.
    void MarkStale(const platform::ScreenRect& rect) {
        for (Buffer& b : m_buffers)
            b.stale = platform::UnionRects(b.stale, rect);
    }

    // Null when the compositor still holds both buffers, and also before Create, when neither has
    // a wl_buffer.
    Buffer* Free() {
        for (Buffer& b : m_buffers)
            if (b.buffer && !b.busy)
                return &b;
        return nullptr;
    }

private:
    std::array<Buffer, 2> m_buffers{};
    void* m_memory = MAP_FAILED;
    std::size_t m_size = 0;
};

// Plays the part of a modal dialog's window. Bind collects the compositor's globals, ShowPicture
// lends the picture, and DoModal creates the overlay and runs the loop until EndDialog,
// PostQuitMessage, a termination signal or a lost connection. Listener callbacks run inside
// libwayland's dispatch calls on the same thread. Buttons, wheel and keys reach the events object
// straight from them, while motion, the injected press and the loss of focus are only noted there
// and delivered by the loop. Pointer positions and the window rectangle are in picture pixels, not
// in the surface's logical units.
class WaylandWindow : public WaylandMagnifierWindow {
public:
    // Takes over the connection: the destructor disconnects it, also when Bind has failed.
    explicit WaylandWindow(wl_display* display) : m_display(display) {}

    // Members are destroyed only after this body, so whatever belongs to the connection is
    // released here by hand, before the disconnect frees what those proxies need. The surface goes
    // first because xdg_wm_base must not be destroyed while an xdg_surface made from it lives. The
    // xkb context has no tie to the connection and goes with its member.
    ~WaylandWindow() override {
        DestroySurface();
        m_buffers.Reset();
        m_xkbState.reset();
        m_keymap.reset();
        m_pointer.reset();
        m_keyboard.reset();
        m_seat.reset();
        m_viewporter.reset();
        m_wmBase.reset();
        if (m_layerShell)
            layershell::DestroyShell(m_layerShell);
        m_shm.reset();
        m_compositor.reset();
        m_registry.reset();
        wl_display_disconnect(m_display);
    }

    // Binds what the overlay needs; false when the compositor lacks it.
    bool Bind() {
        m_registry.reset(wl_display_get_registry(m_display));
        wl_registry_add_listener(m_registry.get(), &kRegistryListener, this);
        // The first round trip brings the list of globals, and OnGlobal binds the wanted ones as
        // it is dispatched.
        if (wl_display_roundtrip(m_display) < 0)
            return false;
        // The seat's capabilities come with the next round.
        if (wl_display_roundtrip(m_display) < 0)
            return false;
        // Either shell is enough to cover the output. The viewporter is optional here, and Map
        // decides later whether the output's scale can do without it.
        return m_compositor && m_shm && m_seat && (m_layerShell || m_wmBase);
    }

    // The screen is only borrowed: it must be set before DoModal and outlive it, since the loop
    // reads its pixels and damage on each pass.
    void ShowPicture(platform::PictureScreen& screen) override { m_screen = &screen; }
    const std::string& SurfaceRefused() const override { return m_refused; }

    // Returns 1 when no overlay could be made, with the reason in SurfaceRefused, else the code
    // given to PostQuitMessage. That code stays 0 when the loop ends by EndDialog, a signal or a
    // lost connection.
    int DoModal(MagnifierWindowEvents& events) override {
        m_events = &events;
        m_quit = m_ended = false;
        m_quitCode = 0;
        m_pendingPress = false;
        if (!m_screen || !CreateSurface()) {
            if (m_refused.empty())
                m_refused = "the compositor gave no surface over the output";
            DestroySurface();
            return 1;
        }
        m_pointerPos = {m_screen->Width() / 2, m_screen->Height() / 2};
        events.OnInitDialog();
        platform::TerminationPipe signals;
        while (!m_quit && !m_ended) {
            if (!WaitForWork())
                break;
            // Present comes last so that whatever the timers and handlers changed in the picture
            // goes out in the same pass. Each delivery checks first whether an earlier one has
            // ended the dialog.
            m_timers.RunDue(events);
            DeliverPendingPress();
            DeliverMotion();
            DeliverLeave();
            Present();
        }
        DestroySurface();
        // The overlay is gone from the screen before the program ends.
        wl_display_roundtrip(m_display);
        m_events = nullptr;
        return m_quitCode;
    }

    // Only raises a flag, so handlers may call it from inside a callback; the loop notices it at
    // its next test. The result passed in is not used.
    void EndDialog(int) override { m_ended = true; }

    void PostQuitMessage(int code) override {
        m_quit = true;
        m_quitCode = code;
    }

    // Before the pointer's first event over the overlay the compositor tells no
    // position: the output's centre stands for it until then.
    CPoint GetCursorPos() override { return m_pointerPos; }
    // The dialog's window is only this rectangle over the picture. Moving it sends nothing to the
    // compositor, but it shifts the client coordinates of later mouse messages: with the corner at
    // (300, 200), client (10, 10) is screen (310, 210).
    CRect GetWindowRect() override { return m_rect; }
    void MoveWindow(const CRect& rect, BOOL) override { m_rect = rect; }
    CPoint ClientToScreen(CPoint point) override {
        return {point.x + m_rect.left, point.y + m_rect.top};
    }
    void SetTimer(UINT id, UINT milliseconds) override { m_timers.Set(id, milliseconds); }
    void KillTimer(UINT id) override { m_timers.Kill(id); }

    // A client cannot make input on Wayland: the press the dialog asks for is
    // handed to it directly, as the X11 window does when the button is down.
    void InjectMouseInput(UINT flags, LONG, LONG) override {
        if (flags & MOUSEEVENTF_LEFTDOWN)
            m_pendingPress = true;
    }

    // The overlay covers the output, so the pointer's events come to it anyway.
    void SetCapture() override {}
    void ReleaseCapture() override {}

    // A counter as in Win32, not a switch: it starts at 0 and the pointer is hidden while it is
    // below 0. One call with FALSE gives -1 and hides it, and two such calls need two with TRUE to
    // undo.
    int ShowCursor(BOOL show) override {
        m_cursorCount += show ? 1 : -1;
        ApplyCursor();
        return m_cursorCount;
    }

private:
    // Gives the surface its role, commits it and blocks until the compositor has sent a size or
    // closed it. A false return can leave a half-made surface behind, which DoModal then destroys.
    bool CreateSurface() {
        m_surface.reset(wl_compositor_create_surface(m_compositor.get()));
        if (!m_surface)
            return false;
        if (m_layerShell) {
            // The null output leaves the choice to the compositor, as does the null output of the
            // fullscreen request in the other branch.
            m_layerSurface = layershell::GetLayerSurface(m_layerShell, m_surface.get(), nullptr,
                                                         layershell::kLayerOverlay, "kormagn");
            layershell::AddListener(m_layerSurface, &kLayerSurfaceListener, this);
            layershell::SetAnchor(m_layerSurface,
                                  layershell::kAnchorTop | layershell::kAnchorBottom |
                                      layershell::kAnchorLeft | layershell::kAnchorRight);
            // Over panels too, which keep their own zones otherwise.
            layershell::SetExclusiveZone(m_layerSurface, -1);
            layershell::SetKeyboardInteractivity(m_layerSurface, layershell::kKeyboardExclusive);
            // Zero in both directions asks the compositor for the size. The protocol permits it
            // only with the surface anchored to opposite edges, as is done above.
            layershell::SetSize(m_layerSurface, 0, 0);
        } else {
            m_xdgSurface.reset(xdg_wm_base_get_xdg_surface(m_wmBase.get(), m_surface.get()));
            xdg_surface_add_listener(m_xdgSurface.get(), &kXdgSurfaceListener, this);
            m_toplevel.reset(xdg_surface_get_toplevel(m_xdgSurface.get()));
            xdg_toplevel_add_listener(m_toplevel.get(), &kToplevelListener, this);
            xdg_toplevel_set_title(m_toplevel.get(), "KorMagn");
            xdg_toplevel_set_app_id(m_toplevel.get(), "KorMagn");
            xdg_toplevel_set_fullscreen(m_toplevel.get(), nullptr);
        }
        if (m_viewporter)
            m_viewport.reset(wp_viewporter_get_viewport(m_viewporter.get(), m_surface.get()));
        // The first commit must carry no buffer: it asks for the configure event, and attaching a
        // buffer before that event is acknowledged is a protocol error.
        wl_surface_commit(m_surface.get());
        while (!m_configured && !m_closed)
            if (wl_display_dispatch(m_display) < 0)
                return false;
        return m_configured && !m_closed && Map();
    }

    // The picture's pixels are the output's: the surface's logical size maps
    // onto them at the output's scale, integer or fractional.
    bool Map() {
        const std::int32_t width = m_screen->Width();
        const std::int32_t height = m_screen->Height();
        // A compositor may send 0 x 0 to leave the size to the client. The picture's own size is
        // taken then, which gives a scale of 1.
        if (m_logicalWidth <= 0 || m_logicalHeight <= 0)
            m_logicalWidth = width, m_logicalHeight = height;
        const double scaleX = static_cast<double>(width) / m_logicalWidth;
        const double scaleY = static_cast<double>(height) / m_logicalHeight;
        // The tolerance lets through the rounding of logical sizes: 1366 x 768 shown as 911 x 512
        // gives 1.4995 and 1.5. A 3840 x 1080 picture on a 1920 x 1080 output gives 2 and 1 and is
        // refused, as it would be squeezed.
        if (std::fabs(scaleX - scaleY) > 0.01) {
            m_refused = "the screen's picture (" + std::to_string(width) + " x " +
                        std::to_string(height) + ") is not the output's shape (" +
                        std::to_string(m_logicalWidth) + " x " + std::to_string(m_logicalHeight) +
                        "): more than one output";
            return false;
        }
        if (m_viewport) {
            // The viewport shows a buffer of any size at the logical size. Without it only whole
            // factors work: 3840 over 1920 sets a buffer scale of 2, while 2560 over 2048 is 1.25
            // and is refused.
            wp_viewport_set_destination(m_viewport.get(), m_logicalWidth, m_logicalHeight);
        } else if (width % m_logicalWidth == 0 && width / m_logicalWidth >= 1) {
            wl_surface_set_buffer_scale(m_surface.get(), width / m_logicalWidth);
        } else {
            m_refused = "the compositor cannot show a fractional scale (no wp_viewporter)";
            return false;
        }
        m_scale = scaleX;
        if (!m_buffers.Create(m_shm.get(), width, height, &kBufferListener, this))
            return false;
        // The surface is mapped by its first buffer, so the full picture is committed before the
        // dialog is told that it is shown.
        Present(true);
        m_events->OnShowWindow(TRUE);
        return true;
    }

    // Works on a surface made only in part, since whatever was not created is null. The order
    // matters: the toplevel goes before its xdg_surface, and the role objects go before the
    // wl_surface they belong to.
    void DestroySurface() {
        m_viewport.reset();
        if (m_layerSurface) {
            layershell::DestroySurface(m_layerSurface);
            m_layerSurface = nullptr;
        }
        m_toplevel.reset();
        m_xdgSurface.reset();
        m_surface.reset();
        m_configured = false;
        m_focused = false;
        wl_display_flush(m_display);
    }

    // Copies what the free buffer lacks of the picture into it and commits it.
    void Present(bool whole = false) {
        if (!m_surface || !m_configured)
            return;
        const platform::ScreenRect damage = m_screen->TakeDamage();
        m_buffers.MarkStale(damage);
        // The damage has already been taken from the screen, so it is kept here until a commit
        // succeeds. Otherwise a change made while both buffers are busy would never be reported to
        // the compositor.
        m_uncommitted = platform::UnionRects(m_uncommitted, damage);
        if (whole)
            m_uncommitted = {0, 0, m_screen->Width(), m_screen->Height()};
        if (m_uncommitted.IsEmpty())
            return;
        SharedBuffers::Buffer* buffer = m_buffers.Free();
        if (!buffer)
            return;  // again when the compositor lets one go
        CopyRows(*buffer);
        wl_surface_attach(m_surface.get(), buffer->buffer, 0, 0);
        // Damage is given in buffer pixels, which are the picture's, so no conversion by the
        // output's scale is needed.
        wl_surface_damage_buffer(m_surface.get(), m_uncommitted.left, m_uncommitted.top,
                                 m_uncommitted.Width(), m_uncommitted.Height());
        wl_surface_commit(m_surface.get());
        // From here the pixels must not be written until OnBufferRelease clears the flag. That
        // event also wakes the loop, so a picture held back for want of a buffer goes out then.
        buffer->busy = true;
        m_uncommitted = {};
    }

    // Picture and buffer share size and layout, so one offset serves both. The stride counts
    // pixels here, not bytes: at a width of 1920, a rectangle starting at left 10, top 5 begins at
    // pixel 9610.
    void CopyRows(SharedBuffers::Buffer& buffer) {
        const platform::ScreenRect& r = buffer.stale;
        const std::size_t stride = static_cast<std::size_t>(m_screen->Width());
        const std::uint32_t* from = m_screen->Pixels();
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            const std::size_t start = static_cast<std::size_t>(y) * stride + r.left;
            std::memcpy(buffer.pixels + start, from + start,
                        static_cast<std::size_t>(r.Width()) * sizeof(std::uint32_t));
        }
        buffer.stale = {};
    }

    void ApplyCursor() {
        // Hidden by giving the pointer no picture; shown again, the compositor's
        // own cursor returns as the overlay goes.
        if (m_pointer && m_enterSerial && m_cursorCount < 0)
            wl_pointer_set_cursor(m_pointer.get(), m_enterSerial, nullptr, 0, 0);
    }

    // Waits for the compositor, a timer or a termination signal; false when
    // the connection is gone or a signal came.
    bool WaitForWork() {
        // Reading may be prepared only with an empty event queue, so events already queued are
        // dispatched first. After success, every path must either read or cancel.
        while (wl_display_prepare_read(m_display) != 0)
            wl_display_dispatch_pending(m_display);
        // Requests must leave before the wait, or the compositor would have nothing to answer.
        // EAGAIN only means the socket is full; the rest stays queued for the next pass.
        if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(m_display);
            return false;
        }
        int timeout = m_timers.WaitMs();
        if (m_leavePending) {
            // Rounded up so that the wait does not end before the grace does: with 119.4 ms left
            // it waits 120. Rounded down, the last fraction of a millisecond would be spent in
            // passes with a timeout of 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  m_leaveAt + kLeaveGrace - std::chrono::steady_clock::now())
                                  .count();
            const int leaveMs = static_cast<int>(std::max<long long>(0, left));
            // A negative timeout makes poll wait without limit, so it cannot simply go through the
            // minimum.
            timeout = timeout < 0 ? leaveMs : std::min(timeout, leaveMs);
        }
        // Both are delivered only after this function returns. The dispatch at its start may just
        // have noted a motion, and sleeping now would hold it back until something else happened.
        if (m_pendingPress || m_motionPending)
            timeout = 0;
        pollfd fds[2] = {{wl_display_get_fd(m_display), POLLIN, 0},
                         {platform::TerminationPipe::Fd(), POLLIN, 0}};
        const int ready = poll(fds, platform::TerminationPipe::Fd() >= 0 ? 2 : 1, timeout);
        if (ready <= 0 || !(fds[0].revents & POLLIN)) {
            wl_display_cancel_read(m_display);
            if (ready < 0)
                return errno == EINTR;
        } else if (wl_display_read_events(m_display) < 0) {
            return false;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // The signal ends the dialog like EndDialog, so the deliveries and Running stop
            // passing messages on. With no pipe descriptor only the first entry is polled, and
            // this one's revents stays 0.
            m_ended = true;
            return false;
        }
        if (fds[0].revents & (POLLHUP | POLLERR))
            return false;
        // The read only queued the events; the listener callbacks run here.
        return wl_display_dispatch_pending(m_display) >= 0;
    }

    void DeliverPendingPress() {
        if (!m_pendingPress || m_quit || m_ended)
            return;
        // Cleared before the call, so a handler that injects another press gets it on the next
        // pass instead of losing it.
        m_pendingPress = false;
        // No real button is down, so the flag is passed outright and m_leftDown stays as it is.
        // The point is the middle of the window in client coordinates: (200, 150) for a window of
        // 400 x 300.
        m_events->OnLButtonDown(MK_LBUTTON, {m_rect.Width() / 2, m_rect.Height() / 2});
    }

    // Like a window's message queue: only the latest position counts.
    void DeliverMotion() {
        if (!m_motionPending || m_quit || m_ended)
            return;
        m_motionPending = false;
        m_events->OnMouseMove(Flags(), {m_pointerPos.x - m_rect.left, m_pointerPos.y - m_rect.top});
    }

    // Reports a loss of focus only once it has outlived the grace. Until then OnKeyboardEnter, or
    // the keyboard's removal in OnCapabilities, can still withdraw it.
    void DeliverLeave() {
        if (!m_leavePending || !Running() ||
            std::chrono::steady_clock::now() < m_leaveAt + kLeaveGrace)
            return;
        m_leavePending = false;
        m_events->OnActivate(WA_INACTIVE);
    }

    UINT Flags() const {
        UINT flags = 0;
        // The call returns a negative value when the keymap has no such modifier, hence the
        // comparison with 0 and not a plain truth test.
        if (m_xkbState && xkb_state_mod_name_is_active(m_xkbState.get(), XKB_MOD_NAME_CTRL,
                                                       XKB_STATE_MODS_EFFECTIVE) > 0)
            flags |= MK_CONTROL;
        if (m_leftDown)
            flags |= MK_LBUTTON;
        return flags;
    }

    bool Running() const { return m_events && !m_quit && !m_ended; }

    // Turns the surface's logical position into picture pixels. At a scale of 1.25, x = 100.5
    // becomes 125.625 and so pixel 125. Floor, unlike a bare cast, also takes a position just left
    // of the edge to -1 and not to 0.
    void SetPointer(wl_fixed_t x, wl_fixed_t y) {
        m_pointerPos = {static_cast<LONG>(std::floor(wl_fixed_to_double(x) * m_scale)),
                        static_cast<LONG>(std::floor(wl_fixed_to_double(y) * m_scale))};
    }

    // --- the compositor's events
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version) {
        auto& self = *static_cast<WaylandWindow*>(data);
        // Binding above the advertised version is a protocol error, so the lower of the two is
        // taken. The wanted number also limits which events can arrive, and the listener tables
        // are filled to match.
        const auto bind = [&](const wl_interface* type, std::uint32_t wanted) {
            return wl_registry_bind(registry, name, type, std::min(version, wanted));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0)
            self.m_compositor.reset(static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4)));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0)
            self.m_shm.reset(static_cast<wl_shm*>(bind(&wl_shm_interface, 1)));
        else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self.m_seat) {
            self.m_seat.reset(static_cast<wl_seat*>(bind(&wl_seat_interface, 5)));
            wl_seat_add_listener(self.m_seat.get(), &kSeatListener, data);
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 &&
                   !std::getenv("KORVANTEL_WAYLAND_NO_LAYER_SHELL"))
            self.m_layerShell = static_cast<zwlr_layer_shell_v1*>(
                bind(&zwlr_layer_shell_v1_interface, layershell::kVersion));
        else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
            self.m_wmBase.reset(static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1)));
            xdg_wm_base_add_listener(self.m_wmBase.get(), &kWmBaseListener, data);
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
            self.m_viewporter.reset(static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1)));
    }
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

    // Sent again whenever a device class comes or goes, so the existing objects are checked to
    // avoid a second one. A keyboard that returns gets a new object, and the compositor sends its
    // keymap afresh.
    static void OnCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if ((caps & WL_SEAT_CAPABILITY_POINTER) && !self.m_pointer) {
            self.m_pointer.reset(wl_seat_get_pointer(seat));
            wl_pointer_add_listener(self.m_pointer.get(), &kPointerListener, data);
        }
        if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !self.m_keyboard) {
            self.m_keyboard.reset(wl_seat_get_keyboard(seat));
            wl_keyboard_add_listener(self.m_keyboard.get(), &kKeyboardListener, data);
        } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && self.m_keyboard) {
            // Its leave was the keyboard's going, not another window's focus.
            self.m_leavePending = false;
            self.m_keyboard.reset();
            self.m_xkbState.reset();
        }
    }
    static void OnSeatName(void*, wl_seat*, const char*) {}

    static void OnPointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface*,
                               wl_fixed_t x, wl_fixed_t y) {
        auto& self = *static_cast<WaylandWindow*>(data);
        self.m_enterSerial = serial;
        self.SetPointer(x, y);
        self.m_motionPending = true;
        self.ApplyCursor();
    }
    // The overlay covers the output: the pointer leaves it only when another
    // client takes the input (a lock, a grab) or it goes to another output. As
    // when another window takes the capture, the lens ends.
    static void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if (self.Running())
            self.m_events->OnCaptureLost();
    }
    static void OnPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x,
                                wl_fixed_t y) {
        auto& self = *static_cast<WaylandWindow*>(data);
        self.SetPointer(x, y);
        self.m_motionPending = true;
        // Some compositors put their own picture back as the pointer moves
        // over a layer surface: hidden again with each motion.
        self.ApplyCursor();
    }
    static void OnPointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t,
                                std::uint32_t button, std::uint32_t state) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if (button != BTN_LEFT || !self.Running())
            return;
        // The motion before the button, as the server orders them.
        self.DeliverMotion();
        // Set before Flags is called, so a press carries MK_LBUTTON and a release does not, while
        // the motion delivered above still had the earlier state.
        self.m_leftDown = state == WL_POINTER_BUTTON_STATE_PRESSED;
        // Worked out only after the motion was delivered, because its handler may have moved the
        // window.
        const CPoint client{self.m_pointerPos.x - self.m_rect.left,
                            self.m_pointerPos.y - self.m_rect.top};
        if (self.m_leftDown)
            self.m_events->OnLButtonDown(self.Flags(), client);
        else if (self.Running())
            self.m_events->OnLButtonUp(self.Flags(), client);
    }
    // Gathers continuous scrolling into whole notches and keeps the remainder. Three events of 4
    // units add up to 12, which gives one notch and leaves 2. The cast truncates towards zero, so
    // -12 likewise gives -1 and leaves -2.
    static void OnPointerAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t axis,
                              wl_fixed_t value) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || self.m_discreteInFrame)
            return;
        self.m_axis += wl_fixed_to_double(value);
        const int notches = static_cast<int>(self.m_axis / kAxisPerNotch);
        self.m_axis -= notches * kAxisPerNotch;
        self.Wheel(notches);
    }
    static void OnPointerFrame(void* data, wl_pointer*) {
        static_cast<WaylandWindow*>(data)->m_discreteInFrame = false;
    }
    static void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    // A wheel with clicks reports its notches here, ahead of the axis event of the same frame. The
    // flag makes OnPointerAxis skip that event, which would count the same turn twice, and
    // OnPointerFrame clears it.
    static void OnPointerAxisDiscrete(void* data, wl_pointer*, std::uint32_t axis,
                                      std::int32_t discrete) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL)
            return;
        self.m_discreteInFrame = true;
        self.m_axis = 0;
        self.Wheel(discrete);
    }

    // Down the page is a turn towards the user: a negative wheel delta.
    void Wheel(int notches) {
        for (int i = 0; i < std::abs(notches) && Running(); ++i)
            m_events->OnMouseWheel(Flags(),
                                   static_cast<short>(notches > 0 ? -WHEEL_DELTA : WHEEL_DELTA),
                                   m_pointerPos);
    }

    // Compiles the compositor's keymap and starts a new key state from it. If that fails the state
    // stays null, and then Escape is not recognised and Ctrl is not reported.
    static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd,
                         std::uint32_t size) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                if (!self.m_xkb)
                    self.m_xkb.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
                self.m_xkbState.reset();
                self.m_keymap.reset(self.m_xkb ? xkb_keymap_new_from_string(
                                                     self.m_xkb.get(), static_cast<char*>(text),
                                                     XKB_KEYMAP_FORMAT_TEXT_V1,
                                                     XKB_KEYMAP_COMPILE_NO_FLAGS)
                                               : nullptr);
                if (self.m_keymap)
                    self.m_xkbState.reset(xkb_state_new(self.m_keymap.get()));
                munmap(text, size);
            }
        }
        // The descriptor belongs to the client once received, so it is closed whatever the format
        // and whether or not the mapping worked.
        close(fd);
    }
    static void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
        auto& self = *static_cast<WaylandWindow*>(data);
        self.m_focused = true;
        self.m_leavePending = false;
    }
    // The keyboard given to another surface deactivates the overlay.
    static void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
        auto& self = *static_cast<WaylandWindow*>(data);
        // Without an earlier enter there is no focus to lose. The leave is only timed here, and
        // DeliverLeave acts on it later.
        if (!self.m_focused || !self.Running())
            return;
        self.m_focused = false;
        self.m_leavePending = true;
        self.m_leaveAt = std::chrono::steady_clock::now();
    }
    static void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                      std::uint32_t state) {
        auto& self = *static_cast<WaylandWindow*>(data);
        if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !self.m_xkbState || !self.Running())
            return;
        // Wayland's key codes are the kernel's; XKB's are 8 higher.
        if (xkb_state_key_get_one_sym(self.m_xkbState.get(), key + 8) == XKB_KEY_Escape)
            self.m_events->OnCancel();
    }
    static void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                            std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
        auto& self = *static_cast<WaylandWindow*>(data);
        // The compositor has already worked out the modifiers and the layout, so they are set as a
        // whole instead of being derived from key events. The effective layout goes in as the
        // locked one, with the other two at 0.
        if (self.m_xkbState)
            xkb_state_update_mask(self.m_xkbState.get(), depressed, latched, locked, 0, 0, group);
    }
    static void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static void OnLayerConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                                 std::uint32_t width, std::uint32_t height) {
        auto& self = *static_cast<WaylandWindow*>(data);
        // Every configure has to be acknowledged, also the later ones whose size is not followed.
        layershell::AckConfigure(surface, serial);
        self.Configured(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    }
    static void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
        auto& self = *static_cast<WaylandWindow*>(data);
        self.m_closed = true;
        if (self.Running())
            self.m_events->OnCancel();
    }
    static void OnXdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
        auto& self = *static_cast<WaylandWindow*>(data);
        xdg_surface_ack_configure(surface, serial);
        // The toplevel's own configure event comes first and only carries the size; this event
        // closes the sequence, so the size saved by OnToplevelConfigure is complete here.
        self.Configured(self.m_toplevelWidth, self.m_toplevelHeight);
    }
    static void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                                    std::int32_t height, wl_array*) {
        auto& self = *static_cast<WaylandWindow*>(data);
        self.m_toplevelWidth = width;
        self.m_toplevelHeight = height;
    }
    // The surface argument can be null because OnLayerClosed does not look at it.
    static void OnToplevelClose(void* data, xdg_toplevel*) { OnLayerClosed(data, nullptr); }
    static void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
        // A client that leaves pings unanswered may be treated as hung by the compositor.
        xdg_wm_base_pong(base, serial);
    }
    static void OnBufferRelease(void* data, wl_buffer* buffer) {
        static_cast<WaylandWindow*>(data)->m_buffers.Released(buffer);
    }

    // A later size than the first is not followed: the picture is the output's.
    void Configured(std::int32_t width, std::int32_t height) {
        if (m_configured)
            return;
        m_logicalWidth = width;
        m_logicalHeight = height;
        m_configured = true;
    }

    // libwayland keeps the pointer to a listener table and not a copy, so the tables are static
    // and outlive the proxies that use them.
    static constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};
    static constexpr wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};
    // The seat is bound at version 5 at most. The null entry is for axis_value120, which exists
    // only from version 8.
    static constexpr wl_pointer_listener kPointerListener = {
        OnPointerEnter,        OnPointerLeave, OnPointerMotion,     OnPointerButton,
        OnPointerAxis,         OnPointerFrame, OnPointerAxisSource, OnPointerAxisStop,
        OnPointerAxisDiscrete, nullptr};
    static constexpr wl_keyboard_listener kKeyboardListener = {
        OnKeymap, OnKeyboardEnter, OnKeyboardLeave, OnKey, OnModifiers, OnRepeatInfo};
    static constexpr layershell::SurfaceListener kLayerSurfaceListener = {OnLayerConfigure,
                                                                          OnLayerClosed};
    static constexpr xdg_surface_listener kXdgSurfaceListener = {OnXdgConfigure};
    // Bound at version 1: the later events never come.
    static constexpr xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure,
                                                                OnToplevelClose, nullptr, nullptr};
    static constexpr xdg_wm_base_listener kWmBaseListener = {OnPing};
    static constexpr wl_buffer_listener kBufferListener = {OnBufferRelease};

    wl_display* m_display;
    Owned<wl_registry, wl_registry_destroy> m_registry;
    Owned<wl_compositor, wl_compositor_destroy> m_compositor;
    Owned<wl_shm, wl_shm_destroy> m_shm;
    Owned<wl_seat, wl_seat_destroy> m_seat;
    Owned<wl_pointer, wl_pointer_release> m_pointer;
    Owned<wl_keyboard, wl_keyboard_release> m_keyboard;
    Owned<xdg_wm_base, xdg_wm_base_destroy> m_wmBase;
    Owned<wp_viewporter, wp_viewporter_destroy> m_viewporter;
    zwlr_layer_shell_v1* m_layerShell = nullptr;
    Owned<wl_surface, wl_surface_destroy> m_surface;
    Owned<wp_viewport, wp_viewport_destroy> m_viewport;
    zwlr_layer_surface_v1* m_layerSurface = nullptr;
    Owned<xdg_surface, xdg_surface_destroy> m_xdgSurface;
    Owned<xdg_toplevel, xdg_toplevel_destroy> m_toplevel;
    Owned<xkb_context, xkb_context_unref> m_xkb;
    Owned<xkb_keymap, xkb_keymap_unref> m_keymap;
    Owned<xkb_state, xkb_state_unref> m_xkbState;
    SharedBuffers m_buffers;

    // Borrowed from the caller of ShowPicture, never deleted here.
    platform::PictureScreen* m_screen = nullptr;
    std::string m_refused;
    MagnifierWindowEvents* m_events = nullptr;
    WindowTimers m_timers;
    CRect m_rect;
    CPoint m_pointerPos;
    // Picture pixels per logical unit of the surface, set by Map. One factor serves both axes, as
    // Map refuses a picture whose two scales differ.
    double m_scale = 1.0;
    std::int32_t m_logicalWidth = 0;
    std::int32_t m_logicalHeight = 0;
    std::int32_t m_toplevelWidth = 0;
    std::int32_t m_toplevelHeight = 0;
    // Changes taken from the screen but not yet committed, as one bounding rectangle in picture
    // pixels.
    platform::ScreenRect m_uncommitted;
    std::uint32_t m_enterSerial = 0;
    // Scrolling that has not yet made up a full notch, between two axis events.
    double m_axis = 0;
    int m_cursorCount = 0;
    bool m_discreteInFrame = false;
    bool m_configured = false;
    bool m_closed = false;
    bool m_focused = false;
    bool m_leftDown = false;
    bool m_pendingPress = false;
    bool m_motionPending = false;
    bool m_leavePending = false;
    std::chrono::steady_clock::time_point m_leaveAt;
    bool m_quit = false;
    bool m_ended = false;
    int m_quitCode = 0;
};

}  // namespace

std::unique_ptr<WaylandMagnifierWindow> CreateWaylandMagnifierWindow(
    WaylandWindowFailure& failure) {
    // A null name connects to the display that the environment names.
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        failure = WaylandWindowFailure::NoCompositor;
        return nullptr;
    }
    // The window owns the connection from here, so the failure return below also disconnects it.
    auto window = std::make_unique<WaylandWindow>(display);
    if (!window->Bind()) {
        failure = WaylandWindowFailure::NoSupport;
        return nullptr;
    }
    failure = WaylandWindowFailure::None;
    return window;
}
