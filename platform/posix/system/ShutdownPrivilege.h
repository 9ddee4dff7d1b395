// Whether this process may shut the system down, as Linux decides it.
#pragma once

namespace platform {

// Effective root, or the CAP_SYS_BOOT capability in the effective set.
bool ProcessMayShutDown();

}  // namespace platform
