// What a reflash costs on the SMBus: transfers per firmware block, and the
// share of map records the window cache saves. The emulated touchpad runs in
// virtual time, so the wall time measured is the program's own work.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Platform.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/image/ImageBuilder.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "sim/FlashAreaFormat.h"
#include "sim/Touchpad.h"
#include "sim/smb/SmbFace.h"

namespace {

// Reflashes an emulated touchpad over its SMBus face and turns the face's tallies into benchmark
// counters. BM_SmbReflash builds an image to fit the touchpad's parameters, makes one untimed run
// with a block fewer as the baseline, then times the full-size runs. Each run gets a new touchpad,
// face and device, while the virtual clock is shared by them all. The default platform is changed
// for the length of a benchmark and put back at its end.
constexpr std::uint32_t kNewBuild = 2000;

// The bytes climb by 13 and wrap at 256, so seed 1 gives 1, 14, 27 and so on. As 13 is odd, the
// pattern repeats only after 256 bytes, and neighbouring 16-byte or 32-byte blocks differ.
std::vector<BYTE> Area(std::size_t size, BYTE seed) {
    std::vector<BYTE> area(size);
    for (std::size_t i = 0; i < size; ++i)
        area[i] = static_cast<BYTE>(i * 13 + seed);
    return area;
}

std::vector<BYTE> ImageFor(const sim::TouchpadParams& p) {
    ImageSpec imageSpec;
    imageSpec.bootloaderProtocol = "SB2";
    imageSpec.uiProtocol = "SB2";
    imageSpec.lockdown.assign(80, 0x5A);
    imageSpec.firmware = Area(static_cast<std::size_t>(p.blockSize) * p.firmwareBlockCount, 1);
    imageSpec.config = Area(static_cast<std::size_t>(p.blockSize) * p.configBlockCount, 2);
    sim::flashformat::StampFirmware(imageSpec.firmware.data(), imageSpec.firmware.size(),
                                    kNewBuild);
    sim::flashformat::StampConfig(imageSpec.config.data(), imageSpec.config.size());
    return ImageBuilder::Build(imageSpec);
}

struct Outcome {
    DWORD code = 0;
    sim::SmbFaceCounts counts;
};

Outcome ReflashOnce(const sim::TouchpadParams& params, const std::vector<BYTE>& image,
                    platform::VirtualClock& clock) {
    sim::Touchpad touchpad(params, clock);
    sim::SmbFace face(touchpad);
    CSMBReflashDevice device(sim::SmbFace::kDefaultBusAddress, 0, TRUE, &face);
    Outcome outcome;
    outcome.code = device.Connect();
    if (outcome.code == 0) {
        DWORD newId = 0;
        outcome.code = device.Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                                      u"bench.img", u"", FALSE);
    }
    // Connect's traffic is in these counts too, and they are taken even after a failure.
    outcome.counts = face.Counts();
    return outcome;
}

// Arguments: firmware block count, block size.
void BM_SmbReflash(benchmark::State& state) {
    platform::VirtualClock clock;
    platform::Platform& defaults = platform::DefaultPlatform();
    // A copy, because defaults is a reference and the clock put into it below is a local that dies
    // with this function.
    const platform::Platform saved = defaults;
    defaults.clock = &clock;
    defaults.power = nullptr;

    sim::TouchpadParams params;
    params.firmwareBlockCount = static_cast<std::uint16_t>(state.range(0));
    params.blockSize = static_cast<std::uint16_t>(state.range(1));
    params.configBlockCount = 4;
    const std::vector<BYTE> image = ImageFor(params);

    // One block fewer isolates what each further firmware block costs.
    sim::TouchpadParams shorter = params;
    shorter.firmwareBlockCount = static_cast<std::uint16_t>(params.firmwareBlockCount - 1);
    const Outcome base = ReflashOnce(shorter, ImageFor(shorter), clock);

    Outcome outcome;
    for (auto _ : state) {
        outcome = ReflashOnce(params, image, clock);
        if (outcome.code != 0) {
            state.SkipWithError("reflash failed");
            break;
        }
    }
    const sim::SmbFaceCounts& c = outcome.counts;
    const double windowTransfers = static_cast<double>(c.blockReads + c.blockWrites);
    state.counters["transfers"] = static_cast<double>(c.transfers);
    state.counters["transfers_per_block"] =
        static_cast<double>(c.transfers) / params.firmwareBlockCount;
    // Costs that both runs share, such as connecting, cancel out and leave what the last block
    // adds.
    state.counters["transfers_per_extra_block"] =
        static_cast<double>(c.transfers) - static_cast<double>(base.counts.transfers);
    state.counters["map_records"] = static_cast<double>(c.mapRecords);
    // Measured against one map record for each window transfer: 250 records for 1000 transfers
    // give 75 percent saved. Without transfers it reports 0 instead of dividing by zero.
    state.counters["map_records_saved_pct"] =
        windowTransfers > 0 ? 100.0 * (1.0 - static_cast<double>(c.mapRecords) / windowTransfers)
                            : 0.0;
    defaults = saved;
}

BENCHMARK(BM_SmbReflash)
    ->ArgNames({"blocks", "block_size"})
    ->Args({64, 16})
    ->Args({512, 16})
    ->Args({2048, 16})
    ->Args({512, 32})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
