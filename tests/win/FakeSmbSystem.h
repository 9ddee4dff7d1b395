// The system's file and device control calls as the SMBus driver backend makes
// them, played over a driver of the test's (or none, as when the driver is not
// installed). Every call is kept as it came. The header names no system type,
// so that tests of the portable transport code can use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SmbDriver.h"

namespace platform {
class Win32SmbApi;
}

namespace wintest {

struct FakeSmbLog {
    struct Call {
        std::uint32_t code = 0;
        std::uint32_t inSize = 0;
        std::uint32_t outSize = 0;
        bool oneBuffer = false;  // the answer comes back in the request's own record
        std::vector<std::uint8_t> request;
    };
    std::vector<std::string> opened;
    int opensWithOtherModes = 0;  // not for exclusive reading and writing of an existing device
    std::vector<Call> calls;
    int liveHandles = 0;
};

class FakeSmbSystem {
public:
    // Without a driver, \\.\SmbDriver does not exist.
    explicit FakeSmbSystem(platform::SmbDriver* driver);
    ~FakeSmbSystem();
    FakeSmbSystem(const FakeSmbSystem&) = delete;
    FakeSmbSystem& operator=(const FakeSmbSystem&) = delete;

    platform::Win32SmbApi& Api();

    bool callsFail = false;  // every device control request fails
    FakeSmbLog log;

private:
    class Calls;
    std::unique_ptr<Calls> m_calls;
};

}  // namespace wintest
