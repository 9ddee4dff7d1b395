// The registry file reader on arbitrary bytes: UTF-16LE and UTF-8 forms,
// continuation lines, hex values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/RegFileReader.h"
#include "platform/fake/MemoryRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    platform::MemoryRegistry store;
    platform::RegFileReader::Parse(bytes, platform::RegistryRoot::LocalMachine, store);
    platform::RegFileReader::Parse(bytes, platform::RegistryRoot::CurrentUser, store);
    return 0;
}
