// Input for the headless compositor's tests, held until this program is ended:
//   session_input pointer   gives the seat a pointer, which it lacks without
//                           input devices (a wlr virtual pointer); the tests move
//                           and press it through `swaymsg seat - cursor`.
//   session_input inhibit   takes all input, and so the keyboard focus, from
//                           every other client, as a screen locker does (wlr
//                           input-inhibit).
// Neither protocol's XML is shipped by Debian: their tables are written here.
#include <poll.h>
#include <signal.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Binds the globals the compositor announces, creates one object on them, a virtual pointer or an
// input inhibitor as the first argument says, and holds it while the loop serves the connection.
// The protocol tables come first, then the registry callback that fills Globals, then main, which
// uses them in that order. "ready" is printed only after a second roundtrip, so whoever waits for
// it finds the request already handled. Closing the connection at the end is what gives the input
// back or takes the pointer away.
extern "C" const wl_interface zwlr_virtual_pointer_v1_interface;

namespace {

// Shared by the requests below whose arguments name no interface; libwayland reads one entry per
// argument, so a signature longer than five would need more nulls.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &zwlr_virtual_pointer_v1_interface};

const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes},
                                       {"destroy", "", kNoTypes}};
// The index is the opcode sent on the wire: motion is 0 and destroy is 8. The count of 9 in the
// interface definition below must match.
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes}};

const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

const wl_message kInhibitorRequests[] = {{"destroy", "", kNoTypes}};
const wl_interface kInhibitorInterface = {"zwlr_input_inhibitor_v1", 1, 1,
                                          kInhibitorRequests,        0, nullptr};
// The inhibitor's interface refers to nothing defined later, so unlike the virtual pointer's it
// needs no declaration ahead of its table.
const wl_interface* kGetInhibitorTypes[] = {&kInhibitorInterface};
const wl_message kInhibitManagerRequests[] = {{"get_inhibitor", "n", kGetInhibitorTypes}};
const wl_interface kInhibitManagerInterface = {"zwlr_input_inhibit_manager_v1", 1, 1,
                                               kInhibitManagerRequests,         0, nullptr};

struct Globals {
    wl_proxy* manager = nullptr;
    wl_proxy* inhibitManager = nullptr;
    wl_seat* seat = nullptr;
};

// Called from inside the first roundtrip, once for each global announced. What is not offered
// stays null, which main checks before use. Everything is bound at version 1, the version the
// tables describe, and of several seats the first is kept.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, kManagerInterface.name) == 0)
        globals.manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
    else if (std::strcmp(interface, kInhibitManagerInterface.name) == 0)
        globals.inhibitManager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kInhibitManagerInterface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat)
        globals.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

// Left empty because the globals are used right after startup, yet required, since libwayland
// aborts on a null listener entry.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The handler does no more than set this flag; volatile sig_atomic_t is the type a signal handler
// may write portably.
volatile sig_atomic_t g_stop = 0;

void OnStop(int) {
    g_stop = 1;
}

}  // namespace

extern "C" const wl_interface zwlr_virtual_pointer_v1_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};

int main(int argc, char** argv) {
    // Only the exact word "inhibit" selects the inhibitor; any other argument, or none, gives the
    // pointer.
    const bool inhibit = argc > 1 && std::strcmp(argv[1], "inhibit") == 0;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "session_input: no compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The globals arrive as events, so they are known only after this roundtrip has dispatched
    // them.
    wl_display_roundtrip(display);
    wl_proxy* made = nullptr;
    // Each mode needs only its own globals: a compositor without the inhibit manager can still
    // give a pointer, and the other way round.
    if (inhibit && globals.inhibitManager) {
        made =
            wl_proxy_marshal_flags(globals.inhibitManager, 0, &kInhibitorInterface, 1, 0, nullptr);
    } else if (!inhibit && globals.manager && globals.seat) {
        made = wl_proxy_marshal_flags(globals.manager, 0, &zwlr_virtual_pointer_v1_interface, 1, 0,
                                      globals.seat, nullptr);
    } else {
        std::fprintf(stderr, "session_input: the compositor does not offer that\n");
        return 1;
    }
    wl_display_roundtrip(display);
    std::printf("ready\n");
    // Standard output to a pipe or file is buffered in full, so without the flush a waiting reader
    // would not see the line while the loop runs.
    std::fflush(stdout);
    signal(SIGTERM, OnStop);
    signal(SIGINT, OnStop);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    while (!g_stop) {
        // Requests are only queued until flushed, so this comes before the wait.
        wl_display_flush(display);
        if (poll(&fd, 1, 200) > 0 && wl_display_dispatch(display) < 0)
            break;
    }
    // The client's side of every object, so that a leak check sees none.
    for (wl_proxy* proxy :
         {made, globals.manager, globals.inhibitManager, reinterpret_cast<wl_proxy*>(globals.seat),
          reinterpret_cast<wl_proxy*>(registry)})
        if (proxy)
            wl_proxy_destroy(proxy);
    // Must follow the proxies' destruction, since they belong to the display released here.
    wl_display_disconnect(display);
    return 0;
}
