// The client side of the wlr layer-shell protocol (version 4), which no Debian
// package ships as XML: the two interfaces' tables and the requests the
// magnifier sends, marshalled through libwayland-client like generated code.
#pragma once

#include <wayland-client.h>

#include <cstdint>

extern "C" {
extern const struct wl_interface zwlr_layer_shell_v1_interface;
extern const struct wl_interface zwlr_layer_surface_v1_interface;
}

struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace layershell {

constexpr std::uint32_t kVersion = 4;

enum Layer : std::uint32_t { kLayerOverlay = 3 };
enum Anchor : std::uint32_t {
    kAnchorTop = 1,
    kAnchorBottom = 2,
    kAnchorLeft = 4,
    kAnchorRight = 8
};
enum KeyboardInteractivity : std::uint32_t { kKeyboardExclusive = 1 };

struct SurfaceListener {
    void (*configure)(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                      std::uint32_t width, std::uint32_t height);
    void (*closed)(void* data, zwlr_layer_surface_v1* surface);
};

zwlr_layer_surface_v1* GetLayerSurface(zwlr_layer_shell_v1* shell, wl_surface* surface,
                                       wl_output* output, std::uint32_t layer,
                                       const char* nameSpace);
void DestroyShell(zwlr_layer_shell_v1* shell);
int AddListener(zwlr_layer_surface_v1* surface, const SurfaceListener* listener, void* data);
void SetSize(zwlr_layer_surface_v1* surface, std::uint32_t width, std::uint32_t height);
void SetAnchor(zwlr_layer_surface_v1* surface, std::uint32_t anchor);
void SetExclusiveZone(zwlr_layer_surface_v1* surface, std::int32_t zone);
void SetKeyboardInteractivity(zwlr_layer_surface_v1* surface, std::uint32_t interactivity);
void AckConfigure(zwlr_layer_surface_v1* surface, std::uint32_t serial);
void DestroySurface(zwlr_layer_surface_v1* surface);

}  // namespace layershell
