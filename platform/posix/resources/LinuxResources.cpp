#include "LinuxResources.h"

#include "LocaleLanguages.h"

namespace platform {

std::unique_ptr<Resources> MakeLinuxResources(std::span<const ResourceData> compiled) {
    return std::make_unique<ResourceTable>(compiled, UserLanguagesFromEnvironment());
}

}  // namespace platform
