/*
 * Describes the two layer-shell interfaces to libwayland-client in static tables and sends
 * requests through them. GetLayerSurface creates the surface's proxy from the shell, AddListener
 * connects its events, and the remaining surface calls go through Send. An opcode is an index into
 * its interface's request table, so the enums and tables must keep the same order.
 */
#include "platform/posix/wayland/LayerShell.h"

namespace {

// Request and event numbers, in the protocol's order.
enum ShellRequest : std::uint32_t { kGetLayerSurface = 0, kShellDestroy = 1 };
enum SurfaceRequest : std::uint32_t {
    kSetSize = 0,
    kSetAnchor = 1,
    kSetExclusiveZone = 2,
    kSetMargin = 3,
    kSetKeyboardInteractivity = 4,
    kGetPopup = 5,
    kAckConfigure = 6,
    kSurfaceDestroy = 7,
    kSetLayer = 8,
};

// libwayland looks up one type for each argument, so this needs as many entries as the longest
// signature using it, the four of "iiii".
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr};
// One entry for each argument of "no?ous": new surface, wl_surface, output, then null for the
// plain layer number and the string.
const wl_interface* kGetLayerSurfaceTypes[] = {&zwlr_layer_surface_v1_interface,
                                               &wl_surface_interface, &wl_output_interface, nullptr,
                                               nullptr};

// A leading digit is the version that introduced the request, and "?" lets the object after it be
// null.
const wl_message kShellRequests[] = {
    {"get_layer_surface", "no?ous", kGetLayerSurfaceTypes},
    {"destroy", "3", kNoTypes},
};

// get_popup's xdg_popup is never sent: its type is left open.
const wl_message kSurfaceRequests[] = {
    {"set_size", "uu", kNoTypes},
    {"set_anchor", "u", kNoTypes},
    {"set_exclusive_zone", "i", kNoTypes},
    {"set_margin", "iiii", kNoTypes},
    {"set_keyboard_interactivity", "u", kNoTypes},
    {"get_popup", "o", kNoTypes},
    {"ack_configure", "u", kNoTypes},
    {"destroy", "", kNoTypes},
    {"set_layer", "2u", kNoTypes},
};

// Order and arguments must match the members of SurfaceListener, which libwayland calls by event
// number.
const wl_message kSurfaceEvents[] = {
    {"configure", "uuu", kNoTypes},
    {"closed", "", kNoTypes},
};

wl_proxy* Proxy(void* object) {
    return static_cast<wl_proxy*>(object);
}

}  // namespace

extern "C" {
// The numbers are version, request count and event count; the counts must follow the tables when
// an entry is added.
const wl_interface zwlr_layer_shell_v1_interface = {"zwlr_layer_shell_v1", 4, 2,
                                                    kShellRequests,        0, nullptr};
const wl_interface zwlr_layer_surface_v1_interface = {"zwlr_layer_surface_v1", 4, 9,
                                                      kSurfaceRequests,        2, kSurfaceEvents};
}

namespace layershell {

// The null after the flags holds the place of the new object's id, which libwayland fills in. The
// new proxy takes over the shell's version. `output` may be null.
zwlr_layer_surface_v1* GetLayerSurface(zwlr_layer_shell_v1* shell, wl_surface* surface,
                                       wl_output* output, std::uint32_t layer,
                                       const char* nameSpace) {
    return reinterpret_cast<zwlr_layer_surface_v1*>(wl_proxy_marshal_flags(
        Proxy(shell), kGetLayerSurface, &zwlr_layer_surface_v1_interface,
        wl_proxy_get_version(Proxy(shell)), 0, nullptr, surface, output, layer, nameSpace));
}

// The flag frees the proxy along with the request, so `shell` must not be used afterwards. The
// request exists only from version 3.
void DestroyShell(zwlr_layer_shell_v1* shell) {
    wl_proxy_marshal_flags(Proxy(shell), kShellDestroy, nullptr, wl_proxy_get_version(Proxy(shell)),
                           WL_MARSHAL_FLAG_DESTROY);
}

// libwayland keeps the pointer and reads the struct as an array of function pointers, so the
// listener must outlive the surface.
int AddListener(zwlr_layer_surface_v1* surface, const SurfaceListener* listener, void* data) {
    return wl_proxy_add_listener(
        Proxy(surface), reinterpret_cast<void (**)(void)>(const_cast<SurfaceListener*>(listener)),
        data);
}

namespace {
// The arguments pass through C varargs unchecked, so their number and types must fit the request's
// signature.
template <typename... Args>
void Send(zwlr_layer_surface_v1* surface, std::uint32_t opcode, std::uint32_t flags, Args... args) {
    wl_proxy_marshal_flags(Proxy(surface), opcode, nullptr, wl_proxy_get_version(Proxy(surface)),
                           flags, args...);
}
}  // namespace

void SetSize(zwlr_layer_surface_v1* surface, std::uint32_t width, std::uint32_t height) {
    Send(surface, kSetSize, 0, width, height);
}

void SetAnchor(zwlr_layer_surface_v1* surface, std::uint32_t anchor) {
    Send(surface, kSetAnchor, 0, anchor);
}

void SetExclusiveZone(zwlr_layer_surface_v1* surface, std::int32_t zone) {
    Send(surface, kSetExclusiveZone, 0, zone);
}

void SetKeyboardInteractivity(zwlr_layer_surface_v1* surface, std::uint32_t interactivity) {
    Send(surface, kSetKeyboardInteractivity, 0, interactivity);
}

// `serial` is the one the configure event delivered.
void AckConfigure(zwlr_layer_surface_v1* surface, std::uint32_t serial) {
    Send(surface, kAckConfigure, 0, serial);
}

// Frees the proxy as well; the pointer is dead after this call.
void DestroySurface(zwlr_layer_surface_v1* surface) {
    Send(surface, kSurfaceDestroy, WL_MARSHAL_FLAG_DESTROY);
}

}  // namespace layershell
