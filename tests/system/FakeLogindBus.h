// A logind double: inhibitor locks are pipes whose read end shows whether the
// lock is still held, signals are raised by the test on its own thread, and a
// power-off is only counted.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/system/LogindBus.h"

namespace testsupport {

class FakeLogindBus : public platform::LogindBus {
public:
    platform::UniqueFd Inhibit(const platform::InhibitRequest& request) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!reachable || refusedWhat.count(request.what))
            return {};
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        m_locks.push_back({request, std::make_shared<platform::UniqueFd>(ends[0])});
        return platform::UniqueFd(ends[1]);
    }

    bool PowerOff() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++powerOffs;
        return reachable && powerOffAccepted;
    }

    std::unique_ptr<Subscription> Subscribe(SignalHandler handler) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!reachable)
            return nullptr;
        m_handler = std::move(handler);
        return std::make_unique<Sub>(*this);
    }

    // False when nobody is subscribed.
    bool Emit(platform::LogindSignal signal, bool active) {
        SignalHandler handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handler = m_handler;
        }
        if (!handler)
            return false;
        handler(signal, active);
        return true;
    }

    // Locks of that mode (and that "what") still held.
    int Held(const std::string& mode, const std::string& what = "") const {
        std::lock_guard<std::mutex> lock(m_mutex);
        int held = 0;
        for (const auto& l : m_locks) {
            if (l.request.mode != mode || (!what.empty() && l.request.what != what))
                continue;
            pollfd p{l.readEnd->Get(), POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)  // no hang-up: a writer still holds it
                ++held;
        }
        return held;
    }

    int Taken() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_locks.size());
    }

    std::vector<platform::InhibitRequest> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<platform::InhibitRequest> out;
        for (const auto& l : m_locks)
            out.push_back(l.request);
        return out;
    }

    bool Subscribed() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<bool>(m_handler);
    }

    bool reachable = true;
    std::set<std::string> refusedWhat;  // inhibitor requests of these kinds are refused
    bool powerOffAccepted = true;
    int powerOffs = 0;

private:
    struct Lock {
        platform::InhibitRequest request;
        std::shared_ptr<platform::UniqueFd> readEnd;
    };
    class Sub : public Subscription {
    public:
        explicit Sub(FakeLogindBus& bus) : m_bus(bus) {}
        ~Sub() override {
            std::lock_guard<std::mutex> lock(m_bus.m_mutex);
            m_bus.m_handler = nullptr;
        }

    private:
        FakeLogindBus& m_bus;
    };

    mutable std::mutex m_mutex;
    std::vector<Lock> m_locks;
    SignalHandler m_handler;
};

}  // namespace testsupport
