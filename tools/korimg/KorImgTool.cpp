/*
 * Turns command-line options into a firmware image file, or checks an existing image and prints
 * its header. Run picks the command. For make, a MakeCommand gathers all options first and then
 * builds either a plain image from files and fill bytes, or a container from finished plain
 * images. Both builds settle their refusals before the output file is opened, so a refused command
 * leaves an existing output as it was. For info, the stored checksum must match before the layout
 * is walked and the sub-images are described. Results go to `out`, reasons to `err`, and the
 * returned number is the exit status.
 */
#include "tools/korimg/KorImgTool.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "Lib/StandardOptions.h"
#include "platform/RegularFile.h"
#include "reflash/image/ImageBuilder.h"
#include "reflash/image/ImageChecksum.h"
#include "reflash/image/ImageFormat.h"
#include "reflash/image/ImageLayout.h"
#include "sim/FlashAreaFormat.h"
#include "sim/TouchpadParams.h"

namespace korimg {

namespace {

using namespace imageformat;

// Also the status when an input file cannot be read, not just when its content is bad.
constexpr int kInvalid = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: korimg make [options] OUTPUT\n"
    "       korimg make --container [--product TEXT] OUTPUT IMAGE...\n"
    "       korimg info FILE\n"
    "       korimg --help | --version\n"
    "make options:\n"
    "  --version N            image version, 1..255 (default 5)\n"
    "  --product TEXT         product ID, up to 10 characters (default TM4417-001)\n"
    "  --family N, --revision N\n"
    "  --boot-protocol NAME   bootloader protocol (default SPB)\n"
    "  --ui-protocol NAME     firmware protocol (default SPB)\n"
    "  --lockdown FILE | --lockdown-fill BYTE\n"
    "  --firmware FILE | --firmware-fill BYTE [--firmware-size N]   (default 1024 bytes)\n"
    "  --config FILE | --config-fill BYTE [--config-size N]         (default 64 bytes)\n"
    "  --build-id N           build ID written into the firmware (default 1)\n"
    "  --raw                  leave firmware and configuration without check values\n"
    "Numbers may be decimal or 0x-prefixed hexadecimal.\n";

// Reads a regular file no larger than an image can be; the reason goes to `err`.
bool ReadFile(const std::string& path, std::vector<BYTE>& bytes, std::ostream& err) {
    platform::FileReadResult file = platform::ReadRegularFile(path, kMaxImageFileSize);
    if (!file.Ok()) {
        err << "korimg: cannot read " << path << ": " << platform::DescribeFileReadFailure(file)
            << "\n";
        return false;
    }
    // Reached only after a good read, so on failure `bytes` keeps what it held before.
    bytes = std::move(file.bytes);
    return true;
}

// Empties an existing file as it opens it, so callers must have finished all their checks. If the
// open fails, the stream stays in its failed state, the write does nothing and the result is
// false.
bool WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An area given by a file or by a fill byte and a size.
struct AreaSource {
    // When set, it wins over `fill` and `size`, in whatever order the options were given.
    std::optional<std::string> file;
    BYTE fill = 0;
    // Has no default here: the MakeCommand constructor must set it for each area before ReadArea
    // or the size check uses it.
    std::size_t size;
};

// One object serves one command: options and file names pile up in the members and nothing resets
// them. Building starts only after the whole command line is parsed, so options may also follow
// the output name, and a repeated option keeps its last value.
class MakeCommand {
public:
    MakeCommand(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {
        m_firmware.size = 1024;
        m_config.size = 64;
        // No option changes this size; only a lockdown file replaces it with its own length.
        m_lockdown.size = 80;
        m_lockdown.fill = 0x00;
    }

    int Run(const std::vector<std::string>& args);

private:
    bool Option(const std::vector<std::string>& args, std::size_t& i);
    // Reads a file area into `bytes` and takes its size; a fill area is made later.
    bool ReadArea(AreaSource& area, std::vector<BYTE>& bytes, const char* what);
    // True (with the reason) when the program would refuse the image `output`.
    bool Refused(const std::string& output, const std::string& why);
    bool SizeRefused(const std::string& output, std::uint64_t size);
    int MakePlain();
    int MakeContainer();
    int Usage(const std::string& reason) {
        m_err << "korimg: " << reason << "\n" << kUsageText;
        return kUsage;
    }

    std::ostream& m_out;
    std::ostream& m_err;
    // SPB by default: both the driver's component and HID vendor reports speak it.
    ImageSpec m_spec = [] {
        ImageSpec defaults;
        defaults.bootloaderProtocol = "SPB";
        defaults.uiProtocol = "SPB";
        return defaults;
    }();
    AreaSource m_firmware;
    AreaSource m_config;
    AreaSource m_lockdown;
    // Used only when the firmware is stamped, so it has no effect together with --raw.
    std::uint64_t m_buildId = 1;
    bool m_raw = false;
    bool m_container = false;
    std::vector<std::string> m_positional;
};

// Handles the option at args[i] and, if it takes a value, moves `i` onto that value. Returns false
// for an unknown name, a missing value or a number out of range: the failed test falls through the
// rest of the chain, where no other name matches, to the final else.
bool MakeCommand::Option(const std::vector<std::string>& args, std::size_t& i) {
    const std::string& name = args[i];
    auto value = [&](std::string& v) {
        if (i + 1 >= args.size())
            return false;
        // The next argument is taken whatever it looks like: "--product --raw" makes "--raw" the
        // product ID and leaves m_raw unset. `name` still refers to the option itself, since it is
        // bound to the element and not to the index.
        v = args[++i];
        return true;
    };
    // The limit passed as `max` is what lets the casts below keep the whole value: 255 for the
    // BYTE fields and 0xFFFFFFFF for the 32-bit build ID.
    auto number = [&](std::uint64_t max, std::uint64_t& n) {
        std::string v;
        return value(v) && sim::ParseUnsigned(v, max, n);
    };
    std::uint64_t n = 0;
    std::string text;
    // The name is compared first in each branch, so a value is consumed only for the option that
    // matched. Version 0 parses as a number but is turned down by the extra n > 0 test, in line
    // with DescribeImage, which does not accept it either.
    if (name == "--raw")
        m_raw = true;
    else if (name == "--container")
        m_container = true;
    else if (name == "--version" && number(255, n) && n > 0)
        m_spec.version = static_cast<BYTE>(n);
    else if (name == "--product" && value(text))
        m_spec.productId = text;
    else if (name == "--family" && number(255, n))
        m_spec.family = static_cast<BYTE>(n);
    else if (name == "--revision" && number(255, n))
        m_spec.revision = static_cast<BYTE>(n);
    else if (name == "--boot-protocol" && value(text))
        m_spec.bootloaderProtocol = text;
    else if (name == "--ui-protocol" && value(text))
        m_spec.uiProtocol = text;
    else if (name == "--build-id" && number(0xFFFFFFFF, n))
        m_buildId = n;
    else if (name == "--firmware" && value(text))
        m_firmware.file = text;
    else if (name == "--firmware-fill" && number(255, n))
        m_firmware.fill = static_cast<BYTE>(n);
    else if (name == "--firmware-size" && number(0x7FFFFFFF, n))
        m_firmware.size = n;
    else if (name == "--config" && value(text))
        m_config.file = text;
    else if (name == "--config-fill" && number(255, n))
        m_config.fill = static_cast<BYTE>(n);
    else if (name == "--config-size" && number(0x7FFFFFFF, n))
        m_config.size = n;
    else if (name == "--lockdown" && value(text))
        m_lockdown.file = text;
    else if (name == "--lockdown-fill" && number(255, n))
        m_lockdown.fill = static_cast<BYTE>(n);
    else
        return false;
    return true;
}

int MakeCommand::Run(const std::vector<std::string>& args) {
    // Starts at 1 because args[0] is the command name. Option may advance `i`, which keeps a value
    // from being taken for a file name and also picks the word in the error: "--version 300"
    // reports 300, while a trailing "--version" without a value reports itself.
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. A name such as "-x" therefore counts as a file, and a bare "--" as a bad option.
        if (args[i].rfind("--", 0) == 0) {
            if (!Option(args, i))
                return Usage("bad option or value: " + args[i]);
        } else {
            m_positional.push_back(args[i]);
        }
    }
    if (m_positional.empty())
        return Usage("no output file");
    return m_container ? MakeContainer() : MakePlain();
}

bool MakeCommand::ReadArea(AreaSource& area, std::vector<BYTE>& bytes, const char* what) {
    if (area.file) {
        if (!ReadFile(*area.file, bytes, m_err)) {
            m_err << "korimg: the " << what << " could not be read\n";
            return false;
        }
        // The real length replaces the default or a --firmware-size or --config-size value, so the
        // size check in MakePlain sees what will be written.
        area.size = bytes.size();
    }
    return true;
}

// An empty `why` means there is no objection. Callers stop with kInvalid on true.
bool MakeCommand::Refused(const std::string& output, const std::string& why) {
    if (why.empty())
        return false;
    m_err << "korimg: " << output << " would be refused by KorvantelReflash: " << why << "\n";
    return true;
}

// The limit is added only to a real reason; appended to an empty one, it would make Refused turn
// down an acceptable size.
bool MakeCommand::SizeRefused(const std::string& output, std::uint64_t size) {
    const std::string why = ImageFileSizeRefusal(size);
    return Refused(output, why.empty() ? why
                                       : why + "; an image file holds at most " +
                                             std::to_string(kMaxImageFileSize) + " bytes");
}

int MakeCommand::MakePlain() {
    if (m_positional.size() != 1)
        return Usage("one output file expected");
    const std::string& output = m_positional[0];
    // Needs only the option values, so a bad field is reported before any area file is read.
    if (Refused(output, ImageBuilder::FieldRefusal(m_spec)))
        return kInvalid;
    if (!ReadArea(m_firmware, m_spec.firmware, "firmware") ||
        !ReadArea(m_config, m_spec.config, "configuration") ||
        !ReadArea(m_lockdown, m_spec.lockdown, "lockdown"))
        return kInvalid;
    // Checked before a fill area is made: a size the program refuses can be
    // larger than the memory there is.
    if (SizeRefused(output, ImageBuilder::FileSize(m_firmware.size, m_config.size)))
        return kInvalid;
    // The pairs hold pointers, so assign fills the vectors inside m_spec itself. Areas that came
    // from a file are skipped because ReadArea has already loaded them. With no options the
    // firmware becomes 1024 zero bytes and the configuration 64.
    for (auto [area, bytes] :
         {std::pair{&m_firmware, &m_spec.firmware}, std::pair{&m_config, &m_spec.config},
          std::pair{&m_lockdown, &m_spec.lockdown}}) {
        if (!area->file)
            bytes->assign(area->size, area->fill);
    }
    // Stamping has to follow the fill, as it writes into the finished bytes. It applies to areas
    // read from files too, but changes only the copy in memory. If the firmware cannot be stamped,
    // the configuration is not tried.
    if (!m_raw) {
        if (!sim::flashformat::StampFirmware(m_spec.firmware.data(), m_spec.firmware.size(),
                                             static_cast<std::uint32_t>(m_buildId)) ||
            !sim::flashformat::StampConfig(m_spec.config.data(), m_spec.config.size())) {
            m_err << "korimg: firmware needs at least " << sim::flashformat::kFirmwareHeaderSize
                  << " bytes and configuration " << sim::flashformat::kConfigHeaderSize
                  << " for their check values (or --raw)\n";
            return kInvalid;
        }
    }
    if (!WriteFile(output, ImageBuilder::Build(m_spec))) {
        m_err << "korimg: cannot write " << output << "\n";
        return kInvalid;
    }
    return 0;
}

// Unpacks each plain image into an ImageSpec and hands the whole list to BuildContainer. From
// m_spec only the product ID is used here; the other fields come from the images.
int MakeCommand::MakeContainer() {
    if (m_positional.size() < 2)
        return Usage("a container needs an output file and at least one image");
    // The first positional is the output, hence the minus one: 11 names are one output and 10
    // images and pass, 12 are refused.
    if (m_positional.size() - 1 > 10)
        return Usage("a container holds at most 10 images");
    const std::string& output = m_positional[0];
    // A fresh spec carrying just the product ID, so that other fields set by options do not take
    // part in the check.
    ImageSpec package;
    package.productId = m_spec.productId;
    if (Refused(output, ImageBuilder::FieldRefusal(package)))
        return kInvalid;
    std::vector<ImageSpec> specs;
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 1; i < m_positional.size(); ++i) {
        std::vector<BYTE> file;
        // The order matters: the size test must pass before the version byte is read. A container
        // is turned away here, so containers do not nest. An unreadable file gets two messages,
        // the first from ReadFile.
        if (!ReadFile(m_positional[i], file, m_err) || file.size() < kHeaderSize ||
            file[kVersionOffset] == kContainerMark) {
            m_err << "korimg: " << m_positional[i] << " is not a plain image\n";
            return kInvalid;
        }
        // Taken over as it stands: header and data of the plain image.
        ImageSpec imageSpec;
        imageSpec.version = file[kVersionOffset];
        // Held in 64 bits so that the sum below cannot wrap: sizes of 0xFFFFFFFF and 1 would add
        // up to 0 in 32 bits and pass for an empty image.
        const std::uint64_t fw = ReadU32(file.data() + kFirmwareSizeOffset);
        const std::uint64_t cfg = ReadU32(file.data() + kConfigSizeOffset);
        // The slices taken further down rely on this check. A file longer than the sum is
        // accepted, and the bytes after the configuration are not carried over.
        if (kHeaderSize + fw + cfg > file.size()) {
            m_err << "korimg: " << m_positional[i] << " is shorter than its header says\n";
            return kInvalid;
        }
        // An ID that fills the whole field has no terminating zero, so the search for its end is
        // bounded by the field length.
        imageSpec.productId.assign(
            reinterpret_cast<const char*>(file.data() + kProductIdOffset),
            strnlen(reinterpret_cast<const char*>(file.data() + kProductIdOffset),
                    kProductIdLength));
        imageSpec.family = file[kFamilyOffset];
        imageSpec.revision = file[kRevisionOffset];
        // The place of the protocol names depends on the image version. The lockdown data runs
        // from behind the two names to the end of the header, so its length follows from the
        // version as well.
        const std::size_t p = ProtocolOffset(imageSpec.version);
        imageSpec.bootloaderProtocol.assign(reinterpret_cast<const char*>(file.data() + p),
                                            kProtocolConfigSize);
        imageSpec.uiProtocol.assign(
            reinterpret_cast<const char*>(file.data() + p + kProtocolConfigSize),
            kProtocolConfigSize);
        imageSpec.lockdown.assign(
            file.begin() + static_cast<std::ptrdiff_t>(p + 2 * kProtocolConfigSize),
            file.begin() + kHeaderSize);
        imageSpec.firmware.assign(file.begin() + kHeaderSize,
                                  file.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + fw));
        imageSpec.config.assign(file.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + fw),
                                file.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + fw + cfg));
        specs.push_back(std::move(imageSpec));
        // Counted from the two area sizes rather than file.size(), which could include trailing
        // bytes that are dropped.
        sizes.push_back(ImageBuilder::FileSize(fw, cfg));
        // Checked after each image instead of once at the end, so the loop stops reading as soon
        // as the container would be too large.
        if (SizeRefused(output, ImageBuilder::ContainerFileSize(sizes)))
            return kInvalid;
    }
    if (!WriteFile(output, ImageBuilder::BuildContainer(specs, m_spec.productId))) {
        m_err << "korimg: cannot write " << output << "\n";
        return kInvalid;
    }
    return 0;
}

// Prints one sub-image's header as the reflash log's "Image Details" does;
// false (with the reason) when it does not hold together.
bool DescribeImage(const std::vector<BYTE>& file, std::size_t base, std::ostream& out,
                   std::ostream& err) {
    // Makes the fixed header reads below stay inside the file; the area sizes they yield are
    // checked separately further down.
    if (base + kHeaderSize > file.size()) {
        err << "korimg: image at offset " << base << " lies outside the file\n";
        return false;
    }
    const BYTE* h = file.data() + base;
    const std::uint32_t fw = ReadU32(h + kFirmwareSizeOffset);
    const std::uint32_t cfg = ReadU32(h + kConfigSizeOffset);
    // One byte longer than the field and zeroed, so that a product ID filling the field still ends
    // in a zero for %s.
    char product[kProductIdLength + 1] = {};
    std::memcpy(product, h + kProductIdOffset, kProductIdLength);
    char line[128];
    out << "========== Image Details ==========\n";
    std::snprintf(line, sizeof line, "  FW size: \t0x%X\n  Config size: \t0x%X\n", fw, cfg);
    out << line;
    std::snprintf(line, sizeof line, "  Version:   \t%d\n  Product ID:\t%s\n", h[kVersionOffset],
                  product);
    out << line;
    std::snprintf(line, sizeof line, "  Family:    \t$%02X\n  Revision:  \t$%02X\n",
                  h[kFamilyOffset], h[kRevisionOffset]);
    out << line;
    // Must come before ProtocolOffset, which is given the version. The lines above have already
    // been printed by then, so a refused image still shows its sizes and IDs.
    if (h[kVersionOffset] == 0) {
        err << "korimg: image version 0 is not supported\n";
        return false;
    }
    const std::size_t p = ProtocolOffset(h[kVersionOffset]);
    // The length is passed explicitly because the names in the header need not end in a zero.
    out << "  Protocols: \t" << std::string(reinterpret_cast<const char*>(h + p), 3) << " / "
        << std::string(reinterpret_cast<const char*>(h + p + kProtocolConfigSize), 3) << "\n";
    // Widened before adding, since two 32-bit sizes can exceed 32 bits. The firmware bytes may be
    // looked at only after this check.
    if (base + kHeaderSize + static_cast<std::uint64_t>(fw) + cfg > file.size()) {
        err << "korimg: firmware and configuration reach past the end of the file\n";
        return false;
    }
    const BYTE* firmware = h + kHeaderSize;
    // Missing check values are reported but are no error: an image made with --raw can still be
    // described with success.
    if (sim::flashformat::FirmwareValid(firmware, fw))
        out << "  Build ID:  \t" << sim::flashformat::FirmwareBuildId(firmware, fw) << "\n";
    else
        out << "  Build ID:  \tnone (no check values)\n";
    out << "===================================\n\n";
    return true;
}

bool LayoutSound(const ImageLayout& layout, std::ostream& err) {
    if (!layout.Ok())
        err << "korimg: " << layout.Describe() << "\n";
    return layout.Ok();
}

// Expects args[0] to be the command name and args[1] the file. The header lines go out as they are
// read, so output may already be there when a later check fails.
int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "korimg: info takes one file\n" << kUsageText;
        return kUsage;
    }
    std::vector<BYTE> file;
    if (!ReadFile(args[1], file, err))
        return kInvalid;
    // Has to precede the checksum and the version byte, which are read straight from the header.
    if (file.size() < kHeaderSize) {
        err << "korimg: " << args[1] << " is missing its header (" << file.size() << " bytes)\n";
        return kInvalid;
    }
    // The stored checksum is the first 32-bit value of the file; `computed` is worked out again
    // from the loaded bytes.
    const std::uint32_t stored = ReadU32(file.data());
    const std::uint32_t computed = ImageFileChecksum(file.data(), file.size());
    char line[96];
    std::snprintf(line, sizeof line, "  Size: \t%zu\n  Checksum: \t0x%X\n", file.size(), stored);
    out << "File: " << args[1] << "\n" << line;
    if (stored != computed) {
        std::snprintf(line, sizeof line, "saw 0x%08X, calculated 0x%08X", stored, computed);
        err << "korimg: checksum verification failed, " << line << "\n";
        return kInvalid;
    }
    const ImageLayout layout = CheckImageLayout(file.data(), file.size());
    // The version byte tells the two kinds apart. A plain image is described as a single image at
    // offset 0 and does not go through LayoutSound.
    if (file[kVersionOffset] != kContainerMark)
        return DescribeImage(file, 0, out, err) ? 0 : kInvalid;
    // The count is printed before the layout is judged, so it also appears for a container that is
    // then refused.
    out << "  Container: \t" << layout.entryCount << " images\n";
    if (!LayoutSound(layout, err))
        return kInvalid;
    for (std::uint32_t i = 0; i < layout.offsets.size(); ++i) {
        // Hex mode stays set on a stream, so std::dec has to restore it: otherwise DescribeImage
        // would print build ID 16 as 10.
        out << "Image " << i << " at offset 0x" << std::hex << layout.offsets[i] << std::dec
            << ":\n";
        // The first bad image ends the command; those before it have already been printed.
        if (!DescribeImage(file, layout.offsets[i], out, err))
            return kInvalid;
    }
    return 0;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Comes before the empty check and the command names; a value here means the request is
    // already dealt with, and it becomes the exit status.
    if (const auto answered =
            kor::AnswerStandardOption(args, "korimg", KORVANTEL_PRODUCT_VERSION, kUsageText, out))
        return *answered;
    if (args.empty()) {
        err << kUsageText;
        return kUsage;
    }
    // The full list is passed on with the command name still in front, which is why the commands
    // start at index 1.
    if (args[0] == "make")
        return MakeCommand(out, err).Run(args);
    if (args[0] == "info")
        return Info(args, out, err);
    err << "korimg: unknown command " << args[0] << "\n" << kUsageText;
    return kUsage;
}

}  // namespace korimg
