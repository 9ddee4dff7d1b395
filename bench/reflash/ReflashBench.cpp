// A whole reflash on the emulated touchpad with HID-like timing: the wall time
// of a real-time run against its floor (the protocol's own waits, the device's
// times and the transfers, as a virtual-time run of the same reflash adds them
// up), and the engine's CPU time per block.
//
//   reflash_bench [--blocks N] [--skip-real] [--smoke]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Lib/Trace.h"
#include "platform/Platform.h"
#include "platform/TextConvert.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/image/ImageBuilder.h"
#include "sim/FlashAreaFormat.h"
#include "sim/RegisterReflashDevice.h"
#include "sim/Touchpad.h"

namespace {

struct Options {
    unsigned blocks = 2048;  // 32 KiB of firmware in 16-byte blocks
    bool real = true;
    // Number of virtual-time runs whose CPU time is averaged. The floor is not averaged: it is
    // read from the last of them.
    int cpuRuns = 5;
};

// The caller keeps blocks within 16 bits, since the cast would cut off anything higher. Times are
// in microseconds, so erasing everything takes half a second of device time.
sim::TouchpadParams HidLikeTouchpad(unsigned blocks) {
    sim::TouchpadParams p;
    p.blockSize = 16;
    p.firmwareBlockCount = static_cast<std::uint16_t>(blocks);
    p.configBlockCount = 32;
    p.timing.transferUs = 1000;
    p.timing.programUs = 2000;
    p.timing.eraseAllUs = 500'000;
    p.timing.configEraseUs = 20'000;
    p.timing.flashEnableUs = 2000;
    p.timing.resetUs = 100'000;
    return p;
}

std::vector<BYTE> ImageFor(const sim::TouchpadParams& p, std::uint32_t buildId) {
    ImageSpec imageSpec;
    imageSpec.firmware.resize(static_cast<std::size_t>(p.blockSize) * p.firmwareBlockCount);
    // The pattern repeats every 256 bytes, or 16 blocks of 16 bytes, so neighbouring blocks
    // differ: block 0 starts with 0, block 1 with 16 * 31 = 496, cut to 240. The stamp has to come
    // after this loop, which would otherwise overwrite it.
    for (std::size_t i = 0; i < imageSpec.firmware.size(); ++i)
        imageSpec.firmware[i] = static_cast<BYTE>(i * 31);
    sim::flashformat::StampFirmware(imageSpec.firmware.data(), imageSpec.firmware.size(), buildId);
    imageSpec.config.assign(static_cast<std::size_t>(p.blockSize) * p.configBlockCount, 0x42);
    sim::flashformat::StampConfig(imageSpec.config.data(), imageSpec.config.size());
    return ImageBuilder::Build(imageSpec);
}

// The HID transport's traits: attention, block access, combined block writes.
sim::RegisterFaceOptions HidLikeFace() {
    sim::RegisterFaceOptions face;
    face.supportsAttention = true;
    face.blockAccess = true;
    face.combinedWrite = true;
    return face;
}

// One whole reflash on `clock`; false when it did not succeed.
bool Reflash(platform::Clock& clock, const sim::TouchpadParams& params,
             const std::vector<BYTE>& image, std::uint32_t buildId) {
    // The default platform keeps pointing at this clock after the return. The next call replaces
    // it, and main puts the real one back when the runs are over.
    platform::DefaultPlatform().clock = &clock;
    // A new touchpad for each call, so no run starts from the flash contents an earlier one left.
    sim::Touchpad touchpad(params, clock);
    sim::RegisterReflashDevice device(touchpad, HidLikeFace());
    DWORD id = 0;
    const DWORD result = device.Reflash(u"", &id, image.data(), static_cast<DWORD>(image.size()),
                                        u"bench.img", u"", FALSE);
    // The ID starts at 0 and must come back as the one stamped into the image, so a zero result
    // alone does not count as success.
    if (result != 0 || id != buildId) {
        std::fprintf(stderr, "reflash failed: result %u, build ID %u\n", result, id);
        return false;
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        // With no value after it, --blocks falls through to the usage message.
        if (!std::strcmp(argv[i], "--blocks") && i + 1 < argc) {
            // Text that is not a number gives 0, which the range check below turns down.
            options.blocks = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--skip-real")) {
            options.real = false;
        } else if (!std::strcmp(argv[i], "--smoke")) {
            // Options apply in order: a --blocks after --smoke wins, one before it is lost. The
            // real-time run stays on unless --skip-real is given too.
            options.blocks = 64;
            options.cpuRuns = 1;
        } else {
            std::fprintf(stderr, "usage: reflash_bench [--blocks N] [--skip-real] [--smoke]\n");
            return false;
        }
    }
    // The block count is stored in 16 bits, where 65536 would become 0.
    if (options.blocks < 2 || options.blocks > 0xFFFF) {
        std::fprintf(stderr, "reflash_bench: 2 to 65535 blocks\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    // Saved before the first Reflash replaces the default clock; the real-time run and the restore
    // at the end both need it.
    platform::Clock* realClock = platform::DefaultPlatform().clock;
    // The log is written as in every reflash, to a scratch file.
    const std::string log = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/korvantel-reflash-bench.log";
    TraceOutput::Reopen(kortext::Utf8ToUtf16(log).c_str(), FALSE, TRUE);

    const sim::TouchpadParams params = HidLikeTouchpad(options.blocks);
    const std::vector<BYTE> image = ImageFor(params, 4242);
    const unsigned totalBlocks = params.firmwareBlockCount + params.configBlockCount;

    // The floor, and the CPU the engine (with the emulator) spends per block.
    double floorSeconds = 0;
    std::clock_t cpu = 0;
    for (int run = 0; run < options.cpuRuns; ++run) {
        // A clock of its own for each run, so its final reading covers one reflash and not the sum
        // of several.
        platform::VirtualClock clock;
        const std::clock_t start = std::clock();
        if (!Reflash(clock, params, image, 4242))
            return 1;
        // Processor time, summed over the runs; building the image is outside it.
        cpu += std::clock() - start;
        floorSeconds = static_cast<double>(clock.NowNanoseconds()) / 1e9;
    }
    // With 2048 + 32 = 2080 blocks and 5 runs, 0.104 s of CPU gives 104000 / 5 / 2080 = 10 us per
    // block.
    const double cpuPerBlockUs =
        static_cast<double>(cpu) / CLOCKS_PER_SEC * 1e6 / options.cpuRuns / totalBlocks;

    std::printf(
        "Whole reflash, emulated touchpad, HID-like timing: %u us per transfer, %u us per "
        "block program,\n%u firmware blocks and %u configuration blocks of %u bytes\n",
        params.timing.transferUs, params.timing.programUs, params.firmwareBlockCount,
        params.configBlockCount, params.blockSize);
    std::printf("  floor (waits + device + transfers): %9.3f s\n", floorSeconds);
    std::printf("  engine CPU per block:               %9.2f us   (goal <= 20 us)\n",
                cpuPerBlockUs);
    if (options.real) {
        const auto start = std::chrono::steady_clock::now();
        // Same parameters and image as the virtual runs, so that the ratio compares like with
        // like.
        if (!Reflash(*realClock, params, image, 4242))
            return 1;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A floor of 10 s and a wall time of 10.1 s print 1.0100. The goals are only printed:
        // missing one does not change the exit status.
        std::printf("  wall time, real time:               %9.3f s    ratio %.4f (goal <= 1.02)\n",
                    wall, wall / floorSeconds);
    }
    platform::DefaultPlatform().clock = realClock;
    // The trace leaves the scratch file before that is removed.
    TraceOutput::Reopen(nullptr, FALSE, FALSE);
    std::remove(log.c_str());
    return 0;
}
