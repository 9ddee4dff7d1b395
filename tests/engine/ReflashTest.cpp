/*
 * Runs whole reflashes against the emulated touchpad and checks four things: the returned code,
 * the new id, the touchpad's own state and the trace. A test sets the parameters and transport
 * options first, then calls Build, then sets faults on the new touchpad, and only then calls Run.
 * Another Build gives a fresh touchpad running build 1000, while a second Run without one
 * continues from whatever state the last left. The two sweeps at the end use this to show that a
 * reflash broken off at any register access can be repeated with success.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

using ReflashTest = ReflashFixture;

TEST_F(ReflashTest, WritesTheImageAndReadsBackItsBuildId) {
    Build();
    EXPECT_EQ(Run(Image(2000)), 0u);
    EXPECT_EQ(newId, 2000u);
    EXPECT_EQ(device->FirmwareId(), 1000u);  // as read before the reflash
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
    // Asked of the emulated touchpad itself, so an id that was merely copied from the image into
    // the result would not pass.
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2000u);
    EXPECT_EQ(device->BackdoorEnds(), 1);
    EXPECT_TRUE(TraceHas("New FW Id: 2000\n"));
    EXPECT_TRUE(TraceHas(" CReflashDevice::Reflash: Reflash successful\n"));
}

TEST_F(ReflashTest, GoldenLog) {
    Build();
    // Must stop here on failure, or the renewing branch below would store the log of a failed run
    // as the new reference.
    ASSERT_EQ(Run(Image(2000)), 0u);
    if (std::getenv("KORVANTEL_WRITE_GOLDEN")) {  // to renew the log after a deliberate change
        std::ofstream(KORVANTEL_GOLDEN_DIR "/reflash.log", std::ios::binary) << Trace();
        // Skipped rather than passed, since a run that has just written the log has compared
        // nothing.
        GTEST_SKIP();
    }
    // Binary, as when writing, so that line ends are not translated on either side.
    std::ifstream golden(KORVANTEL_GOLDEN_DIR "/reflash.log", std::ios::binary);
    ASSERT_TRUE(golden) << "missing golden log";
    const std::string expected((std::istreambuf_iterator<char>(golden)),
                               std::istreambuf_iterator<char>());
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(Trace());
    // Compares only the lines both logs have and stops at the first difference, which is the
    // useful one. A log that merely ends early or runs on is caught by the size check after the
    // loop.
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
        ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

TEST_F(ReflashTest, ImagesThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
    Build();
    std::vector<BYTE> wrongProtocol = Image(2000);
    wrongProtocol[0x90] = 'X';
    // Renews the checksum after the change, so that a stale one cannot be the reason for the
    // refusal.
    ImageBuilder::SetChecksum(wrongProtocol);
    ImageSpec tooBig = SpecFor(params, 2000);
    // One byte is enough: 65 bytes do not fit four blocks of 16.
    tooBig.firmware.push_back(0);
    // One touchpad serves all three images, since each refusal must leave it as it was.
    for (const std::vector<BYTE>& image :
         {wrongProtocol, ImageBuilder::Build(tooBig), std::vector<BYTE>(255, 0)}) {
        EXPECT_EQ(Run(image), 6u);
        EXPECT_FALSE(touchpad->Core(0).InBootloader());
        EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 1000u);
    }
}

// Only the last block of an area may be partly filled, and is padded with
// erased bytes; a device with blocks that the image leaves empty, however many
// it claims, is refused before anything is written.
TEST_F(ReflashTest, TheImageMustFillTheDeviceBlocks) {
    struct Case {
        const char* label;
        std::size_t firmware, config;
        std::uint16_t firmwareBlocks, configBlocks;
        DWORD result;
    };
    // With 16-byte blocks, 60 bytes fill three firmware blocks and 12 bytes of the fourth, and 20
    // bytes fill one configuration block and 4 bytes of the second, which is accepted. 48 bytes
    // end exactly after the third block and leave the fourth empty, which is refused. 60000 blocks
    // claim 960,000 bytes.
    const Case cases[] = {
        {"last blocks partly filled", 60, 20, 4, 2, 0},
        {"a firmware block left empty", 48, 32, 4, 2, 6},
        {"a configuration block left empty", 64, 16, 4, 2, 6},
        {"huge firmware area", 64, 32, 60000, 2, 6},
        {"huge configuration area", 64, 32, 4, 60000, 6},
    };
    // Taken before the loop changes the block counts, so the images keep the geometry of 4 and 2
    // blocks even where the device claims 60000.
    const sim::TouchpadParams imageParams = params;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearTrace();
        params.firmwareBlockCount = c.firmwareBlocks;
        params.configBlockCount = c.configBlocks;
        Build();
        // A copy from before the run; the reference taken after it shows the live contents.
        const std::vector<std::uint8_t> before = touchpad->Core(0).Firmware();
        ImageSpec imageSpec = SpecFor(imageParams, 2100);
        imageSpec.firmware = FirmwareFor(imageParams, 2100, c.firmware);
        imageSpec.config = ConfigFor(imageParams, c.config);
        EXPECT_EQ(Run(ImageBuilder::Build(imageSpec)), c.result);
        const std::vector<std::uint8_t>& firmware = touchpad->Core(0).Firmware();
        if (c.result == 0) {
            EXPECT_EQ(newId, 2100u);
            EXPECT_TRUE(
                std::equal(imageSpec.firmware.begin(), imageSpec.firmware.end(), firmware.begin()));
            // For the accepted case these are bytes 60 to 63, the padding of the last block.
            EXPECT_TRUE(std::all_of(firmware.begin() + static_cast<long>(c.firmware),
                                    firmware.end(), [](auto b) { return b == 0xFF; }));
        } else {
            EXPECT_TRUE(TraceHas("did not match device size")) << Trace();
            EXPECT_FALSE(TraceHas("---->EnableFlash"));
            EXPECT_EQ(firmware, before);
            EXPECT_FALSE(touchpad->Core(0).InBootloader());
        }
    }
}

TEST_F(ReflashTest, EarlyRefusals) {
    struct Case {
        const char* label;
        sim::RegisterFaceOptions face;
        DWORD result;
        int backdoorBegins;
        const char* message;
    };
    // The first two refusals come before the backdoor is tried, so it is neither begun nor ended.
    // In the third the attempt itself fails but still counts as begun, and must be matched by an
    // end.
    const Case cases[] = {
        {"driver too old",
         {.driverCapableCode = 3},
         3,
         0,
         "  The driver does not support RMI flashing\n"},
        {"device not capable",
         {.deviceCapable = false},
         4,
         0,
         "  The selected device does not support RMI flashing\n"},
        {"no backdoor", {.backdoorWorks = false}, 7, 1, "Unable to enter RMI backdoor.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearTrace();
        face = c.face;
        Build();
        EXPECT_EQ(Run(Image(2000)), c.result);
        EXPECT_EQ(device->BackdoorBegins(), c.backdoorBegins);
        EXPECT_EQ(device->BackdoorEnds(), c.backdoorBegins);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
        EXPECT_TRUE(TraceHas("The operation took: "));
    }
}

TEST_F(ReflashTest, LockdownRules) {
    struct Case {
        const char* label;
        char bootloaderVersion;
        BYTE imageVersion;
        DWORD result;
        bool lockedAfter;
        const char* message;
    };
    // Locking succeeds only if the bootloader's version character is a digit of at least 2 and the
    // image version is at least 2. 'A' is not a digit, so that version cannot be determined and
    // the reflash is refused rather than tried. Each refusal here ends in 14.
    const Case cases[] = {
        {"version 2 bootloader", '2', 5, 0, true, "Device was unlocked, now it has been locked\n"},
        {"version 2 image", '2', 2, 0, true, "Device was unlocked, now it has been locked\n"},
        {"image without lockdown data", '2', 1, 14, false,
         "Device is not locked and image file V1 does not contain lockdown data\n"},
        {"bootloader version unknown", 'A', 5, 14, false,
         "Bootloader lockdown command may not be supported in the version of the bootloader, "
         "cannot determine bootloader version\n"},
        {"bootloader too old", '1', 5, 14, false,
         "Bootloader lockdown command supported in V2 and new version, saw bootloader version "
         "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearTrace();
        ulTraceMask = 7;
        // The properties byte is read at q+2, which holds it only without packet registers.
        params.layout = sim::F34Layout::PropertiesBit0;
        // Left unlocked for each case, since a locked device would not need the lockdown and the
        // rules would not be reached.
        params.unlocked = true;
        params.bootloaderId[1] = c.bootloaderVersion;
        Build();
        EXPECT_EQ(Run(Image(2000, c.imageVersion)), c.result);
        EXPECT_EQ(touchpad->Core(0).Unlocked(), !c.lockedAfter);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
        if (c.result != 0) {
            // A device that cannot be locked must be refused before its old firmware is erased.
            // The build id is read from the flash bytes themselves, so the check does not depend
            // on the mode the touchpad is in.
            EXPECT_FALSE(TraceHas("Write EraseAll command"));
            EXPECT_EQ(sim::flashformat::FirmwareBuildId(touchpad->Core(0).Firmware().data(),
                                                        touchpad->Core(0).Firmware().size()),
                      1000u);
        }
    }
}

TEST_F(ReflashTest, WithoutEraseNoEraseAllIsSentButTheConfigurationIsErased) {
    Build(FALSE);
    EXPECT_EQ(Run(Image(2000)), 0u);
    EXPECT_FALSE(TraceHas("Write EraseAll command"));
    EXPECT_TRUE(TraceHas("command config erase(0x7|7)\n"));
    EXPECT_EQ(newId, 2000u);

    // A bootloader that insists on the erase refuses the first block.
    params.strictFirmwareErase = true;
    // Built again so that the stricter bootloader takes effect and the flash holds the old
    // firmware.
    Build(FALSE);
    // The refused block ends in 16, the same code as a block whose retries are used up.
    EXPECT_EQ(Run(Image(2000)), 16u);
    EXPECT_TRUE(TraceHas("flash status reports block not erased (error 4)\n"));
}

TEST_F(ReflashTest, BlockRetries) {
    struct Case {
        std::uint32_t failures;
        DWORD result;
        const char* message;
    };
    // A block gets three tries: after two failures the third succeeds, after three the reflash
    // gives up with 16.
    for (const Case& c : {Case{2, 0, "3 try succeed\n"}, Case{3, 16, "ProgramFirmware failed\n"}}) {
        SCOPED_TRACE(c.failures);
        ClearTrace();
        ulTraceMask = 7;
        Build();
        sim::TouchpadFaults faults;
        faults.failBlock = 1;
        faults.failBlockTimes = c.failures;
        touchpad->SetFaults(faults);
        // Forgets earlier sleeps, so the count below belongs to this run alone.
        clock.ClearSleeps();
        EXPECT_EQ(Run(Image(2000)), c.result);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
        EXPECT_TRUE(TraceHas("unknown erase/program failure (error 6)\n"));
        const auto sleeps = clock.Sleeps();
        // There is one 20 ms pause for each failed try, the last one included: two failures give 2
        // and three give 3.
        EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 20u),
                  static_cast<long>(std::min(c.failures, 3u)));
    }
}

TEST_F(ReflashTest, DeviceThatStaysInTheBootloaderEndsInTen) {
    struct Case {
        sim::ResetCrcFault fault;
        const char* suffix;
    };
    for (const Case& c : {Case{sim::ResetCrcFault::Firmware, " - firmware CRC failed\n"},
                          Case{sim::ResetCrcFault::Config, " - config CRC failed\n"}}) {
        ClearTrace();
        Build();
        sim::TouchpadFaults faults;
        // The image is written without error and only the check after the reset fails, so the
        // fault shows up first when leaving the bootloader.
        faults.resetCrc = c.fault;
        touchpad->SetFaults(faults);
        EXPECT_EQ(Run(Image(2000)), 10u);
        const std::string trace = Trace();
        EXPECT_NE(trace.find("Reset in bootloader mode"), std::string::npos);
        EXPECT_NE(trace.find(c.suffix), std::string::npos);
        // Leaving the bootloader is tried twice; the two messages differ in their ending, so
        // finding both proves the second try.
        EXPECT_NE(trace.find("DisableFlash failed, try again.\n"), std::string::npos);
        EXPECT_NE(trace.find("DisableFlash failed.\n"), std::string::npos);
        // Zero and not the preset of Run: Reflash clears the id and fills it only once the new
        // firmware can be asked.
        EXPECT_EQ(newId, 0u);
    }
}

TEST_F(ReflashTest, FirmwareWithoutCheckValuesIsRefusedByTheBootloader) {
    Build();
    ImageSpec imageSpec = SpecFor(params, 2000);
    // Overwrites the check values inside the firmware as well. The image built around it is still
    // well formed, so it passes the checks before writing and is refused only by the device, with
    // 10 instead of 6.
    std::fill(imageSpec.firmware.begin(), imageSpec.firmware.end(), 0x42);
    EXPECT_EQ(Run(ImageBuilder::Build(imageSpec)), 10u);
    EXPECT_TRUE(touchpad->Core(0).InBootloader());
    EXPECT_EQ(touchpad->Core(0).StatusCode(), 5);
    // The good image afterwards brings the device back.
    EXPECT_EQ(Run(Image(2001)), 0u);
    EXPECT_EQ(newId, 2001u);
}

TEST_F(ReflashTest, RebootRequiredEndsAfterTheConfiguration) {
    face.rebootRequired = true;
    Build();
    EXPECT_EQ(Run(Image(2000)), 0u);
    // Success without an id: the new firmware is not running yet, so there is nothing to read
    // back.
    EXPECT_EQ(newId, 0u);
    EXPECT_EQ(device->Redetects(), 0);
    EXPECT_TRUE(touchpad->Core(0).InBootloader());
    EXPECT_FALSE(TraceHas("---->DisableFlash"));
    // What the restart finds.
    touchpad->Core(0).Boot();
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2000u);
}

TEST_F(ReflashTest, ForceAlwaysEnablesFlashAndEndsWithAPlainReset) {
    Build();
    // A spoiled firmware byte keeps the touchpad in its bootloader at the next start.
    touchpad->Core(0).Firmware()[0] ^= 0xFF;
    touchpad->Core(0).Boot();  // now in the bootloader
    ASSERT_TRUE(touchpad->Core(0).InBootloader());
    EXPECT_EQ(Run(Image(2000), TRUE), 0u);
    // Sent although the device is already in its bootloader; without force, EnableFlash leaves the
    // command out in that state.
    EXPECT_TRUE(TraceHas("command flash enable(0xF|15)\n"));
    EXPECT_FALSE(TraceHas("---->DisableFlash"));
    EXPECT_EQ(device->Redetects(), 1);
    EXPECT_EQ(newId, 2000u);
}

TEST_F(ReflashTest, WithoutAttentionTheFixedWaitsApply) {
    struct Case {
        bool blockAccess;
        std::vector<std::uint32_t> sleeps;
    };
    // The sleeps in the order they happen, 12 in all: two for the flash enable, one for the erase,
    // seven of 50 ms, then 1 and 5000.
    std::vector<std::uint32_t> withBlockAccess{50, 3000};  // flash enable
    withBlockAccess.push_back(5000);                       // erase all
    // One wait for each of the 4 firmware blocks, one for the configuration erase and one for each
    // of the 2 configuration blocks.
    withBlockAccess.insert(withBlockAccess.end(), 4 + 1 + 2, 50);
    withBlockAccess.push_back(1);
    withBlockAccess.push_back(5000);  // after the reset
    // Without block access the flash enable and per-block waits drop out, and the last wait is 500
    // instead of 5000.
    std::vector<std::uint32_t> plain{5000, 1, 500};
    for (const Case& c : {Case{false, plain}, Case{true, withBlockAccess}}) {
        SCOPED_TRACE(c.blockAccess);
        face.supportsAttention = false;
        face.blockAccess = c.blockAccess;
        Build();
        clock.ClearSleeps();
        EXPECT_EQ(Run(Image(2000)), 0u);
        // Compares order and length too, so one added, missing or moved wait fails the test.
        EXPECT_EQ(clock.Sleeps(), c.sleeps);
        EXPECT_EQ(device->AttentionWaits(), 0);
    }
}

TEST_F(ReflashTest, EraseThatNeverCompletesEndsInFifteen) {
    Build();
    sim::TouchpadFaults faults;
    faults.eraseNeverCompletes = true;
    touchpad->SetFaults(faults);
    EXPECT_EQ(Run(Image(2000)), 15u);
    EXPECT_TRUE(TraceHas("WriteFlashCommand_EraseAll failed\n"));
}

TEST_F(ReflashTest, CombinedWritesCommitEachBlockInOneTransfer) {
    face.combinedWrite = true;
    Build();
    EXPECT_EQ(Run(Image(2000)), 0u);
    EXPECT_EQ(newId, 2000u);
    // The write command travels in the same transfer as the block data, so no separate command is
    // logged.
    EXPECT_FALSE(TraceHas("command firmware write"));
}

TEST_F(ReflashTest, TwoSubDevicesAreFlashedFromTheirOwnImages) {
    params.subDeviceCount = 2;
    Build();
    const std::vector<BYTE> container =
        ImageBuilder::BuildContainer({SpecFor(params, 2001), SpecFor(params, 2002)}, "PKG");
    EXPECT_EQ(Run(container), 0u);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2001u);
    EXPECT_EQ(touchpad->Core(1).RunningBuildId(), 2002u);
    // Of the two ids written, the last sub-device's is returned.
    EXPECT_EQ(newId, 2002u);
    EXPECT_EQ(device->DeviceRecordCount(), 2u);
    EXPECT_EQ(touchpad->Core(0).LastSpecialCommand(), 0x80);
    EXPECT_EQ(touchpad->Core(0).F01Control()[2], 0x02);  // bit 1: sub-device 1

    // A plain image has one device image only.
    Build();
    // Refused as a whole with 6: the first sub-device is not flashed either, although the image
    // would fit it.
    EXPECT_EQ(Run(Image(2003)), 6u);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 1000u);
}

TEST_F(ReflashTest, MoreSubDevicesThanTheRecordsServeAreRefused) {
    params.subDeviceCount = 5;
    Build();
    // One matching image for each sub-device, so the number of sub-devices is the only reason left
    // for the refusal. Five end in 8; four, in the second half, are written.
    std::vector<ImageSpec> specs(5, SpecFor(params, 2000));
    EXPECT_EQ(Run(ImageBuilder::BuildContainer(specs, "PKG")), 8u);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 1000u);

    params.subDeviceCount = 4;
    Build();
    specs.resize(4);
    EXPECT_EQ(Run(ImageBuilder::BuildContainer(specs, "PKG")), 0u);
    EXPECT_EQ(device->DeviceRecordCount(), 10u);
}

// A transfer failure at each register access of a whole reflash in turn: every
// run ends (with a code, or through the retries), leaves the backdoor, and the
// next reflash succeeds.
TEST_F(ReflashTest, FaultSweep) {
    TraceOutput::Reopen(nullptr, FALSE, FALSE);  // thousands of runs: no log
    struct Variant {
        bool attention;
        std::uint32_t timeoutUs;  // a failed access that times out costs this
    };
    // The third variant makes the failed access cost 3,000,000 microseconds, or 3 seconds of
    // virtual time, so that time lost in the transport counts against the limit below.
    for (const Variant& v : {Variant{true, 0}, Variant{false, 0}, Variant{true, 3'000'000}}) {
        const bool attention = v.attention;
        face.supportsAttention = attention;
        Build();
        ASSERT_EQ(Run(Image(2000)), 0u);
        // A clean run on a new touchpad tells how many accesses a reflash makes, which sets the
        // end of the sweep. It has to be measured for each variant, as waiting with and without
        // attention may differ in accesses.
        const std::uint64_t total = touchpad->AccessCount();
        int recovered = 0;
        for (std::uint64_t at = 1; at <= total; ++at) {
            SCOPED_TRACE(::testing::Message() << "attention " << attention << " access " << at);
            // A fresh touchpad each time, so that access number `at` falls on the same step as in
            // the measured run and no damage carries over.
            Build();
            sim::TouchpadFaults faults;
            faults.failAccessAt = at;
            faults.accessTimeoutUs = v.timeoutUs;
            touchpad->SetFaults(faults);
            const std::int64_t start = clock.NowMilliseconds();
            const DWORD result = Run(Image(2001));
            // Virtual time, so this bounds the waits and retries of the engine, not the speed of
            // the test.
            EXPECT_LT(clock.NowMilliseconds() - start, 60'000);
            EXPECT_EQ(device->BackdoorEnds(), 1);
            // Both outcomes are allowed, but success has to be real: 0 counts only if the new
            // build is running. Otherwise the code must lie between 6 and 16.
            if (result == 0) {
                ++recovered;
                EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2001u);
            } else {
                EXPECT_TRUE(result >= 6 && result <= 16) << result;
            }
            // Removes the fault but keeps the touchpad, so the next run must recover from exactly
            // the state the failed one left.
            touchpad->SetFaults({});
            ASSERT_EQ(Run(Image(2002)), 0u);
            EXPECT_EQ(newId, 2002u);
        }
        // Guards against a sweep that proves nothing: some failures must have been overcome by
        // retries, and the run must have had more than 60 accesses to fail.
        EXPECT_GT(recovered, 0);
        EXPECT_GT(total, 60u);
    }
}

// The power cut at each access in turn: the device restarts at once, and
// whatever the interrupted reflash answered, the next one succeeds.
TEST_F(ReflashTest, PowerCutSweep) {
    TraceOutput::Reopen(nullptr, FALSE, FALSE);
    Build();
    ASSERT_EQ(Run(Image(2000)), 0u);
    // As in FaultSweep, a clean run gives the number of accesses to cut at.
    const std::uint64_t total = touchpad->AccessCount();
    int failed = 0;
    for (std::uint64_t at = 1; at <= total; ++at) {
        SCOPED_TRACE(::testing::Message() << "power cut at access " << at);
        Build();
        sim::TouchpadFaults faults;
        faults.powerCutAt = at;
        touchpad->SetFaults(faults);
        // Either answer is accepted here, since a cut may come at a point the reflash survives;
        // only the number of failures is kept.
        failed += Run(Image(2001)) != 0 ? 1 : 0;
        EXPECT_EQ(device->BackdoorEnds(), 1);
        // Power stays on from here, and without a Build the next run meets the touchpad as the cut
        // left it.
        touchpad->SetFaults({});
        ASSERT_EQ(Run(Image(2002)), 0u);
        EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2002u);
    }
    // If no cut had made a reflash fail, the recovery checked in the loop would not have been put
    // to the test.
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace enginetest
