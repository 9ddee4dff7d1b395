/*
 * Turns logind's sleep and shutdown signals into session events and holds the inhibitor locks that
 * go with them. Watch returns a Watcher, which keeps a delay lock while waiting, runs the handler
 * on a signal and then lets go of the lock. RefuseSuspend returns an Inhibitor holding a block
 * lock. Destroying the returned object ends its effect.
 */
#include "platform/posix/system/LinuxSessionEvents.h"

#include <mutex>

namespace platform {

namespace {

constexpr const char* kWho = "KorvantelReflash";

}  // namespace

class LinuxSessionEvents::Inhibitor : public SessionHold {
public:
    explicit Inhibitor(UniqueFd lock) : m_lock(std::move(lock)) {}

private:
    UniqueFd m_lock;
};

class LinuxSessionEvents::Watcher : public SessionHold {
public:
    Watcher(std::shared_ptr<LogindBus> bus, Handler handler)
        : m_bus(std::move(bus)), m_handler(std::move(handler)) {}
    ~Watcher() override {
        m_subscription.reset();  // no signal runs past this point
    }

    // The delay lock is taken before subscribing, so that the first signal already finds it held.
    // Only a failed subscription counts as failure; without the lock, events are still reported.
    bool Start() {
        TakeDelay();
        m_subscription = m_bus->Subscribe(
            [this](LogindSignal signal, bool active) { OnSignal(signal, active); });
        return m_subscription != nullptr;
    }

private:
    void OnSignal(LogindSignal signal, bool active) {
        if (!active) {
            TakeDelay();  // resumed, or the shutdown was called off: ready for the next one
            return;
        }
        // Runs on the bus's thread with the delay lock still held and m_mutex free. The system
        // waits for the handler only as long as logind's delay limit allows.
        m_handler(signal == LogindSignal::PrepareForSleep ? SessionEvent::SuspendNotice
                                                          : SessionEvent::Shutdown);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delay.Reset();  // handled: the system may go on
    }

    void TakeDelay() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Start runs on the caller's thread and signals on the bus's, hence the mutex. A lock
        // still held is kept, not taken twice.
        if (!m_delay.Valid())
            m_delay =
                m_bus->Inhibit({"sleep:shutdown", kWho,
                                "Stopping a firmware update before the system goes down", "delay"});
    }

    std::shared_ptr<LogindBus> m_bus;
    Handler m_handler;
    std::mutex m_mutex;
    UniqueFd m_delay;
    std::unique_ptr<LogindBus::Subscription> m_subscription;
};

LinuxSessionEvents::LinuxSessionEvents(std::shared_ptr<LogindBus> bus) : m_bus(std::move(bus)) {}

std::unique_ptr<SessionHold> LinuxSessionEvents::Watch(Handler handler) {
    if (!m_bus || !handler)
        return nullptr;
    auto watcher = std::make_unique<Watcher>(m_bus, std::move(handler));
    if (!watcher->Start())
        return nullptr;
    return watcher;
}

std::unique_ptr<SessionHold> LinuxSessionEvents::RefuseSuspend() {
    if (!m_bus)
        return nullptr;
    UniqueFd lock = m_bus->Inhibit(
        {"sleep", kWho, "A firmware update must not be interrupted by a suspend", "block"});
    // Null tells the caller that suspend is not being refused.
    if (!lock.Valid())
        return nullptr;
    return std::make_unique<Inhibitor>(std::move(lock));
}

}  // namespace platform
