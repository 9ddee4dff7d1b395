/*
 * Lists the device nodes of a subsystem from one of two sources, sd-device or a plain folder tree.
 * Both listers clear the caller's vector, fill it with one DeviceNode per device and pass it
 * through SortByNumber, so callers see the same order whichever source is behind the interface. A
 * lister returns false when its source cannot be opened.
 */
#include "platform/posix/devnodes/DeviceNodeLister.h"

#include <systemd/sd-device.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace platform {

namespace {

// The number a name ends in, -1 for none.
long TrailingNumber(const std::string& name) {
    // Walks back over the digits at the end: for "hidraw12" it stops at 6, leaving "12".
    std::size_t at = name.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1])))
        --at;
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so stol cannot throw for
    // range.
    if (at == name.size() || name.size() - at > 9)
        return -1;
    return std::stol(name.substr(at));
}

// A missing or unreadable file gives an empty string, which is how an absent "name" attribute
// shows.
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Owns an sd-device object.
struct EnumeratorDeleter {
    void operator()(sd_device_enumerator* e) const { sd_device_enumerator_unref(e); }
};

class SdDeviceLister : public DeviceNodeLister {
public:
    bool List(const std::string& subsystem, std::vector<DeviceNode>& nodes) override {
        nodes.clear();
        sd_device_enumerator* raw = nullptr;
        if (sd_device_enumerator_new(&raw) < 0)
            return false;
        // Owned from here on, so each return below releases the enumerator and its devices.
        std::unique_ptr<sd_device_enumerator, EnumeratorDeleter> enumerator(raw);
        if (sd_device_enumerator_add_match_subsystem(raw, subsystem.c_str(), 1) < 0)
            return false;
        // The enumerator owns the devices it hands out.
        for (sd_device* device = sd_device_enumerator_get_device_first(raw); device;
             device = sd_device_enumerator_get_device_next(raw)) {
            const char* sysname = nullptr;
            const char* devnode = nullptr;
            // A device without a node in /dev has nothing to open and is left out; the listing
            // goes on.
            if (sd_device_get_sysname(device, &sysname) < 0 ||
                sd_device_get_devname(device, &devnode) < 0)
                continue;
            DeviceNode node{sysname, devnode, {}};
            const char* name = nullptr;
            // The returned strings belong to the device, so they are copied into the node.
            if (sd_device_get_sysattr_value(device, "name", &name) >= 0 && name)
                node.name = name;
            nodes.push_back(std::move(node));
        }
        SortByNumber(nodes);
        return true;
    }
};

}  // namespace

void SortByNumber(std::vector<DeviceNode>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const DeviceNode& a, const DeviceNode& b) {
        // Plain text order would put hidraw10 before hidraw2. Names without a number count as -1
        // and come first; equal numbers fall back to the name.
        return std::make_tuple(TrailingNumber(a.sysname), a.sysname) <
               std::make_tuple(TrailingNumber(b.sysname), b.sysname);
    });
}

bool SysfsTreeLister::List(const std::string& subsystem, std::vector<DeviceNode>& nodes) {
    nodes.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(m_classRoot + "/" + subsystem, ec);
    if (ec)
        return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        const std::string sysname = it->path().filename().string();
        nodes.push_back({sysname, m_devFolder + "/" + sysname, FirstLine(it->path() / "name")});
    }
    SortByNumber(nodes);
    return true;
}

std::unique_ptr<DeviceNodeLister> CreateSdDeviceLister() {
    return std::make_unique<SdDeviceLister>();
}

}  // namespace platform
