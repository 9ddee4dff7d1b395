/*
 * Builds the resource table from compiled entries and the user's languages, taken from the
 * environment at each call.
 */
#include "platform/posix/resources/LinuxResources.h"

#include "platform/posix/resources/LocaleLanguages.h"

namespace platform {

std::unique_ptr<Resources> MakeLinuxResources(std::span<const ResourceData> compiled) {
    return std::make_unique<ResourceTable>(compiled, UserLanguagesFromEnvironment());
}

}  // namespace platform
