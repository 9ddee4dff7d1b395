// Session events on Linux through logind: PrepareForSleep is the suspend
// notice, PrepareForShutdown the end of the session; a delay inhibitor gives
// the handler its moment before the system goes on, and a block inhibitor on
// sleep refuses suspend requests.
#pragma once

#include <memory>

#include "platform/SessionEvents.h"
#include "platform/posix/system/LogindBus.h"

namespace platform {

class LinuxSessionEvents : public SessionEvents {
public:
    explicit LinuxSessionEvents(std::shared_ptr<LogindBus> bus);

    std::unique_ptr<SessionHold> Watch(Handler handler) override;
    std::unique_ptr<SessionHold> RefuseSuspend() override;

private:
    class Watcher;
    class Inhibitor;
    std::shared_ptr<LogindBus> m_bus;
};

}  // namespace platform
