// Points the process-wide default platform at test doubles for one test and
// puts the originals back afterwards.
#pragma once

#include "platform/Platform.h"

namespace testsupport {

class DefaultPlatformScope {
public:
    DefaultPlatformScope() : m_saved(platform::DefaultPlatform()) {}
    ~DefaultPlatformScope() { platform::DefaultPlatform() = m_saved; }
    DefaultPlatformScope(const DefaultPlatformScope&) = delete;
    DefaultPlatformScope& operator=(const DefaultPlatformScope&) = delete;

    platform::Platform& operator*() { return platform::DefaultPlatform(); }
    platform::Platform* operator->() { return &platform::DefaultPlatform(); }

private:
    platform::Platform m_saved;
};

}  // namespace testsupport
