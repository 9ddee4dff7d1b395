/*
 * Turns a command line into a touchpad state file or into a printed summary of one. Run answers
 * the standard options and help first, then passes the whole argument list on, so in Create and
 * Show args[0] is the command and args[1] the file. Create starts from CreateDefaults, lets the
 * options change the values, checks the set as a whole and only then writes. The int that each of
 * these returns is the exit code.
 */
#include "sim/cli/SimTool.h"

#include <filesystem>
#include <ostream>

#include "Lib/StandardOptions.h"
#include "platform/fake/VirtualClock.h"
#include "sim/FlashAreaFormat.h"
#include "sim/TouchpadState.h"
#include "sim/hid/HidFaceSetup.h"

namespace simtool {

namespace {

// The defaults in brackets are plain text, not taken from the code. Several repeat CreateDefaults,
// such as 300000 for --erase-all-us, so a change there has to be made here too.
const char kUsage[] =
    "usage: korvantel-sim create FILE [options]\n"
    "       korvantel-sim show FILE\n"
    "       korvantel-sim --help | --version\n"
    "create options (defaults in brackets):\n"
    "  --block-size N [16]  --firmware-blocks N [64]  --config-blocks N [4]\n"
    "  --layout packet|properties-bit0|plain [plain]\n"
    "  --bootloader-id XY [06]  --unlocked  --board-id N [4417]  --build-id N [1000]\n"
    "  --sub-devices N [1]  --strict-erase\n"
    "  --transfer-us N [200]  --program-us N [1000]  --erase-all-us N [300000]\n"
    "  --config-erase-us N [20000]  --flash-enable-us N [1000]  --reset-us N [100000]\n"
    "  --lockdown-us N [1000]\n"
    "  --hid-descriptor FILE  the HID report descriptor the touchpad declares (binary)\n"
    "  --noise-reports N [0]  reports of its other collections before each reply\n"
    "  --force              replace an existing file\n";

// Returns the usage-error code, so a caller can report and leave in one statement.
int Usage(std::ostream& err, const std::string& reason) {
    err << "korvantel-sim: " << reason << "\n" << kUsage;
    return 2;
}

int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    sim::TouchpadParams p = CreateDefaults();
    sim::HidFaceSetup hid;
    bool force = false;
    // Options begin at index 2, after the command and the file. They are applied in order, so a
    // repeated option overrides the earlier one.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--unlocked") {
            p.unlocked = true;
            continue;
        }
        if (name == "--strict-erase") {
            p.strictFirmwareErase = true;
            continue;
        }
        if (name == "--force") {
            force = true;
            continue;
        }
        // The options without a value have been handled above, so whatever gets here needs one
        // more argument. With "create pad --board-id", i is 2 and the size 3, so i + 1 reaches the
        // end and the value is reported missing.
        if (i + 1 >= args.size())
            return Usage(err, "missing value for " + name);
        const std::string& value = args[++i];
        std::uint64_t n = 0;
        // Parses the current value into n under the given limit. Each limit below fits the field
        // that n is then cast to, such as 0xFFFF for a 16-bit one, so the cast loses nothing. A
        // new numeric option must keep limit and field type in step.
        auto num = [&](std::uint64_t max) { return sim::ParseUnsigned(value, max, n); };
        // In most branches the name and a usable value are tested together. A known option with a
        // bad value therefore matches no branch and ends in the final else: "--bootloader-id 123"
        // has three characters, not two, and is reported there as a bad option or value.
        if (name == "--layout") {
            if (!sim::ParseLayout(value, p.layout))
                return Usage(err, "unknown layout " + value);
        } else if (name == "--bootloader-id" && value.size() == 2) {
            p.bootloaderId[0] = value[0];
            p.bootloaderId[1] = value[1];
        } else if (name == "--block-size" && num(0xFFFF)) {
            p.blockSize = static_cast<std::uint16_t>(n);
        } else if (name == "--firmware-blocks" && num(0xFFFF)) {
            p.firmwareBlockCount = static_cast<std::uint16_t>(n);
        } else if (name == "--config-blocks" && num(0xFFFF)) {
            p.configBlockCount = static_cast<std::uint16_t>(n);
        } else if (name == "--board-id" && num(0xFFFFFFFF)) {
            p.boardId = static_cast<std::uint32_t>(n);
        } else if (name == "--build-id" && num(0xFFFFFFFF)) {
            p.buildId = static_cast<std::uint32_t>(n);
        } else if (name == "--sub-devices" && num(255)) {
            p.subDeviceCount = static_cast<std::uint8_t>(n);
        } else if (name == "--transfer-us" && num(0xFFFFFFFF)) {
            p.timing.transferUs = static_cast<std::uint32_t>(n);
        } else if (name == "--program-us" && num(0xFFFFFFFF)) {
            p.timing.programUs = static_cast<std::uint32_t>(n);
        } else if (name == "--erase-all-us" && num(0xFFFFFFFF)) {
            p.timing.eraseAllUs = static_cast<std::uint32_t>(n);
        } else if (name == "--config-erase-us" && num(0xFFFFFFFF)) {
            p.timing.configEraseUs = static_cast<std::uint32_t>(n);
        } else if (name == "--flash-enable-us" && num(0xFFFFFFFF)) {
            p.timing.flashEnableUs = static_cast<std::uint32_t>(n);
        } else if (name == "--reset-us" && num(0xFFFFFFFF)) {
            p.timing.resetUs = static_cast<std::uint32_t>(n);
        } else if (name == "--lockdown-us" && num(0xFFFFFFFF)) {
            p.timing.lockdownUs = static_cast<std::uint32_t>(n);
        } else if (name == "--noise-reports" && num(0xFFFF)) {
            hid.noiseReports = static_cast<std::uint32_t>(n);
        } else if (name == "--hid-descriptor") {
            // The descriptor is read while the options are parsed, so an unreadable one ends the
            // command before any file is written.
            if (std::string why = sim::HidFaceSetup::ReadDescriptorFile(value, hid.descriptor);
                !why.empty()) {
                err << "korvantel-sim: " << why << "\n";
                return 2;
            }
        } else {
            return Usage(err, "bad option or value: " + name + " " + value);
        }
    }
    // The check waits until all options are in, so their order on the command line does not matter
    // to it.
    if (std::string why = sim::ValidateParams(p); !why.empty()) {
        err << "korvantel-sim: " << why << "\n";
        return 2;
    }
    std::error_code ec;
    // With an error code this overload does not throw. If the lookup itself fails it yields false,
    // and the command goes on to Save, whose own error is then reported.
    if (!force && std::filesystem::exists(args[1], ec)) {
        err << "korvantel-sim: " << args[1] << " exists (use --force to replace it)\n";
        return 1;
    }
    if (std::string why = sim::TouchpadState::New(p).Save(args[1]); !why.empty()) {
        err << "korvantel-sim: " << why << "\n";
        return 1;
    }
    // The HID settings are saved after the touchpad state and under the same file argument. If
    // this step fails the command returns 1, although the state has already been saved.
    if (std::string why = hid.Save(args[1]); !why.empty()) {
        err << "korvantel-sim: " << why << "\n";
        return 1;
    }
    out << "created " << args[1] << "\n";
    return 0;
}

int Show(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exactly one file is accepted: "show" alone and "show a b" both end in the usage text.
    if (args.size() != 2)
        return Usage(err, "show takes one file");
    sim::TouchpadState state;
    if (std::string why = sim::TouchpadState::Load(args[1], state); !why.empty()) {
        err << "korvantel-sim: " << why << "\n";
        return 1;
    }
    const sim::TouchpadParams& p = state.params;
    out << "Touchpad state " << args[1] << "\n"
        << "  board ID:        " << p.boardId << " (product ID TM" << p.boardId << ")\n"
        << "  bootloader ID:   " << p.bootloaderId[0] << p.bootloaderId[1] << "\n"
        << "  F34 layout:      " << sim::LayoutName(p.layout) << "\n"
        << "  blocks:          " << p.firmwareBlockCount << " firmware, " << p.configBlockCount
        << " configuration, " << p.blockSize << " bytes each\n"
        << "  sub-devices:     " << static_cast<int>(p.subDeviceCount) << "\n"
        << "  strict erase:    " << (p.strictFirmwareErase ? "yes" : "no") << "\n"
        << "  times (us):      transfer " << p.timing.transferUs << ", program "
        << p.timing.programUs << ", erase all " << p.timing.eraseAllUs << ", config erase "
        << p.timing.configEraseUs << ", flash enable " << p.timing.flashEnableUs << ", reset "
        << p.timing.resetUs << ", lockdown " << p.timing.lockdownUs << "\n";
    // A HID setup that cannot be loaded becomes a line of the summary and not a failure, so the
    // rest is still shown. Default settings print no line.
    sim::HidFaceSetup hid;
    if (std::string why = sim::HidFaceSetup::Load(args[1], hid); !why.empty())
        out << "  HID face:        " << why << "\n";
    else if (!hid.IsDefault())
        out << "  HID face:        "
            << (hid.descriptor.empty() ? std::string("own descriptor")
                                       : std::to_string(hid.descriptor.size()) + "-byte descriptor")
            << ", " << hid.noiseReports << " noise reports before each reply\n";
    // The device lines come from a touchpad rebuilt from the loaded state, because lock state,
    // status and build ID are asked of its cores. It runs on a virtual clock of its own, and
    // nothing here saves it back.
    platform::VirtualClock clock;
    const auto touchpad = state.Create(clock);
    // When no touchpad could be made, the null test skips the device lines and the command still
    // returns 0.
    for (std::size_t i = 0; touchpad && i < state.devices.size(); ++i) {
        const sim::TouchpadCore& core = touchpad->Core(i);
        const auto& fw = core.Firmware();
        out << "  device " << i << ": "
            << (core.InBootloader() ? "bootloader, status " + std::to_string(core.StatusCode())
                                    : std::string("firmware running"))
            << ", build ID " << sim::flashformat::FirmwareBuildId(fw.data(), fw.size()) << ", "
            << (core.Unlocked() ? "unlocked" : "locked") << "\n";
    }
    return 0;
}

}  // namespace

sim::TouchpadParams CreateDefaults() {
    sim::TouchpadParams p;
    // The layout every transport can reflash (the driver's component reads byte by byte).
    p.layout = sim::F34Layout::Plain;
    // All times are in microseconds, so 300'000 is 0.3 s for erasing everything and 100'000 is 0.1
    // s for a reset.
    p.timing.transferUs = 200;
    p.timing.programUs = 1000;
    p.timing.eraseAllUs = 300'000;
    p.timing.configEraseUs = 20'000;
    p.timing.flashEnableUs = 1000;
    p.timing.resetUs = 100'000;
    p.timing.lockdownUs = 1000;
    return p;
}

// "create --help" asked for the usage; it must not make a file named "--help".
// A file whose name starts with '-' is still reachable as "./-name".
bool AsksForHelp(const std::vector<std::string>& args) {
    return args.size() >= 2 && (args[1] == "--help" || args[1] == "-h");
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // An engaged result means the option has been dealt with, and its value is the exit code.
    if (const auto answered = kor::AnswerStandardOption(args, "korvantel-sim",
                                                        KORVANTEL_PRODUCT_VERSION, kUsage, out))
        return *answered;
    const bool command = !args.empty() && (args[0] == "create" || args[0] == "show");
    // This has to come before the test for a leading '-', which would turn "create --help" into a
    // usage error.
    if (command && AsksForHelp(args)) {
        out << kUsage;
        // Flushing brings out a failed write, such as to a full disk, while the exit code can
        // still report it.
        return out.flush() ? 0 : 1;
    }
    // Catches an option given in the file's place: "create --force pad" is refused here and does
    // not make a file named "--force".
    if (command && args.size() >= 2 && args[1].starts_with('-'))
        return Usage(err, args[0] + " takes a FILE first (name one that starts with '-' as ./" +
                              args[1] + ")");
    if (args.size() >= 2 && args[0] == "create")
        return Create(args, out, err);
    // A missing file is let through because Show checks the argument count itself.
    if (!args.empty() && args[0] == "show")
        return Show(args, out, err);
    return Usage(err, args.empty() ? "no command" : "unknown command " + args[0]);
}

}  // namespace simtool
