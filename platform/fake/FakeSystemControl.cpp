/*
 * Records each request before giving the preset answer, so refused power-offs and failed starts
 * are logged too.
 */
#include "platform/fake/FakeSystemControl.h"

namespace platform {

bool FakeSystemControl::PowerOff() {
    ++powerOffRequests;
    return powerOffAccepted;
}

bool FakeSystemControl::ShellOpen(std::string_view file, std::string_view parameters) {
    starts.push_back({std::string(file), std::string(parameters)});
    return startSucceeds;
}

}  // namespace platform
