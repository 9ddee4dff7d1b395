// Gives the headless compositor's seat a pointer, which it lacks without input
// devices: a virtual pointer (wlr virtual-pointer protocol, whose two tables
// are written here) kept until this program is ended. The tests then move and
// press it through `swaymsg seat - cursor`, and clients get wl_pointer events.
#include <poll.h>
#include <signal.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Connects to the compositor, collects the virtual-pointer manager and the first seat from the
// registry, and asks the manager for a pointer on that seat. It prints "ready" once the compositor
// has handled the request, then serves the connection until a signal or a lost connection ends the
// loop. This declaration comes first because the manager's argument types need the address of an
// interface whose own table is defined further down.
extern "C" const wl_interface zwlr_virtual_pointer_v1_interface;

namespace {

// One null for each argument that carries no interface. Five are enough for the longest signature
// here, "uuuuu" of motion_absolute.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &zwlr_virtual_pointer_v1_interface};

// A request's position is its opcode, so the order must stay the protocol's. In "?on" the seat may
// be null and n is the new pointer's id.
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes},
                                       {"destroy", "", kNoTypes}};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes}};

const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

struct Globals {
    wl_proxy* manager = nullptr;
    wl_seat* seat = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, kManagerInterface.name) == 0)
        globals.manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat)
        globals.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

// Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

volatile sig_atomic_t g_stop = 0;

void OnStop(int) {
    g_stop = 1;
}

}  // namespace

extern "C" const wl_interface zwlr_virtual_pointer_v1_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "seat_pointer: no compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager || !globals.seat) {
        std::fprintf(stderr, "seat_pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    // Opcode 0 is create_virtual_pointer; the final null holds the place of the new id, which
    // libwayland fills in.
    wl_proxy_marshal_flags(globals.manager, 0, &zwlr_virtual_pointer_v1_interface, 1, 0,
                           globals.seat, nullptr);
    wl_display_roundtrip(display);
    std::printf("ready\n");
    std::fflush(stdout);
    signal(SIGTERM, OnStop);
    signal(SIGINT, OnStop);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    while (!g_stop) {
        wl_display_flush(display);
        // A signal makes poll return -1, which skips the dispatch and leads back to the g_stop
        // check. One that lands just before poll is noticed within 200 ms.
        if (poll(&fd, 1, 200) > 0 && wl_display_dispatch(display) < 0)
            break;
    }
    wl_display_disconnect(display);
    return 0;
}
