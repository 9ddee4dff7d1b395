/*
 * Stores the HID setup as a small text file, reads it back and applies it to a face. Save and Load
 * share the header and the hex form of the descriptor, and descriptors from either kind of file
 * must pass CheckDescriptor before they are accepted. Errors travel as text, with an empty string
 * for success.
 */
#include "sim/hid/HidFaceSetup.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/HidReportDescriptor.h"
#include "platform/TextConvert.h"
#include "sim/TouchpadParams.h"
#include "sim/hid/HidFace.h"

namespace sim {

namespace {

// Load requires both the word and the version to match exactly, so raising the version makes
// existing files unreadable to it.
constexpr const char* kMagic = "korvantel-hid";
constexpr int kFormatVersion = 1;

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        // High half first: 0x5A becomes "5a".
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    // Two digits make a byte, so an odd count is refused, and 4096 bytes allow at most 8192
    // digits. On a later bad digit the output holds the bytes decoded so far.
    if (text.size() % 2 != 0 || text.size() / 2 > HidFaceSetup::kMaxDescriptorSize)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = kortext::HexDigitValue(text[i]);
        const int low = kortext::HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return true;
}

std::string CheckDescriptor(const std::vector<std::uint8_t>& descriptor) {
    platform::HidReportDescriptor parsed;
    // Refused separately because an empty descriptor in a setup stands for the emulator's own.
    if (descriptor.empty())
        return "the report descriptor is empty";
    if (!parsed.Parse(descriptor.data(), descriptor.size()))
        return "the report descriptor cannot be read: " + parsed.Error();
    return {};
}

}  // namespace

std::string HidFaceSetup::Save(const std::string& statePath) const {
    const std::string path = PathFor(statePath);
    std::error_code ec;
    if (IsDefault()) {
        // Removing a file that does not exist sets no error, so saving defaults repeatedly
        // succeeds.
        std::filesystem::remove(path, ec);
        return ec ? path + ": " + ec.message() : std::string();
    }
    std::ofstream out(path, std::ios::trunc);
    out << kMagic << ' ' << kFormatVersion << '\n' << "noise-reports " << noiseReports << '\n';
    if (!descriptor.empty())
        out << "descriptor " << ToHex(descriptor) << '\n';
    // Flushed before the test so that buffered write errors show up in the stream state; a failed
    // open is caught there too.
    out.flush();
    return out ? std::string() : path + ": cannot be written";
}

std::string HidFaceSetup::Load(const std::string& statePath, HidFaceSetup& setup) {
    // Reset first, so settings absent from the file keep their defaults. After an error the setup
    // may be partly filled and should not be used.
    setup = HidFaceSetup();
    const std::string path = PathFor(statePath);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {};
    // Not a FIFO, which would block the program at start, nor a folder.
    if (!std::filesystem::is_regular_file(path, ec))
        return path + ": not a file";
    std::ifstream in(path);
    std::string magic;
    int version = 0;
    if (!(in >> magic >> version) || magic != kMagic || version != kFormatVersion)
        return path + ": not a HID setup file";
    std::string key, value;
    // Settings may come in any order, and a repeated key overwrites the earlier value.
    while (in >> key >> value) {
        std::uint64_t number = 0;
        if (key == "noise-reports" && ParseUnsigned(value, 0xFFFF, number)) {
            setup.noiseReports = static_cast<std::uint32_t>(number);
        } else if (key == "descriptor" && FromHex(value, setup.descriptor)) {
            if (std::string why = CheckDescriptor(setup.descriptor); !why.empty())
                return path + ": " + why;
        } else {
            return path + ": bad setting " + key;
        }
    }
    // The loop also stops on a read error, and the end-of-file flag tells the two apart.
    if (!in.eof())
        return path + ": cannot be read";
    return {};
}

std::string HidFaceSetup::ReadDescriptorFile(const std::string& path,
                                             std::vector<std::uint8_t>& descriptor) {
    std::error_code ec;
    // Not a FIFO or a device that never ends.
    if (!std::filesystem::is_regular_file(path, ec))
        return path + ": not a file";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return path + ": cannot be opened";
    // One byte of extra room exposes files that are too long: 4096 bytes pass, while anything
    // larger fills 4097 and is refused.
    descriptor.assign(kMaxDescriptorSize + 1, 0);
    in.read(reinterpret_cast<char*>(descriptor.data()),
            static_cast<std::streamsize>(descriptor.size()));
    // A shorter file sets the stream's fail state, which is normal here, so the byte count
    // decides.
    descriptor.resize(static_cast<std::size_t>(in.gcount()));
    if (descriptor.size() > kMaxDescriptorSize)
        return path + ": longer than a report descriptor can be";
    if (std::string why = CheckDescriptor(descriptor); !why.empty())
        return path + ": " + why;
    return {};
}

bool HidFaceSetup::ApplyTo(HidFace& face) const {
    face.SetNoiseReports(noiseReports);
    // An empty descriptor leaves the face's current one in place. The noise count is set even when
    // the descriptor is refused.
    return descriptor.empty() || face.SetDescriptor(descriptor);
}

}  // namespace sim
