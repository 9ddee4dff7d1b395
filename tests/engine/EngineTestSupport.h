// What the engine and emulator tests share: virtual time with the trace in a
// temporary file, images that fit an emulated touchpad, and a bare register
// array for tables no real device would show.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/image/ImageBuilder.h"
#include "sim/FlashAreaFormat.h"
#include "sim/RegisterDevice.h"
#include "sim/Touchpad.h"
#include "sim/TouchpadParams.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace enginetest {

// Registers that hold what the test puts in them; writes are recorded and,
// when `storeWrites` is set, kept.
class ArrayRegisters : public sim::RegisterDevice {
public:
    std::array<std::uint8_t, 256> regs{};
    struct Write {
        std::uint16_t address;
        std::vector<std::uint8_t> data;
    };
    std::vector<Write> writes;
    std::vector<std::uint16_t> reads;
    bool storeWrites = true;

    bool ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        reads.push_back(address);
        for (std::size_t i = 0; i < length; ++i)
            data[i] = regs[(address + i) & 0xFF];
        return true;
    }
    bool WriteRegisters(std::uint16_t address, const std::uint8_t* data,
                        std::size_t length) override {
        writes.push_back({address, std::vector<std::uint8_t>(data, data + length)});
        if (storeWrites)
            for (std::size_t i = 0; i < length; ++i)
                regs[(address + i) & 0xFF] = data[i];
        return true;
    }
    std::uint8_t CurrentPage() const override { return 0; }
    bool WaitForAttention(std::uint32_t) override { return true; }
    bool AttentionPending() const override { return false; }
    std::size_t SubDeviceCount() const override { return 1; }

    // A table entry at `address` (0xE9, 0xE3, ...).
    void Entry(std::uint8_t address, std::uint8_t query, std::uint8_t command, std::uint8_t control,
               std::uint8_t data, std::uint8_t versionBits, std::uint8_t function) {
        const std::uint8_t bytes[6] = {query, command, control, data, versionBits, function};
        std::memcpy(&regs[address], bytes, 6);
    }
};

// Virtual time for the engine and the emulator, the trace in a temporary file.
class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform->clock = &clock;
        m_platform->power = nullptr;
        m_tracePath = m_dir.File("trace.log");
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_tracePath).c_str(), FALSE, FALSE);
    }
    void TearDown() override {
        TraceOutput::Reopen(nullptr, FALSE, FALSE);
        ulTraceMask = 3;
    }
    std::string Trace() const { return testsupport::ReadFile(m_tracePath); }
    // Starts the trace afresh.
    void ClearTrace() {
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_tracePath).c_str(), FALSE, FALSE);
    }
    bool TraceHas(const std::string& text) const { return Trace().find(text) != std::string::npos; }
    std::string File(const std::string& name) const { return m_dir.File(name); }

    // Touchpads with one area far larger than an image made for `params`
    // fills, as a damaged one may claim: `build` makes each from `params`, and
    // the reflash that `run` does with that image must end in 6, say why and
    // leave the flash as it was.
    template <typename Build, typename Run>
    void ExpectOversizedTouchpadsRefused(sim::TouchpadParams& params,
                                         const std::unique_ptr<sim::Touchpad>& touchpad,
                                         Build build, Run run) {
        const sim::TouchpadParams fitting = params;
        for (int area = 0; area < 2; ++area) {
            SCOPED_TRACE(area == 0 ? "huge firmware area" : "huge configuration area");
            ClearTrace();
            params = fitting;
            (area == 0 ? params.firmwareBlockCount : params.configBlockCount) = 60000;
            build();
            const std::vector<std::uint8_t> firmware = touchpad->Core(0).Firmware();
            const std::vector<std::uint8_t> config = touchpad->Core(0).Config();
            EXPECT_EQ(run(), 6u);
            EXPECT_TRUE(TraceHas("did not match device size")) << Trace();
            EXPECT_EQ(touchpad->Core(0).Firmware(), firmware);
            EXPECT_EQ(touchpad->Core(0).Config(), config);
            EXPECT_FALSE(touchpad->Core(0).InBootloader());
        }
    }

    platform::VirtualClock clock;

private:
    testsupport::TempDir m_dir;
    testsupport::DefaultPlatformScope m_platform;
    std::string m_tracePath;
};

inline std::vector<BYTE> FirmwareFor(const sim::TouchpadParams& p, std::uint32_t buildId,
                                     std::size_t size = 0) {
    std::vector<BYTE> fw(size ? size
                              : static_cast<std::size_t>(p.blockSize) * p.firmwareBlockCount);
    for (std::size_t i = 0; i < fw.size(); ++i)
        fw[i] = static_cast<BYTE>(i * 7 + buildId);
    sim::flashformat::StampFirmware(fw.data(), fw.size(), buildId);
    return fw;
}

inline std::vector<BYTE> ConfigFor(const sim::TouchpadParams& p, std::size_t size = 0) {
    std::vector<BYTE> cfg(size ? size : static_cast<std::size_t>(p.blockSize) * p.configBlockCount);
    for (std::size_t i = 0; i < cfg.size(); ++i)
        cfg[i] = static_cast<BYTE>(0xC0 + i);
    sim::flashformat::StampConfig(cfg.data(), cfg.size());
    return cfg;
}

inline ImageSpec SpecFor(const sim::TouchpadParams& p, std::uint32_t buildId, BYTE version = 5) {
    ImageSpec imageSpec;
    imageSpec.version = version;
    imageSpec.firmware = FirmwareFor(p, buildId);
    imageSpec.config = ConfigFor(p);
    imageSpec.lockdown.assign(80, 0x5A);
    return imageSpec;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace enginetest
