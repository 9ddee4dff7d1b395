// Linked into the window tests: they see the screen in its own pixels, as the
// programs they drive do (whose manifests declare them DPI-aware), so that
// places, sizes and screenshots agree at any display scaling.
#include <windows.h>

namespace {

[[maybe_unused]] const bool g_dpiAware = ::SetProcessDPIAware() != FALSE;

}  // namespace
