/*
 * Presents a raw device as one path per top-level collection and opens such a path as a port.
 * Enumeration opens each node just long enough to parse its descriptor; Open repeats both steps,
 * so the collection number is checked against the descriptor as it is now. Failures of the bus,
 * the descriptor and the number check are all gathered in m_lastError, which lasts until the next
 * Open.
 */
#include "platform/HidCollectionHost.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/HidCollectionPort.h"
#include "platform/HidReportDescriptor.h"

namespace platform {

namespace {

// The collections of an open raw device; false with the reason when its
// descriptor cannot be had or read.
bool ReadCollections(HidRawDevice& device, HidReportDescriptor& descriptor,
                     DeviceAccessError& error) {
    std::vector<std::uint8_t> bytes;
    if (!device.GetReportDescriptor(bytes)) {
        // EIO stands in when the device gives no number, since an error of 0 would read as no
        // failure at all.
        error.error = device.LastError() != 0 ? device.LastError() : EIO;
        error.call = "report descriptor";
        return false;
    }
    if (!descriptor.Parse(bytes.data(), bytes.size())) {
        error.error = EINVAL;
        error.call = "report descriptor: " + descriptor.Error();
        return false;
    }
    return true;
}

// Splits "node#N" into the node and N; false for a path without a number.
bool SplitPath(const std::string& path, std::string& node, std::size_t& index) {
    const std::size_t at = path.rfind(HidCollectionHost::kCollectionSeparator);
    // From the separator on, two to four characters are accepted, so the number has one to three
    // digits: "#0" and "#255" pass, "#" and "#1000" do not. Searching from the end lets the node's
    // own name contain the separator.
    if (at == std::string::npos || at + 1 >= path.size() || path.size() - at > 4)
        return false;
    index = 0;
    for (std::size_t i = at + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9')
            return false;
        index = index * 10 + static_cast<std::size_t>(path[i] - '0');
    }
    node = path.substr(0, at);
    return true;
}

}  // namespace

HidCollectionHost::HidCollectionHost(std::unique_ptr<HidRawBus> bus) : m_bus(std::move(bus)) {}

std::string HidCollectionHost::CollectionPath(const std::string& node, std::size_t index) {
    return node + kCollectionSeparator + std::to_string(index);
}

bool HidCollectionHost::EnumerateDevices(std::vector<std::string>& paths) {
    paths.clear();
    std::vector<std::string> nodes;
    if (!m_bus->EnumerateNodes(nodes))
        return false;
    for (const std::string& node : nodes) {
        DeviceAccessError error;
        HidReportDescriptor descriptor;
        auto device = m_bus->OpenNode(node, error);
        if (!device || !ReadCollections(*device, descriptor, error) ||
            descriptor.Collections().empty()) {
            paths.push_back(node);
            continue;
        }
        for (std::size_t i = 0; i < descriptor.Collections().size(); ++i)
            paths.push_back(CollectionPath(node, i));
    }
    return true;
}

std::unique_ptr<HidPort> HidCollectionHost::Open(const std::string& path) {
    m_lastError = DeviceAccessError();
    std::string node = path;
    std::size_t index = 0;
    // When the split fails, node keeps the whole path. A raw device's own path is therefore still
    // opened and read, which yields the real reason; only if both succeed does it end in ENOENT
    // below.
    const bool isCollection = SplitPath(path, node, index);
    m_lastError.node = node;
    auto device = m_bus->OpenNode(node, m_lastError);
    if (!device)
        return nullptr;
    HidReportDescriptor descriptor;
    if (!ReadCollections(*device, descriptor, m_lastError))
        return nullptr;
    if (!isCollection || index >= descriptor.Collections().size()) {
        m_lastError.error = ENOENT;
        m_lastError.call = "no such top-level collection";
        return nullptr;
    }
    return std::make_unique<HidCollectionPort>(std::move(device), descriptor.Collections()[index]);
}

}  // namespace platform
