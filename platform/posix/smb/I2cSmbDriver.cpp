#include "I2cSmbDriver.h"

#include "I2cAdapters.h"
#include "I2cSmbChannel.h"

namespace platform {

I2cSmbDriver::I2cSmbDriver(Registry& registry, I2cIo& io, Places places)
    : m_registry(registry), m_io(io), m_places(std::move(places)) {}

std::unique_ptr<SmbChannel> I2cSmbDriver::Open() {
    const std::optional<int> adapter = ChooseSmbAdapter(
        ListI2cAdapters(m_places.sysfsRoot),
        m_registry.QueryValue(RegistryRoot::LocalMachine, kParametersKey, kAdapterValue));
    if (!adapter || *adapter < 0)
        return nullptr;
    const int fd = m_io.Open(m_places.deviceFolder + "/i2c-" + std::to_string(*adapter));
    if (fd < 0)
        return nullptr;
    return std::make_unique<I2cSmbChannel>(m_io, fd);
}

namespace {

// Keeps the real calls alive as long as the driver that uses them.
class LinuxSmbDriver : public SmbDriver {
public:
    explicit LinuxSmbDriver(Registry& registry) : m_driver(registry, m_io) {}
    std::unique_ptr<SmbChannel> Open() override { return m_driver.Open(); }

private:
    SystemI2cIo m_io;
    I2cSmbDriver m_driver;
};

}  // namespace

std::unique_ptr<SmbDriver> CreateLinuxSmbDriver(Registry& registry) {
    return std::make_unique<LinuxSmbDriver>(registry);
}

}  // namespace platform
