// The SMBus driver on Linux: an i2c-dev adapter, with SMBus block writes and
// block reads through the I2C_SMBUS call.
#pragma once

#include <memory>
#include <string>

#include "platform/Registry.h"
#include "platform/SmbDriver.h"
#include "platform/posix/devnodes/DeviceNodeLister.h"
#include "platform/posix/smb/I2cIo.h"

namespace platform {

class I2cSmbDriver : public SmbDriver {
public:
    struct Places {
        std::string sysfsRoot = "/sys";
        std::string deviceFolder = "/dev";
    };

    // The registry and the calls must outlive the driver and every channel it opens.
    // Adapters listed from the folder tree of `places`.
    I2cSmbDriver(Registry& registry, I2cIo& io, Places places);
    // Adapters listed by `lister`, nodes under /dev.
    I2cSmbDriver(Registry& registry, I2cIo& io, std::unique_ptr<DeviceNodeLister> lister);

    // Opens /dev/i2c-N of the adapter chosen at this moment; null when there is
    // none, it cannot be opened, or it cannot do SMBus block reads and writes.
    std::unique_ptr<SmbChannel> Open() override;
    DeviceAccessError LastOpenError() const override { return m_lastError; }

    // Where the adapter choice is configured.
    static constexpr const char16_t* kParametersKey =
        u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
    static constexpr const char16_t* kAdapterValue = u"SmbAdapter";
    // The call an open failure names when no adapter could be chosen.
    static constexpr const char* kFindAdapter = "find adapter";

private:
    Registry& m_registry;
    I2cIo& m_io;
    Places m_places;
    std::unique_ptr<DeviceNodeLister> m_lister;
    DeviceAccessError m_lastError;
};

// The driver the program uses on Linux, with the real system calls.
std::unique_ptr<SmbDriver> CreateLinuxSmbDriver(Registry& registry);

}  // namespace platform
