// The Linux resources backend: tables compiled into the program, and the user's
// interface languages from the locale environment.
#pragma once

#include <span>

#include "platform/ResourceTable.h"

namespace platform {

// A backend that lives for the rest of the process, ready for Platform::resources.
Resources* MakeLinuxResources(std::span<const ResourceData> compiled);

}  // namespace platform
