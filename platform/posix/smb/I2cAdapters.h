// Which i2c-dev adapter the SMBus driver uses: the one the registry names, else
// the first whose name says it is an SMBus controller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/posix/devnodes/DeviceNodeLister.h"

namespace platform {

struct I2cAdapter {
    int number = 0;    // N of /dev/i2c-N
    std::string name;  // the adapter's name as sysfs gives it, without the line break
};

// The i2c-dev adapters the lister knows, in number order.
std::vector<I2cAdapter> ListI2cAdapters(DeviceNodeLister& lister);
// The adapters under <sysfsRoot>/class/i2c-dev, in number order.
std::vector<I2cAdapter> ListI2cAdapters(const std::string& sysfsRoot);

// `configured` is the registry value "SmbAdapter": a number (REG_DWORD, or a
// text of digits), a device name "i2c-N", or an adapter's name. A configured
// adapter is used as given (its device node may still be missing); a name
// that no adapter has chooses none, rather than some other adapter.
std::optional<int> ChooseSmbAdapter(const std::vector<I2cAdapter>& adapters,
                                    const std::optional<RegistryValue>& configured);

}  // namespace platform
