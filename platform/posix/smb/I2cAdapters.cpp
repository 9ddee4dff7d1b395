/*
 * Lists the i2c-dev adapters and picks the one to use. ListI2cAdapters keeps the nodes whose
 * system name has the "i2c-N" form and sorts them by number; ChooseSmbAdapter then works on that
 * list. A configured value alone decides when there is one, and only without it are the adapter
 * names searched for the SMBus mark.
 */
#include "platform/posix/smb/I2cAdapters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "platform/TextConvert.h"

namespace platform {

namespace {

constexpr std::string_view kDevicePrefix = "i2c-";
constexpr std::string_view kSmbusMark = "SMBus";

// Digits only: from_chars by itself would accept a leading minus. A number too large for int, such
// as 2147483648, gives none.
std::optional<int> ParseNumber(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int> DeviceNumber(std::string_view deviceName) {
    if (!deviceName.starts_with(kDevicePrefix))
        return std::nullopt;
    return ParseNumber(deviceName.substr(kDevicePrefix.size()));
}

// The text of a string value, without its terminator.
std::string ValueText(const RegistryValue& value) {
    std::u16string text;
    // Two bytes make one UTF-16 unit, low byte first. The text ends at the first zero unit, and an
    // odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return kortext::Utf16ToUtf8(text);
}

std::optional<int> ChooseConfigured(const std::vector<I2cAdapter>& adapters,
                                    const RegistryValue& value) {
    std::optional<int> number;
    if (value.type == kRegDword && value.data.size() == 4) {
        // A value with the top bit set comes out negative, which I2cSmbDriver::Open turns down.
        number = static_cast<int>(value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                  (value.data[3] << 24));
    } else if (value.type == kRegSz || value.type == kRegExpandSz) {
        const std::string text = ValueText(value);
        number = ParseNumber(text);
        // The readings are tried in order: "3", then "i2c-3", then an adapter's name. Only the
        // last needs the adapter to be in the list.
        if (!number)
            number = DeviceNumber(text);
        if (!number) {
            for (const I2cAdapter& a : adapters)
                if (a.name == text)
                    return a.number;
        }
    }
    return number;
}

}  // namespace

std::vector<I2cAdapter> ListI2cAdapters(DeviceNodeLister& lister) {
    std::vector<I2cAdapter> adapters;
    std::vector<DeviceNode> nodes;
    lister.List("i2c-dev", nodes);
    for (const DeviceNode& node : nodes) {
        const std::optional<int> number = DeviceNumber(node.sysname);
        if (number)
            adapters.push_back({*number, node.name});
    }
    // The order matters to ChooseSmbAdapter: its first match by name is thereby the
    // lowest-numbered one.
    std::sort(adapters.begin(), adapters.end(),
              [](const I2cAdapter& a, const I2cAdapter& b) { return a.number < b.number; });
    return adapters;
}

std::vector<I2cAdapter> ListI2cAdapters(const std::string& sysfsRoot) {
    SysfsTreeLister lister((std::filesystem::path(sysfsRoot) / "class").string(), "/dev");
    return ListI2cAdapters(lister);
}

std::optional<int> ChooseSmbAdapter(const std::vector<I2cAdapter>& adapters,
                                    const std::optional<RegistryValue>& configured) {
    if (configured)
        return ChooseConfigured(adapters, *configured);
    for (const I2cAdapter& a : adapters)
        if (a.name.find(kSmbusMark) != std::string::npos)
            return a.number;
    return std::nullopt;
}

}  // namespace platform
