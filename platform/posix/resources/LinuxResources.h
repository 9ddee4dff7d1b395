// The Linux resources backend: tables compiled into the program, and the user's
// interface languages from the locale environment.
#pragma once

#include <memory>
#include <span>

#include "platform/ResourceTable.h"

namespace platform {

// The caller owns the backend and keeps it while Platform::resources points to it.
std::unique_ptr<Resources> MakeLinuxResources(std::span<const ResourceData> compiled);

}  // namespace platform
