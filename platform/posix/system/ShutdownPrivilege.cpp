/*
 * Checks the effective user id first, then the process's effective capabilities; if these cannot
 * be read, the answer is no.
 */
#include "platform/posix/system/ShutdownPrivilege.h"

#include <sys/capability.h>
#include <unistd.h>

namespace platform {

bool ProcessMayShutDown() {
    if (::geteuid() == 0)
        return true;
    cap_t caps = cap_get_proc();
    if (!caps)
        return false;
    cap_flag_value_t value = CAP_CLEAR;
    const bool held =
        cap_get_flag(caps, CAP_SYS_BOOT, CAP_EFFECTIVE, &value) == 0 && value == CAP_SET;
    cap_free(caps);
    return held;
}

}  // namespace platform
