/*
 * Turns an emulated touchpad into a text state file and back. New and Capture fill a state from
 * fresh or running cores, ToText and Save write it out, Load and FromText read it in, and Create
 * or ApplyTo puts it into a touchpad. Reading builds a separate result and hands it over once the
 * text has passed its checks, so the caller's state is unchanged by a failed load. One table of
 * numeric settings drives both directions, which keeps the names written and the names accepted
 * the same.
 */
#include "sim/TouchpadState.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/RegularFile.h"
#include "platform/TextConvert.h"

namespace sim {

namespace {

constexpr const char* kMagic = "korvantel-touchpad";
constexpr int kFormatVersion = 1;

// Writes two lowercase digits per byte, high half first: 0x1F becomes "1f". An empty area becomes
// an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

// Reverses Hex: "1f" gives 1 << 4 | 15 = 31. Empty text succeeds with no bytes. The output is
// resized and filled as digits are read, so after a bad digit it holds a partial result and must
// not be used.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2)
        return false;
    bytes.resize(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int hi = kortext::HexDigitValue(text[2 * i]);
        const int lo = kortext::HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

// The numeric settings, each with its place in the parameters.
struct NumberField {
    const char* name;
    std::uint64_t max;
    std::uint64_t (*get)(const TouchpadParams&);
    void (*set)(TouchpadParams&, std::uint64_t);
};

// Builds a table entry from two lambdas without captures, which convert to the plain function
// pointers of NumberField. The member may be a nested one such as timing.resetUs, because it is
// pasted after "p.".
#define KV_FIELD(name, max, member, type)                                               \
    NumberField {                                                                       \
        name, max, [](const TouchpadParams& p) -> std::uint64_t { return p.member; },   \
            [](TouchpadParams& p, std::uint64_t v) { p.member = static_cast<type>(v); } \
    }

// Each maximum fits the member's type, so the cast in the setter cannot cut off a value that
// passed ParseUnsigned. Keep the two in step when adding an entry. The order here is the order of
// the lines ToText writes; reading does not depend on it.
const NumberField kFields[] = {
    KV_FIELD("block-size", 0xFFFF, blockSize, std::uint16_t),
    KV_FIELD("firmware-blocks", 0xFFFF, firmwareBlockCount, std::uint16_t),
    KV_FIELD("config-blocks", 0xFFFF, configBlockCount, std::uint16_t),
    KV_FIELD("board-id", 99999, boardId, std::uint32_t),
    KV_FIELD("build-id", 0xFFFFFFFF, buildId, std::uint32_t),
    KV_FIELD("sub-devices", 8, subDeviceCount, std::uint8_t),
    KV_FIELD("strict-erase", 1, strictFirmwareErase, bool),
    KV_FIELD("transfer-us", 0xFFFFFFFF, timing.transferUs, std::uint32_t),
    KV_FIELD("program-us", 0xFFFFFFFF, timing.programUs, std::uint32_t),
    KV_FIELD("erase-all-us", 0xFFFFFFFF, timing.eraseAllUs, std::uint32_t),
    KV_FIELD("config-erase-us", 0xFFFFFFFF, timing.configEraseUs, std::uint32_t),
    KV_FIELD("flash-enable-us", 0xFFFFFFFF, timing.flashEnableUs, std::uint32_t),
    KV_FIELD("reset-us", 0xFFFFFFFF, timing.resetUs, std::uint32_t),
    KV_FIELD("lockdown-us", 0xFFFFFFFF, timing.lockdownUs, std::uint32_t),
};
#undef KV_FIELD

}  // namespace

// These names are part of the file format, and ParseLayout compares against them. A value outside
// the enumeration is written as "packet".
const char* LayoutName(F34Layout layout) {
    switch (layout) {
        case F34Layout::PropertiesBit0:
            return "properties-bit0";
        case F34Layout::Plain:
            return "plain";
        case F34Layout::Packet:
        default:
            return "packet";
    }
}

// Tries each layout's own LayoutName, so the spelling lives in one place. A new layout must be
// added to this list as well, or its files could be written but not read. The output is untouched
// when no name matches.
bool ParseLayout(const std::string& name, F34Layout& layout) {
    for (F34Layout l : {F34Layout::Packet, F34Layout::PropertiesBit0, F34Layout::Plain}) {
        if (name == LayoutName(l)) {
            layout = l;
            return true;
        }
    }
    return false;
}

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: "0x10" is 16 and "010" is
// 8. The value is stored before the range check, so use it only when this returns true.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // strtoull accepts a minus sign and wraps the result to a large unsigned number, so the sign
    // is refused beforehand.
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but never clears it, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 0);
    // The end pointer must stand at the terminator, which refuses trailing characters as in "12x".
    return errno == 0 && end && *end == '\0' && value <= max;
}

TouchpadState TouchpadState::New(const TouchpadParams& params) {
    TouchpadState state;
    state.params = params;
    // The cores make the initial contents; no clock is needed for that.
    const TouchpadFaults faults;
    for (int i = 0; i < params.subDeviceCount; ++i) {
        TouchpadCore core(params, faults);
        state.devices.push_back({core.Unlocked(), core.Firmware(), core.Config()});
    }
    return state;
}

TouchpadState TouchpadState::Capture(const Touchpad& touchpad) {
    TouchpadState state;
    state.params = touchpad.Params();
    for (std::size_t i = 0; i < touchpad.SubDeviceCount(); ++i) {
        const TouchpadCore& core = touchpad.Core(i);
        state.devices.push_back({core.Unlocked(), core.Firmware(), core.Config()});
    }
    return state;
}

// Works in two passes: all sizes are compared before anything is written, so a false return leaves
// the touchpad as it was. Boot comes last on each core, so it starts from the new flash contents
// and lock state.
bool TouchpadState::ApplyTo(Touchpad& touchpad) const {
    if (touchpad.SubDeviceCount() != devices.size())
        return false;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        TouchpadCore& core = touchpad.Core(i);
        if (core.Firmware().size() != devices[i].firmware.size() ||
            core.Config().size() != devices[i].config.size())
            return false;
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        TouchpadCore& core = touchpad.Core(i);
        core.Firmware() = devices[i].firmware;
        core.Config() = devices[i].config;
        core.SetUnlocked(devices[i].unlocked);
        core.Boot();
    }
    return true;
}

// Returns null when the devices held here do not match the touchpad that the parameters produce,
// for example when their count differs from the sub-device count.
std::unique_ptr<Touchpad> TouchpadState::Create(platform::Clock& clock) const {
    auto touchpad = std::make_unique<Touchpad>(params, clock);
    if (!ApplyTo(*touchpad))
        return nullptr;
    return touchpad;
}

std::string TouchpadState::ToText() const {
    std::ostringstream out;
    out << kMagic << ' ' << kFormatVersion << '\n';
    for (const NumberField& f : kFields) {
        // The layout and bootloader ID are not plain numbers and so have no table entry; they are
        // slipped in just before the board ID.
        if (std::string(f.name) == "board-id")
            out << "layout " << LayoutName(params.layout) << '\n'
                << "bootloader-id " << params.bootloaderId[0] << params.bootloaderId[1] << '\n';
        out << f.name << ' ' << f.get(params) << '\n';
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out << "device " << i << " unlocked " << (devices[i].unlocked ? 1 : 0) << '\n';
        out << "device " << i << " firmware " << Hex(devices[i].firmware) << '\n';
        out << "device " << i << " config " << Hex(devices[i].config) << '\n';
    }
    return out.str();
}

// Settings may come in any order after the header, and a repeated one overrides the earlier value.
// A setting that is absent keeps its default from TouchpadParams, while the flash areas must match
// the block geometry in the end.
std::string TouchpadState::FromText(const std::string& text, TouchpadState& state) {
    TouchpadState result;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool headerSeen = false;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        // The first line that is neither blank nor a comment must be the header, so other files
        // are refused before any setting is interpreted.
        if (!headerSeen) {
            if (key != kMagic || value != std::to_string(kFormatVersion))
                return where + "not a touchpad state file of this version";
            headerSeen = true;
            continue;
        }
        if (key == "layout") {
            if (!ParseLayout(value, result.params.layout))
                return where + "unknown layout " + value;
        } else if (key == "bootloader-id") {
            if (value.size() != 2)
                return where + "the bootloader ID has two characters";
            result.params.bootloaderId[0] = value[0];
            result.params.bootloaderId[1] = value[1];
        } else if (key == "device") {
            std::uint64_t index = 0;
            std::string what, data;
            words >> what >> data;
            // Eight sub-devices at most gives indexes 0 to 7. The bound also limits how far the
            // list below can grow.
            if (!ParseUnsigned(value, 7, index))
                return where + "bad device number";
            // Device lines may arrive out of order: "device 2" first creates entries 0 to 2.
            // Entries that are never filled keep empty areas for the size check at the end to
            // compare.
            if (result.devices.size() <= index)
                result.devices.resize(index + 1);
            Device& d = result.devices[index];
            if (what == "unlocked" && (data == "0" || data == "1"))
                d.unlocked = data == "1";
            else if (what == "firmware" && ParseHex(data, d.firmware))
                ;
            else if (what == "config" && ParseHex(data, d.config))
                ;
            else
                return where + "bad device line";
        } else {
            bool known = false;
            for (const NumberField& f : kFields) {
                if (key != f.name)
                    continue;
                std::uint64_t v = 0;
                if (!ParseUnsigned(value, f.max, v))
                    return where + "bad value for " + key;
                f.set(result.params, v);
                known = true;
            }
            if (!known)
                return where + "unknown setting " + key;
        }
    }
    if (!headerSeen)
        return "empty state file";
    // Runs after the whole text is read, because the settings can come in any order and are judged
    // together.
    if (std::string why = ValidateParams(result.params); !why.empty())
        return why;
    // The cast makes the product a size_t; two 16-bit values would otherwise multiply as int, and
    // 65535 * 65535 does not fit in 32 bits. With 16-byte blocks, 64 firmware blocks make 1024
    // bytes, or 2048 hex digits in the file.
    const std::size_t fw =
        static_cast<std::size_t>(result.params.blockSize) * result.params.firmwareBlockCount;
    const std::size_t cfg =
        static_cast<std::size_t>(result.params.blockSize) * result.params.configBlockCount;
    if (result.devices.size() != result.params.subDeviceCount)
        return "the file holds " + std::to_string(result.devices.size()) + " devices, not " +
               std::to_string(result.params.subDeviceCount);
    for (const Device& d : result.devices) {
        if (d.firmware.size() != fw || d.config.size() != cfg)
            return "a device's flash does not match the block geometry";
    }
    state = std::move(result);
    return {};
}

std::string TouchpadState::Save(const std::string& path) const {
    namespace fs = std::filesystem;
    // The new state is renamed over the old: over a device node or a FIFO that
    // would replace the node itself (as root, /dev/full with a text file).
    std::error_code statusError;
    // symlink_status looks at the link itself, so a symbolic link is accepted here and the rename
    // replaces the link, not the file it points to. A path that does not exist yet passes too.
    const fs::file_status existing = fs::symlink_status(path, statusError);
    if (fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_symlink(existing))
        return path + " is not a regular file";
    // The random suffix keeps two writers from sharing a temporary file. Appending it to the path
    // keeps the file in the target's folder, so the rename stays on one file system.
    std::random_device random;
    const std::string temporary =
        path + ".tmp" + std::to_string(random()) + std::to_string(random());
    {
        // Binary mode keeps line ends as a bare newline on Windows. The enclosing block closes the
        // stream before the rename, which Windows could refuse for an open file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ToText();
        // Flushing first brings buffered write errors, such as a full disk, into the stream state
        // tested next.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return "cannot write " + temporary;
        }
    }
    // Windows refuses to replace a file that another writer is replacing or a
    // reader holds open at that moment; such a refusal passes within moments.
    std::error_code ec;
    // Any rename error is retried, lasting ones included, so a hopeless save takes 100 pauses of 2
    // ms, about 200 ms at least, before it reports failure.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::rename(temporary, path, ec);
        if (!ec)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (ec) {
        fs::remove(temporary, ec);
        return "cannot replace " + path;
    }
    return {};
}

std::string TouchpadState::Load(const std::string& path, TouchpadState& state) {
    // A folder, a FIFO or a device named as the state would otherwise throw,
    // block or be read until memory runs out.
    const platform::FileReadResult file = platform::ReadRegularFile(path, kMaxStateFileBytes);
    // A failed read returns before FromText, so the caller's state stays as it was, as it does for
    // bad text.
    if (!file.Ok())
        return "cannot read " + path + ": " + platform::DescribeFileReadFailure(file);
    const std::string text(file.bytes.begin(), file.bytes.end());
    const std::string why = FromText(text, state);
    return why.empty() ? why : path + ": " + why;
}

std::string TouchpadState::EmulationPath() {
    // getenv returns null for an unset variable, which must not reach the std::string constructor.
    // A variable set to nothing looks the same to the caller as an unset one.
    const char* path = std::getenv("KORVANTEL_EMULATE");
    return path ? path : "";
}

}  // namespace sim
