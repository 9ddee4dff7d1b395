// The few calls the backends make to the login manager (logind), behind a seam
// so that tests run against a fake bus.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/posix/system/UniqueFd.h"

namespace platform {

enum class LogindSignal { PrepareForSleep, PrepareForShutdown };

struct InhibitRequest {
    std::string what;  // "sleep", "idle", "shutdown", joined by ":"
    std::string who;
    std::string why;
    std::string mode;  // "block" or "delay"
};

class LogindBus {
public:
    // Signals arrive for as long as this lives.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };
    // `active` is the signal's argument: true before the event, false when it
    // is over (resumed) or was cancelled.
    using SignalHandler = std::function<void(LogindSignal signal, bool active)>;

    virtual ~LogindBus() = default;

    // The inhibitor lock lasts until the descriptor is closed; invalid on failure.
    virtual UniqueFd Inhibit(const InhibitRequest& request) = 0;
    // Asks for a power-off without asking anybody; true when accepted.
    virtual bool PowerOff() = 0;
    // PrepareForSleep and PrepareForShutdown go to `handler`, on a thread of
    // the bus's own. Null when the bus cannot be reached.
    virtual std::unique_ptr<Subscription> Subscribe(SignalHandler handler) = 0;
};

}  // namespace platform
