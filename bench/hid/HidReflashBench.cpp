// Report exchanges and time per firmware block of a reflash through the HID
// transport on the emulated touchpad. Per-block figures are the difference
// between two reflashes of different firmware sizes, so the fixed cost of a
// reflash (table scans, queries, configuration) drops out. The floor is one
// write report and one attention report per block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/Platform.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/image/ImageBuilder.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/FlashAreaFormat.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"

namespace {

struct Cost {
    double writeReports = 0;
    double readRequests = 0;
    double attentionReports = 0;
    double inputReports = 0;
    double deviceUs = 0;  // virtual time of the emulated device
    double realUs = 0;    // time the host code and the emulator took
};

std::vector<BYTE> ImageFor(const sim::TouchpadParams& params, std::uint32_t buildId) {
    ImageSpec imageSpec;
    imageSpec.version = 5;
    imageSpec.firmware.resize(static_cast<std::size_t>(params.blockSize) *
                              params.firmwareBlockCount);
    for (std::size_t i = 0; i < imageSpec.firmware.size(); ++i)
        imageSpec.firmware[i] = static_cast<BYTE>(i * 13 + 7);
    sim::flashformat::StampFirmware(imageSpec.firmware.data(), imageSpec.firmware.size(), buildId);
    imageSpec.config.assign(static_cast<std::size_t>(params.blockSize) * params.configBlockCount,
                            0xC3);
    sim::flashformat::StampConfig(imageSpec.config.data(), imageSpec.config.size());
    imageSpec.lockdown.assign(80, 0x5A);
    return ImageBuilder::Build(imageSpec);
}

// Device time passed on `clock`, in nanoseconds.
std::int64_t NowNs(platform::Clock& clock) {
    return clock.PerformanceCounter() * (1'000'000'000 / clock.PerformanceFrequency());
}

// One whole reflash of `blocks` firmware blocks on `clock`; false when it failed.
bool ReflashOnce(std::uint16_t blocks, std::uint16_t blockSize, platform::Clock& clock,
                 Cost& cost) {
    platform::Platform& defaults = platform::DefaultPlatform();
    platform::Platform saved = defaults;
    defaults.clock = &clock;
    defaults.power = nullptr;

    sim::TouchpadParams params;
    params.blockSize = blockSize;
    params.firmwareBlockCount = blocks;
    params.configBlockCount = 4;
    sim::Touchpad touchpad(params, clock);
    sim::HidFace face(touchpad, clock);
    face.SetReportLatencyUs(1000);  // a full-speed interrupt endpoint's interval
    sim::HidFaceHost host(face);
    const std::vector<BYTE> image = ImageFor(params, 2000);

    bool ok = false;
    {
        CHIDReflashDevice device(TRUE, &host);
        const auto realStart = std::chrono::steady_clock::now();
        const std::int64_t deviceStart = NowNs(clock);
        DWORD newId = 0;
        ok = device.Connect() == 0 &&
             device.Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                            u"bench.img", u"12/15/26", FALSE) == 0;
        cost.realUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - realStart)
                .count();
        cost.deviceUs = static_cast<double>(NowNs(clock) - deviceStart) / 1000.0;
    }
    const sim::HidFaceCounters& counters = face.Counters();
    cost.writeReports = static_cast<double>(counters.writeReports);
    cost.readRequests = static_cast<double>(counters.readRequests);
    cost.attentionReports = static_cast<double>(counters.attentionReports);
    cost.inputReports = static_cast<double>(counters.inputReports);
    defaults = saved;
    return ok;
}

void ReportPerBlock(benchmark::State& state, std::uint16_t kSmall, std::uint16_t kLarge,
                    platform::Clock& (*clockFor)()) {
    const auto blockSize = static_cast<std::uint16_t>(state.range(0));
    Cost small, large;
    double smallRealUs = 0, largeRealUs = 0;
    for (auto _ : state) {
        if (!ReflashOnce(kSmall, blockSize, clockFor(), small) ||
            !ReflashOnce(kLarge, blockSize, clockFor(), large)) {
            state.SkipWithError("reflash failed");
            return;
        }
        smallRealUs += small.realUs;
        largeRealUs += large.realUs;
    }
    const double blocks = kLarge - kSmall;
    const auto runs = static_cast<double>(state.iterations());
    state.counters["write_reports_per_block"] = (large.writeReports - small.writeReports) / blocks;
    state.counters["read_requests_per_block"] = (large.readRequests - small.readRequests) / blocks;
    state.counters["attention_reports_per_block"] =
        (large.attentionReports - small.attentionReports) / blocks;
    state.counters["input_reports_per_block"] = (large.inputReports - small.inputReports) / blocks;
    state.counters["device_us_per_block"] = (large.deviceUs - small.deviceUs) / blocks;
    state.counters["host_us_per_block"] = (largeRealUs - smallRealUs) / runs / blocks;
    state.counters["fixed_write_reports"] =
        small.writeReports - kSmall * state.counters["write_reports_per_block"];
}

platform::Clock& VirtualClock() {
    static platform::VirtualClock clock;
    return clock;
}

platform::Clock& SystemClock() {
    static platform::Clock& clock = *platform::DefaultPlatform().clock;
    return clock;
}

// Virtual time: the exchanges and the host's own cost per block.
void BM_HidReflashPerBlock(benchmark::State& state) {
    ReportPerBlock(state, 32, 288, VirtualClock);
}

// Real time, as emulation mode runs: the device's timing is waited out.
void BM_HidReflashRealTimePerBlock(benchmark::State& state) {
    ReportPerBlock(state, 16, 80, SystemClock);
}

BENCHMARK(BM_HidReflashPerBlock)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HidReflashRealTimePerBlock)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
