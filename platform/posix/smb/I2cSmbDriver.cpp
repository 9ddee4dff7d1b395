/*
 * Opens the SMBus adapter in steps: choose a number, open its device node, ask what the adapter
 * can do, and hand the descriptor to a channel. Each step that fails records its path, call and
 * error number in m_lastError and returns null. LinuxSmbDriver bundles this driver with the real
 * system calls.
 */
#include "platform/posix/smb/I2cSmbDriver.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>

#include "platform/posix/smb/I2cAdapters.h"
#include "platform/posix/smb/I2cSmbChannel.h"

namespace platform {

// The lister is built from m_places, not from the moved-from parameter, so m_places must stay
// declared before m_lister.
I2cSmbDriver::I2cSmbDriver(Registry& registry, I2cIo& io, Places places)
    : m_registry(registry),
      m_io(io),
      m_places(std::move(places)),
      m_lister(std::make_unique<SysfsTreeLister>(m_places.sysfsRoot + "/class",
                                                 m_places.deviceFolder)) {}

I2cSmbDriver::I2cSmbDriver(Registry& registry, I2cIo& io, std::unique_ptr<DeviceNodeLister> lister)
    : m_registry(registry), m_io(io), m_lister(std::move(lister)) {}

std::unique_ptr<SmbChannel> I2cSmbDriver::Open() {
    // Cleared first, so that a successful open does not leave an earlier failure behind.
    m_lastError = DeviceAccessError();
    const std::optional<int> adapter = ChooseSmbAdapter(
        ListI2cAdapters(*m_lister),
        m_registry.QueryValue(RegistryRoot::LocalMachine, kParametersKey, kAdapterValue));
    if (!adapter || *adapter < 0) {
        // Without the i2c-dev module no adapter is listed at all.
        m_lastError = {m_places.deviceFolder + "/i2c-*", kFindAdapter, ENODEV};
        return nullptr;
    }
    const std::string node = m_places.deviceFolder + "/i2c-" + std::to_string(*adapter);
    const int fd = m_io.Open(node);
    if (fd < 0) {
        m_lastError = {node, "open", errno ? errno : EIO};
        return nullptr;
    }
    // The register windows move as SMBus blocks; an adapter without them cannot serve.
    unsigned long functions = 0;
    if (m_io.Ioctl(fd, I2C_FUNCS, &functions) < 0) {
        m_lastError = {node, "I2C_FUNCS", errno ? errno : EIO};
    } else if ((functions & I2C_FUNC_SMBUS_BLOCK_DATA) != I2C_FUNC_SMBUS_BLOCK_DATA) {
        // The mask joins the block read and block write bits, so an adapter with just one of them
        // is refused too.
        m_lastError = {node, "I2C_FUNCS", EOPNOTSUPP};
    } else {
        // From here the channel owns the descriptor and closes it; the two failing branches fall
        // through to Close instead.
        return std::make_unique<I2cSmbChannel>(m_io, fd, node);
    }
    m_io.Close(fd);
    return nullptr;
}

namespace {

// Keeps the real calls alive as long as the driver that uses them.
class LinuxSmbDriver : public SmbDriver {
public:
    explicit LinuxSmbDriver(Registry& registry)
        : m_driver(registry, m_io, CreateSdDeviceLister()) {}
    std::unique_ptr<SmbChannel> Open() override { return m_driver.Open(); }
    DeviceAccessError LastOpenError() const override { return m_driver.LastOpenError(); }

private:
    // Declared before m_driver, which keeps a reference to it: it is built first and destroyed
    // last.
    SystemI2cIo m_io;
    I2cSmbDriver m_driver;
};

}  // namespace

std::unique_ptr<SmbDriver> CreateLinuxSmbDriver(Registry& registry) {
    return std::make_unique<LinuxSmbDriver>(registry);
}

}  // namespace platform
