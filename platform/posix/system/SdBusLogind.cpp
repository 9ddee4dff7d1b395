/*
 * Reaches logind's manager object for three things: an inhibitor lock, a power-off, and the
 * signals sent around sleep and shutdown. Each operation opens its own connection with OpenBus;
 * Inhibit and PowerOff drop it on return, while Subscribe hands it to a Watcher. The Watcher
 * registers both matches first and then starts the thread that processes the bus. Its destructor
 * wakes that thread through an eventfd and joins it before the connection goes away.
 */
#include "platform/posix/system/SdBusLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// A login manager that does not answer must not hold up a reflash for long.
constexpr std::uint64_t kCallTimeoutUsec = 5 * 1000 * 1000;

struct BusCloser {
    // Queued outgoing messages are sent before the connection closes.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

class BusError {
public:
    ~BusError() { sd_bus_error_free(&m_error); }
    sd_bus_error* Get() { return &m_error; }

private:
    // sd-bus expects an initialised error to write into; the destructor frees whatever strings a
    // failed call put there.
    sd_bus_error m_error = SD_BUS_ERROR_NULL;
};

// A connection of its own for each caller: sd-bus objects are not shared
// between threads, and the calls are rare.
BusPtr OpenBus(const std::string& address) {
    sd_bus* raw = nullptr;
    if (address.empty()) {
        if (sd_bus_open_system(&raw) < 0)
            return {};
        BusPtr bus(raw);
        sd_bus_set_method_call_timeout(raw, kCallTimeoutUsec);
        return bus;
    }
    if (sd_bus_new(&raw) < 0)
        return {};
    // Owned from here on, so a failure in the setup steps below also releases the connection.
    BusPtr bus(raw);
    // Address and client role have to be set before the start. The client role makes sd-bus say
    // Hello to the bus daemon, which a plain peer connection would not do.
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_start(raw) < 0)
        return {};
    sd_bus_set_method_call_timeout(raw, kCallTimeoutUsec);
    return bus;
}

// Turns sd-bus's deadline, absolute microseconds on the monotonic clock, into poll's relative
// milliseconds; -1 waits without limit.
int PollTimeoutMs(sd_bus* bus) {
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) <= 0 || until == UINT64_MAX)
        return -1;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 1000000 +
                              static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
    // Rounded up so that poll does not wake just before the deadline and spin: 2500 µs left gives
    // 2 + 1 = 3 ms. A deadline already past gives 0.
    return until <= now ? 0 : static_cast<int>((until - now) / 1000 + 1);
}

}  // namespace

// Runs the connection that receives the signals on a thread of its own.
class SdBusLogind::Watcher : public LogindBus::Subscription {
public:
    Watcher(BusPtr bus, SignalHandler handler)
        : m_bus(std::move(bus)), m_handler(std::move(handler)) {}
    // When Start failed there is no thread to stop. The handler runs on the thread joined here, so
    // it must not destroy its own subscription.
    ~Watcher() override {
        if (m_thread.joinable()) {
            // An eventfd takes exactly eight bytes. Nobody reads it back, so it stays readable
            // even if the thread reaches poll only later.
            const std::uint64_t one = 1;
            (void)!::write(m_stop.Get(), &one, sizeof one);
            m_thread.join();
        }
    }

    bool Start() {
        m_stop = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        // Everything Run uses is in place before the thread starts; after that the connection
        // belongs to the thread until the join.
        if (!m_stop.Valid() || !Match("PrepareForSleep", m_sleepSlot) ||
            !Match("PrepareForShutdown", m_shutdownSlot))
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

private:
    bool Match(const char* member, SlotPtr& slot) {
        sd_bus_slot* raw = nullptr;
        // `this` is kept as the callback's user data, so a Watcher must stay at one address;
        // Subscribe holds it by unique_ptr.
        if (sd_bus_match_signal(m_bus.get(), &raw, kService, kPath, kManager, member, &OnSignal,
                                this) < 0)
            return false;
        slot.reset(raw);
        return true;
    }

    // Called from sd_bus_process on the watcher's thread, and shared by both matches; the member
    // name tells the signals apart. Returning 0 lets sd-bus carry on with the message.
    static int OnSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Watcher*>(userdata);
        // sd-bus writes a "b" value as an int; a C++ bool would be too small.
        int active = 0;
        if (sd_bus_message_read(message, "b", &active) < 0)
            return 0;
        const char* member = sd_bus_message_get_member(message);
        const LogindSignal signal = (member && std::strcmp(member, "PrepareForSleep") == 0)
                                        ? LogindSignal::PrepareForSleep
                                        : LogindSignal::PrepareForShutdown;
        self->m_handler(signal, active != 0);
        return 0;
    }

    void Run() {
        sd_bus* bus = m_bus.get();
        for (;;) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0)
                return;  // the connection is gone; nothing more will arrive
            // Drain everything before polling: messages sd-bus has already read into its queue
            // would not make the descriptor readable again.
            if (r > 0)
                continue;
            // Asked for anew in each round, because the events sd-bus waits for change with its
            // state.
            pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                             {m_stop.Get(), POLLIN, 0}};
            // An interrupted poll leaves revents at the initial 0, so the loop simply goes round
            // again.
            if (::poll(fds, 2, PollTimeoutMs(bus)) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
    }

    // Declared before the slots and so destroyed after them.
    BusPtr m_bus;
    SignalHandler m_handler;
    SlotPtr m_sleepSlot;
    SlotPtr m_shutdownSlot;
    UniqueFd m_stop;
    std::thread m_thread;
};

SdBusLogind::SdBusLogind(std::string address) : m_address(std::move(address)) {}

// The returned descriptor is the lock: logind holds the inhibition until it is closed, so it
// outlasts the connection opened here. The copy gets a number of at least 3, clear of the standard
// streams.
UniqueFd SdBusLogind::Inhibit(const InhibitRequest& request) {
    BusPtr bus = OpenBus(m_address);
    if (!bus)
        return {};
    BusError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus.get(), kService, kPath, kManager, "Inhibit", error.Get(), &raw,
                           "ssss", request.what.c_str(), request.who.c_str(), request.why.c_str(),
                           request.mode.c_str()) < 0)
        return {};
    MessagePtr reply(raw);
    int fd = -1;
    if (sd_bus_message_read(reply.get(), "h", &fd) < 0)
        return {};
    // The message owns its descriptor; the lock lives in our copy.
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

bool SdBusLogind::PowerOff() {
    BusPtr bus = OpenBus(m_address);
    if (!bus)
        return false;
    BusError error;
    // With 0, logind refuses when the user would first have to authenticate, instead of asking.
    // Success means the request was accepted, not that the system is already off.
    const int interactive = 0;
    return sd_bus_call_method(bus.get(), kService, kPath, kManager, "PowerOff", error.Get(),
                              nullptr, "b", interactive) >= 0;
}

std::unique_ptr<LogindBus::Subscription> SdBusLogind::Subscribe(SignalHandler handler) {
    BusPtr bus = OpenBus(m_address);
    if (!bus)
        return nullptr;
    auto watcher = std::make_unique<Watcher>(std::move(bus), std::move(handler));
    if (!watcher->Start())
        return nullptr;
    return watcher;
}

}  // namespace platform
