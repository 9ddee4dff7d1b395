// The reflash program's resources as the build compiled them in: its string
// tables in every language and any raw resources (built-in images).
#pragma once

#include <cstdint>
#include <span>

#include "platform/ResourceTable.h"

namespace korres {

std::span<const platform::ResourceData> ProgramResources();

}  // namespace korres
