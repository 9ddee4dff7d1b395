// logind reached over the system bus with sd-bus.
#pragma once

#include <string>

#include "platform/posix/system/LogindBus.h"

namespace platform {

class SdBusLogind : public LogindBus {
public:
    // `address` empty: the system bus; otherwise a D-Bus address to use instead.
    explicit SdBusLogind(std::string address = "");

    UniqueFd Inhibit(const InhibitRequest& request) override;
    bool PowerOff() override;
    std::unique_ptr<Subscription> Subscribe(SignalHandler handler) override;

private:
    class Watcher;
    std::string m_address;
};

}  // namespace platform
