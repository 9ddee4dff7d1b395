// The SMBus driver on Linux: an i2c-dev adapter, with SMBus block writes and
// block reads through the I2C_SMBUS call.
#pragma once

#include <memory>
#include <string>

#include "I2cIo.h"
#include "platform/Registry.h"
#include "platform/SmbDriver.h"

namespace platform {

class I2cSmbDriver : public SmbDriver {
public:
    struct Places {
        std::string sysfsRoot = "/sys";
        std::string deviceFolder = "/dev";
    };

    // The registry and the calls must outlive the driver and every channel it opens.
    I2cSmbDriver(Registry& registry, I2cIo& io, Places places);
    I2cSmbDriver(Registry& registry, I2cIo& io) : I2cSmbDriver(registry, io, Places()) {}

    // Opens /dev/i2c-N of the adapter chosen at this moment; null when there is
    // none or it cannot be opened.
    std::unique_ptr<SmbChannel> Open() override;

    // Where the adapter choice is configured.
    static constexpr const char16_t* kParametersKey =
        u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
    static constexpr const char16_t* kAdapterValue = u"SmbAdapter";

private:
    Registry& m_registry;
    I2cIo& m_io;
    Places m_places;
};

// The driver the program uses on Linux, with the real system calls.
std::unique_ptr<SmbDriver> CreateLinuxSmbDriver(Registry& registry);

}  // namespace platform
