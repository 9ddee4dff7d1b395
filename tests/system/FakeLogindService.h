// A private D-Bus daemon with a stand-in login manager on it, so the sd-bus
// client is tested over a real bus. The stand-in only records: its PowerOff
// touches nothing.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/system/LogindBus.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return m_running; }
    std::string Address() const { return "unix:path=" + m_dir.File("bus"); }

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    bool m_running = false;
};

class FakeLogindService {
public:
    struct Inhibitor {
        platform::InhibitRequest request;
        std::shared_ptr<platform::UniqueFd> readEnd;
    };

    explicit FakeLogindService(const std::string& address);
    ~FakeLogindService();
    FakeLogindService(const FakeLogindService&) = delete;
    FakeLogindService& operator=(const FakeLogindService&) = delete;

    bool Running() const { return m_running; }
    // Sends the Manager's signal with its one boolean argument.
    void Emit(const std::string& member, bool active);

    std::vector<platform::InhibitRequest> Requests() const;
    // Locks of that mode whose holder has not closed them.
    int Held(const std::string& mode) const;
    std::vector<bool> PowerOffCalls() const;

    std::atomic<bool> refusePowerOff{false};

private:
    struct Bus;
    void Run();

    std::unique_ptr<Bus> m_bus;
    platform::UniqueFd m_wake;
    bool m_running = false;
    mutable std::mutex m_mutex;
    std::deque<std::pair<std::string, bool>> m_outgoing;
    bool m_stop = false;
    std::vector<Inhibitor> m_inhibitors;
    std::vector<bool> m_powerOffs;
    std::thread m_thread;

    friend struct ServiceCallbacks;
};

// Waits up to five seconds of real time for something another thread does.
bool Eventually(const std::function<bool()>& condition);

}  // namespace testsupport
