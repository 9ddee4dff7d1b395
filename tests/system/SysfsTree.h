// Fake sysfs trees. Supplies live under devices/ and are reached through
// symlinks in class/power_supply, as on a real system.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

using Attributes = std::map<std::string, std::string>;

class SysfsTree {
public:
    SysfsTree() { std::filesystem::create_directories(ClassFolder()); }

    const std::string& Root() const { return m_dir.Path(); }

    // Adds a supply with its attributes; an empty value makes an empty file.
    void Supply(const std::string& name, const Attributes& attributes) {
        namespace fs = std::filesystem;
        const fs::path device = fs::path(Root()) / "devices/platform/supplies/power_supply" / name;
        fs::create_directories(device / "power");  // the runtime-PM folder every device has
        for (const auto& [file, value] : attributes)
            WriteFile((device / file).string(), value.empty() ? "" : value + "\n");
        fs::create_symlink(device, fs::path(ClassFolder()) / name);
    }

    // An attribute that exists but cannot be read as a file.
    void Unreadable(const std::string& supply, const std::string& attribute) {
        std::filesystem::create_directories(std::filesystem::path(ClassFolder()) / supply /
                                            attribute);
    }

    std::string ClassFolder() const { return Root() + "/class/power_supply"; }

private:
    TempDir m_dir;
};

// The supplies of an ordinary laptop: adapter AC0 and battery BAT0 with the
// files its driver provides, on battery at 90 % with two hours left.
inline Attributes LaptopAdapter(const std::string& online) {
    return {{"type", "Mains"}, {"online", online}, {"uevent", "POWER_SUPPLY_NAME=AC0"}};
}

inline Attributes LaptopBattery() {
    return {{"type", "Battery"},
            {"present", "1"},
            {"status", "Discharging"},
            {"technology", "Li-ion"},
            {"cycle_count", "112"},
            {"voltage_min_design", "11400000"},
            {"voltage_now", "12100000"},
            {"power_now", "18000000"},
            {"energy_full_design", "57000000"},
            {"energy_full", "40000000"},
            {"energy_now", "36000000"},
            {"capacity", "90"},
            {"capacity_level", "Normal"},
            {"model_name", "5B10W13930"},
            {"manufacturer", "SMP"},
            {"serial_number", "1234"},
            {"alarm", "2120000"}};
}

inline Attributes With(Attributes base, const Attributes& changes) {
    for (const auto& [k, v] : changes)
        base[k] = v;
    return base;
}

inline Attributes Without(Attributes base, std::initializer_list<const char*> names) {
    for (const char* n : names)
        base.erase(n);
    return base;
}

}  // namespace testsupport
