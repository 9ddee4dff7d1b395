#include "LinuxResources.h"

#include "LocaleLanguages.h"

namespace platform {

Resources* MakeLinuxResources(std::span<const ResourceData> compiled) {
    // Never destroyed: objects torn down at exit may still load strings.
    return new ResourceTable(compiled, UserLanguagesFromEnvironment());
}

}  // namespace platform
