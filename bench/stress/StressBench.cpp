// The stress test as a long run: the dialog's reflash path with /StressTest=,
// over the HID transport to the emulated touchpad in virtual time, 1,000
// reflashes in one process. After 10, 100 and 1,000 runs it prints resident
// memory, open descriptors and threads; the goal is memory within 1 MiB of
// its value after 10 runs, and descriptors and threads unchanged.
//
//   stress_bench [--runs N]     (checkpoints at 10, 100, 1000 up to N)
//   stress_bench --smoke        20 runs; fails when descriptors grew
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ResourceTable.h"
#include "platform/fake/FakePower.h"
#include "platform/fake/FakeProcess.h"
#include "platform/fake/FakeSystemControl.h"
#include "platform/fake/ScriptedUserInterface.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/EngineReflashOperations.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/TransportFactory.h"
#include "reflash/image/ImageBuilder.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/FlashAreaFormat.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"

namespace {

// Sends the application through long chains of reflashes against an emulated touchpad and samples
// this process's own memory, threads and descriptors, to show whether anything piles up. main puts
// fakes into the default platform, links touchpad, face, host and transports to the app, connects,
// and registers an image file. It then calls Reflash once for each checkpoint and measures after
// it. The samples come from /proc, so this works on Linux only. A failed step, a wrong build in
// the flash or, in smoke mode, a changed descriptor count gives exit status 1.
struct Usage {
    long residentKiB = 0;
    long threads = 0;
    long descriptors = 0;
};

// Gives -1 when the field is not found. The colon test keeps a name from matching a longer field
// that starts with it; strtol skips the blanks and stops at the unit, so "VmRSS:   5120 kB" gives
// 5120.
long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line)) {
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    return -1;
}

Usage Measure() {
    Usage usage;
    usage.residentKiB = StatusField("VmRSS");
    usage.threads = StatusField("Threads");
    std::error_code ec;
    // The count includes the descriptor that this iterator opens on the folder; it is there in
    // each sample, so comparisons are not affected.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++usage.descriptors;
    return usage;
}

// Every transport the program asks for is the HID device on the emulated face.
class HidFaceTransports : public TransportFactory {
public:
    explicit HidFaceTransports(platform::HidHost& host) : m_host(host) {}
    std::unique_ptr<CReflashDevice> CreateApiDevice(BOOL erase) override {
        return CreateHidDevice(erase);
    }
    std::unique_ptr<CReflashDevice> CreateHidDevice(BOOL erase) override {
        return std::make_unique<CHIDReflashDevice>(erase, &m_host);
    }
    std::unique_ptr<CReflashDevice> CreateSmbDevice(BOOL erase, BOOL, BYTE) override {
        return CreateHidDevice(erase);
    }
    HRESULT RefreshDriverDevices() override { return 0; }

private:
    // Not owned: the devices made above are given its address, so it must outlive them.
    platform::HidHost& m_host;
};

class TitleOnly : public MainWindow {
public:
    std::string GetTitle() override { return m_title; }
    void SetTitle(const std::string& title) override { m_title = title; }

private:
    std::string m_title = "Korvantel Reflash";
};

// A small flash keeps each reflash short: 64 blocks of 16 bytes make 1024 bytes of firmware, and 4
// blocks make 64 bytes of configuration.
sim::TouchpadParams Touchpad() {
    sim::TouchpadParams params;
    params.blockSize = 16;
    params.firmwareBlockCount = 64;
    params.configBlockCount = 4;
    params.layout = sim::F34Layout::Plain;
    return params;
}

std::vector<BYTE> ImageFor(const sim::TouchpadParams& params) {
    ImageSpec contents;
    contents.firmware.assign(static_cast<std::size_t>(params.blockSize) * params.firmwareBlockCount,
                             0x5C);
    contents.config.assign(static_cast<std::size_t>(params.blockSize) * params.configBlockCount,
                           0xC5);
    // main looks for this build number in the flash at the end, so the two values must change
    // together.
    sim::flashformat::StampFirmware(contents.firmware.data(), contents.firmware.size(), 2000);
    sim::flashformat::StampConfig(contents.config.data(), contents.config.size());
    return ImageBuilder::Build(contents);
}

void Print(unsigned runs, const Usage& usage) {
    std::printf("%6u runs: resident %7ld KiB, descriptors %3ld, threads %2ld\n", runs,
                usage.residentKiB, usage.descriptors, usage.threads);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    unsigned total = smoke ? 20 : 1000;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0)
        total = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const std::vector<unsigned> checkpoints =
        smoke ? std::vector<unsigned>{10, 20} : std::vector<unsigned>{10, 100, 1000, total};

    const auto folder =
        std::filesystem::temp_directory_path() / ("korvantel-stress-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    platform::VirtualClock clock;
    platform::ScriptedUserInterface ui;
    platform::FakeProcess process;
    process.commonAppData = (folder / "appdata").string();
    platform::FakePower power;
    power.status = {1, 0, 100, 0xFFFFFFFF};
    platform::FakeSystemControl system;
    platform::ResourceTable resources{korres::ProgramResources(), {platform::kLanguageEnglishUS}};
    platform::Platform& target = platform::DefaultPlatform();
    const platform::Platform saved = target;
    target.clock = &clock;
    target.ui = &ui;
    target.process = &process;
    target.power = &power;
    target.system = &system;
    target.resources = &resources;

    const sim::TouchpadParams params = Touchpad();
    sim::Touchpad touchpad(params, clock);
    sim::HidFace face(touchpad, clock);
    sim::HidFaceHost host(face);
    HidFaceTransports transports(host);
    EngineReflashOperations engine;
    UnavailableDialogMode dialogs(UnavailableDialogMode::Reason::NoDisplay);
    TitleOnly window;
    int status = 0;
    {
        // Lives in an inner block so that it is destroyed before the platform is put back, and
        // while the transports, engine, dialogs and window it was given still exist.
        CKorvantelReflashApp app(transports, engine, dialogs);
        const std::string image = (folder / "stress.img").string();
        {
            // The block frees the image bytes before the first sample, and the temporary stream
            // closes the file at the end of its statement, before AddFwImage is given the path.
            const std::vector<BYTE> bytes = ImageFor(params);
            std::ofstream(image, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        // Each test guards the next: the command line is parsed first, and the device pointer is
        // checked before Connect is called on it.
        if (!app.ParseCommandline({"/I", "HID"}) || !app.Device() || app.Device()->Connect() != 0) {
            std::fprintf(stderr, "stress_bench: the emulated touchpad cannot be reached\n");
            return 1;
        }
        const ImageCatalogEntry* entry = app.AddFwImage(image, FALSE, nullptr);
        app.SetMainWindow(&window);
        if (!entry) {
            std::fprintf(stderr, "stress_bench: the image was refused\n");
            return 1;
        }
        // The HID transport lists no devices of its own; it has the first one.
        const LONG handle = 0;
        std::vector<Usage> usages;
        unsigned done = 0;
        for (unsigned checkpoint : checkpoints) {
            // Skips checkpoints above the total and those already reached. With --runs 500 the
            // list 10, 100, 1000, 500 stops at 10, 100 and 500; with 1000 the repeated last entry
            // is dropped.
            if (checkpoint > total || checkpoint <= done)
                continue;
            // Only the runs still missing: 10, then 90, then 900 for the default checkpoints.
            app.stressCount = checkpoint - done;
            const DWORD result = app.Reflash(&handle, entry, nullptr, nullptr);
            if (result != 0) {
                std::fprintf(stderr, "stress_bench: reflash failed with %u\n",
                             static_cast<unsigned>(result));
                status = 1;
                break;
            }
            done = checkpoint;
            usages.push_back(Measure());
            Print(done, usages.back());
        }
        // The transport leaves the restart to the user; the flash holds the build.
        const std::vector<std::uint8_t>& flash = touchpad.Core(0).Firmware();
        // Results of 0 are not enough: the build number is read back from the emulated touchpad's
        // own firmware area and must be the one ImageFor stamped.
        if (sim::flashformat::FirmwareBuildId(flash.data(), flash.size()) != 2000) {
            std::fprintf(stderr, "stress_bench: the flash does not hold the new firmware\n");
            status = 1;
        }
        if (smoke && usages.size() == 2 && usages[1].descriptors != usages[0].descriptors) {
            std::fprintf(stderr, "stress_bench: descriptors grew from %ld to %ld\n",
                         usages[0].descriptors, usages[1].descriptors);
            status = 1;
        }
        // Needs three samples, so --runs 50, which gives only 10 and 50, prints no verdict. Growth
        // counts from the sample after 10 runs, which leaves out what the first runs allocate
        // once. The exit status does not depend on it.
        if (!smoke && usages.size() >= 3) {
            const long growth = usages.back().residentKiB - usages.front().residentKiB;
            std::printf(
                "goal: resident growth %ld KiB (at most 1024), descriptors %s, threads %s\n",
                growth,
                usages.back().descriptors == usages.front().descriptors ? "equal" : "CHANGED",
                usages.back().threads == usages.front().threads ? "equal" : "CHANGED");
        }
    }
    // The platform still points at the fakes above, which are locals of main, so it is restored
    // before they go out of scope.
    target = saved;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
