// How an emulated touchpad shows itself as a HID device, kept beside its state
// file in "<state file>.hid": the report descriptor it declares (its own when
// none is given) and how many reports of its other collections come before
// each reply or attention report. The file is text:
//
//   korvantel-hid 1
//   noise-reports 3
//   descriptor 05010902a101...      the descriptor's bytes in hex
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class HidFace;

struct HidFaceSetup {
    // The largest descriptor a HID device may declare.
    static constexpr std::size_t kMaxDescriptorSize = 4096;

    std::vector<std::uint8_t> descriptor;  // empty: the emulator's own
    std::uint32_t noiseReports = 0;

    bool IsDefault() const { return descriptor.empty() && noiseReports == 0; }

    static std::string PathFor(const std::string& statePath) { return statePath + ".hid"; }
    // Empty on success, else why not. A default setup removes the file.
    std::string Save(const std::string& statePath) const;
    // A state file without a setup file gets the defaults.
    static std::string Load(const std::string& statePath, HidFaceSetup& setup);
    // Reads a binary report descriptor (as the kernel shows it under
    // /sys/class/hidraw/*/device/report_descriptor) and checks that it can be read.
    static std::string ReadDescriptorFile(const std::string& path,
                                          std::vector<std::uint8_t>& descriptor);

    // False when the face refuses the descriptor.
    bool ApplyTo(HidFace& face) const;
};

}  // namespace sim
