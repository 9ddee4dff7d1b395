/*
 * Runs a private dbus-daemon and, on a background thread, answers Inhibit and PowerOff calls over
 * it. The bus must be up before the service connects to its address. While the thread runs, it
 * alone touches the sd_bus connection: Emit only queues a signal and wakes it through an eventfd.
 * The callbacks record calls under m_mutex, and the query methods read the records under the same
 * lock. An inhibitor lock is a pipe whose write end the client holds, so its release shows as a
 * hang-up on the read end.
 */
#include "tests/system/FakeLogindService.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace testsupport {

bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

PrivateBus::PrivateBus() {
    const std::string config = m_dir.File("bus.conf");
    WriteFile(config,
              "<busconfig>\n"
              "  <listen>unix:path=" +
                  m_dir.File("bus") +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow user=\"*\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    // The daemon prints its address once it accepts connections.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    platform::UniqueFd readEnd(ready[0]);
    platform::UniqueFd writeEnd(ready[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy at descriptor 3 does not inherit close-on-exec, so the daemon can write to it; the
    // number must match --print-address=3.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 3);
    const std::string configArg = "--config-file=" + config;
    const char* argv[] = {"dbus-daemon", configArg.c_str(),   "--nofork",
                          "--nopidfile", "--print-address=3", nullptr};
    const int spawned =
        posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a daemon that dies early gives end of file: read returns
    // 0 and m_running stays false at once, not after the full 5000 ms.
    writeEnd.Reset();
    // posix_spawnp returns the error instead of setting errno, and m_pid is unspecified after a
    // failure, so it goes back to -1 for the destructor.
    if (spawned != 0) {
        m_pid = -1;
        return;
    }
    pollfd p{readEnd.Get(), POLLIN, 0};
    char c = 0;
    m_running = ::poll(&p, 1, 5000) == 1 && ::read(readEnd.Get(), &c, 1) == 1;
}

PrivateBus::~PrivateBus() {
    // A pid of -1 would make kill signal every process it may reach. The waitpid also ensures the
    // daemon is gone before m_dir is destroyed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

struct FakeLogindService::Bus {
    ~Bus() {
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
    }
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
};

struct ServiceCallbacks {
    static int Inhibit(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakeLogindService*>(userdata);
        const char* fields[4] = {};
        if (sd_bus_message_read(m, "ssss", &fields[0], &fields[1], &fields[2], &fields[3]) < 0)
            return -EINVAL;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -errno;
        {
            // Recorded before the reply goes out, so a client that has its lock already finds it
            // in Requests and Held.
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_inhibitors.push_back({{fields[0], fields[1], fields[2], fields[3]},
                                          std::make_shared<platform::UniqueFd>(ends[0])});
        }
        // The service's own write end must be closed after this, or the pipe would never hang up
        // and Held would count the lock forever.
        const int r = sd_bus_reply_method_return(m, "h", ends[1]);  // the reply sends a copy
        ::close(ends[1]);
        return r;
    }

    static int PowerOff(sd_bus_message* m, void* userdata, sd_bus_error* error) {
        auto* self = static_cast<FakeLogindService*>(userdata);
        int interactive = 0;
        if (sd_bus_message_read(m, "b", &interactive) < 0)
            return -EINVAL;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // A refused call is recorded too, so PowerOffCalls counts attempts, not successes.
        self->m_powerOffs.push_back(interactive != 0);
        if (self->refusePowerOff)
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "refused");
        return sd_bus_reply_method_return(m, "");
    }
};

namespace {

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", ServiceCallbacks::Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PowerOff", "b", "", ServiceCallbacks::PowerOff, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
    SD_BUS_VTABLE_END};

}  // namespace

FakeLogindService::FakeLogindService(const std::string& address) : m_bus(std::make_unique<Bus>()) {
    m_wake = platform::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    sd_bus*& bus = m_bus->bus;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
        return;
    // The object is in place before the name is requested, so whoever sees the name finds the
    // object behind it.
    if (sd_bus_add_object_vtable(bus, &m_bus->slot, "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", kManagerVtable, this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0)
        return;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

FakeLogindService::~FakeLogindService() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(m_wake.Get(), &one, sizeof one);
        m_thread.join();
    }
}

void FakeLogindService::Emit(const std::string& member, bool active) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outgoing.emplace_back(member, active);
    }
    const std::uint64_t one = 1;
    (void)!::write(m_wake.Get(), &one, sizeof one);
}

void FakeLogindService::Run() {
    sd_bus* bus = m_bus->bus;
    for (;;) {
        std::deque<std::pair<std::string, bool>> outgoing;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            // Taken under the lock but sent without it; sd_bus_process below runs callbacks that
            // lock m_mutex themselves, so still holding it there would deadlock.
            outgoing.swap(m_outgoing);
        }
        for (const auto& [member, active] : outgoing)
            sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               member.c_str(), "b", static_cast<int>(active));
        if (!outgoing.empty())
            sd_bus_flush(bus);
        // Handles one step at a time. After a positive result more messages may already be
        // buffered in sd-bus, which poll would not report, so the loop goes round again before
        // waiting.
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return;
        if (r > 0)
            continue;
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                         {m_wake.Get(), POLLIN, 0}};
        ::poll(fds, 2, 100);
        // Reading resets the eventfd counter; left alone, it would make each later poll return at
        // once.
        if (fds[1].revents) {
            std::uint64_t count = 0;
            (void)!::read(m_wake.Get(), &count, sizeof count);
        }
    }
}

std::vector<platform::InhibitRequest> FakeLogindService::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<platform::InhibitRequest> out;
    // Released locks stay listed, because m_inhibitors only grows.
    for (const auto& i : m_inhibitors)
        out.push_back(i.request);
    return out;
}

int FakeLogindService::Held(const std::string& mode) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int held = 0;
    for (const auto& i : m_inhibitors) {
        // With a zero timeout, poll returns 0 while a write end is still open and 1 after the last
        // copy is closed. Of two block locks with one closed, the count is 1.
        pollfd p{i.readEnd->Get(), POLLIN, 0};
        if (i.request.mode == mode && ::poll(&p, 1, 0) == 0)
            ++held;
    }
    return held;
}

std::vector<bool> FakeLogindService::PowerOffCalls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_powerOffs;
}

}  // namespace testsupport
