// Whole reflashes of the emulated touchpad through CSMBReflashDevice and the
// emulator's SMB face, in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/fake/MemoryRegistry.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "sim/RegisterReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/TouchpadState.h"
#include "sim/smb/EmulatedSmbDriver.h"
#include "sim/smb/SmbFace.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr BYTE kAddress = sim::SmbFace::kDefaultBusAddress;
constexpr std::uint32_t kOldBuild = 1000;
constexpr std::uint32_t kNewBuild = 2000;

class SmbReflashTest : public enginetest::VirtualTimeTest {
protected:
    SmbReflashTest() {
        params.blockSize = 16;
        params.firmwareBlockCount = 8;
        params.configBlockCount = 2;
        params.buildId = kOldBuild;
    }

    void Build(DWORD rebootRequired, BOOL erase = TRUE) {
        device.reset();
        face.reset();
        touchpad = std::make_unique<sim::Touchpad>(params, clock);
        Attach(rebootRequired, erase);
    }

    // A new face and device on the touchpad; the old device goes before the
    // face it uses.
    void Attach(DWORD rebootRequired, BOOL erase) {
        device.reset();
        face = std::make_unique<sim::SmbFace>(*touchpad);
        device = std::make_unique<CSMBReflashDevice>(kAddress, rebootRequired, erase, face.get());
        ASSERT_EQ(device->Connect(), 0u);
    }

    std::vector<BYTE> Image(const char* protocol = "SB2") const {
        ImageSpec imageSpec = enginetest::SpecFor(params, kNewBuild);
        imageSpec.bootloaderProtocol = protocol;
        imageSpec.uiProtocol = protocol;
        return ImageBuilder::Build(imageSpec);
    }

    DWORD Run(const std::vector<BYTE>& image) {
        newId = 0xDEADBEEF;
        return device->Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                               u"VR2000.img", u"08/13/13", FALSE);
    }

    bool FlashHoldsTheImage() const {
        const sim::TouchpadCore& core = touchpad->Core(0);
        return core.Firmware() == enginetest::FirmwareFor(params, kNewBuild) &&
               core.Config() == enginetest::ConfigFor(params);
    }

    sim::TouchpadParams params;
    std::unique_ptr<sim::Touchpad> touchpad;
    std::unique_ptr<sim::SmbFace> face;
    std::unique_ptr<CSMBReflashDevice> device;
    DWORD newId = 0;
};

TEST_F(SmbReflashTest, WithoutRebootTheDeviceIsResetIntoTheNewFirmware) {
    Build(0);
    EXPECT_EQ(Run(Image()), 0u) << Trace();
    EXPECT_EQ(newId, 0u) << "the SMBus transport cannot read a firmware ID";
    EXPECT_TRUE(FlashHoldsTheImage());
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), kNewBuild);
    EXPECT_TRUE(TraceHas("Device:          Korvantel TouchPad on SMB Port\n"));
    EXPECT_TRUE(TraceHas("Reflash successful\n"));
}

TEST_F(SmbReflashTest, WithRebootTheDeviceIsLeftInTheBootloaderWithTheImageWritten) {
    Build(1);
    EXPECT_EQ(Run(Image()), 0u) << Trace();
    EXPECT_EQ(newId, 0u);
    EXPECT_TRUE(FlashHoldsTheImage());
    EXPECT_TRUE(touchpad->Core(0).InBootloader()) << "nothing resets the device";
    touchpad->Core(0).Boot();  // the restart the user is asked for
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), kNewBuild);
}

TEST_F(SmbReflashTest, WithoutEraseTheFirmwareIsStillWritten) {
    Build(0, FALSE);
    EXPECT_EQ(Run(Image()), 0u) << Trace();
    EXPECT_TRUE(FlashHoldsTheImage());
}

// The application's hand-over: another device object puts the touchpad into its
// bootloader, then the SMBus device at an explicit address reflashes it with force.
TEST_F(SmbReflashTest, HandOverFromAnotherDeviceObjectEndsWithAPlainReset) {
    touchpad = std::make_unique<sim::Touchpad>(params, clock);
    sim::RegisterReflashDevice driverDevice(*touchpad);
    ASSERT_TRUE(driverDevice.BeginRMIBackdoor());
    RMIDeviceInfo record;
    ASSERT_TRUE(driverDevice.QueryDeviceInfo(record));
    ASSERT_TRUE(driverDevice.EnableFlash(record, FALSE, FALSE));

    Attach(0, TRUE);
    const std::vector<BYTE> image = Image();
    EXPECT_EQ(device->Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                              u"VR2000.img", u"08/13/13", TRUE),
              0u)
        << Trace();
    EXPECT_TRUE(FlashHoldsTheImage());
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), kNewBuild);
    EXPECT_FALSE(TraceHas("---->DisableFlash"));
}

TEST_F(SmbReflashTest, ImageForAnotherBusIsRefused) {
    Build(0);
    EXPECT_EQ(Run(Image("I2C")), 6u);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), kOldBuild);
}

TEST_F(SmbReflashTest, ADeviceClaimingMoreFlashThanTheImageFillsIsLeftUntouched) {
    const std::vector<BYTE> fitting = Image();
    ExpectOversizedTouchpadsRefused(
        params, touchpad, [&] { Build(0); }, [&] { return Run(fitting); });
}

// A block is never split across SMBus transfers: one longer than a transfer
// carries is refused with the image, before the erase.
TEST_F(SmbReflashTest, BlocksLongerThanAnSmbusTransferAreRefusedBeforeAnythingIsWritten) {
    params.blockSize = 64;
    Build(0);
    const std::vector<std::uint8_t> before = touchpad->Core(0).Firmware();
    EXPECT_EQ(Run(Image()), 6u);
    EXPECT_TRUE(TraceHas("Blocks of 64 bytes are too long for one transfer\n")) << Trace();
    EXPECT_TRUE(TraceHas("  This connection writes at most 32 bytes at once\n"));
    EXPECT_FALSE(TraceHas("EraseAll"));
    EXPECT_EQ(touchpad->Core(0).Firmware(), before);
    EXPECT_FALSE(touchpad->Core(0).InBootloader());
}

TEST_F(SmbReflashTest, OccasionalFailedAnswersAreSentAgain) {
    Build(0);
    face->SetFaultRule([](const platform::SmbRequest&, std::uint64_t index) {
        return index % 7 == 3 ? sim::SmbFault::Status : sim::SmbFault::None;
    });
    EXPECT_EQ(Run(Image()), 0u) << Trace();
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), kNewBuild);
    EXPECT_GT(face->Counts().failures, 10u);
}

TEST_F(SmbReflashTest, BusThatStopsAnsweringEndsTheReflashWithAnError) {
    Build(0);
    face->SetFaultRule([](const platform::SmbRequest&, std::uint64_t index) {
        return index >= 80 ? sim::SmbFault::Status : sim::SmbFault::None;
    });
    const DWORD code = Run(Image());
    EXPECT_NE(code, 0u);
    EXPECT_TRUE(TraceHas("Fail to ")) << Trace();
}

// A try lost on the bus at any point of a reflash: the reflash recovers or
// ends with a code, and the next reflash succeeds, whatever the windows held.
TEST_F(SmbReflashTest, LostTryAtEachTransferNeverBreaksTheNextReflash) {
    Build(0);
    const std::vector<BYTE> image = Image();
    ASSERT_EQ(Run(image), 0u);
    const std::uint64_t transfers = face->Counts().transfers;
    for (std::uint64_t at = 0; at < transfers; ++at) {
        SCOPED_TRACE(at);
        Build(0);
        const std::uint64_t start = face->Counts().transfers;
        face->SetFaultRule([&](const platform::SmbRequest&, std::uint64_t index) {
            return index >= start + at && index < start + at + CSMBReflashDevice::kSendsPerTransfer
                       ? sim::SmbFault::Status
                       : sim::SmbFault::None;
        });
        Run(image);
        face->SetFaultRule(nullptr);
        ASSERT_EQ(Run(image), 0u) << Trace();
        ASSERT_EQ(touchpad->Core(0).RunningBuildId(), kNewBuild);
    }
}

// The block loops repeat the same few register accesses: once mapped, more
// blocks cost no further map record.
TEST_F(SmbReflashTest, MapRecordsDoNotGrowWithTheNumberOfBlocks) {
    std::uint64_t mapRecords[2] = {};
    std::uint64_t transfers[2] = {};
    const std::uint16_t blockCounts[2] = {8, 64};
    for (int i = 0; i < 2; ++i) {
        params.firmwareBlockCount = blockCounts[i];
        Build(0);
        face->ResetCounts();
        ASSERT_EQ(Run(Image()), 0u);
        mapRecords[i] = face->Counts().mapRecords;
        transfers[i] = face->Counts().transfers;
    }
    EXPECT_EQ(mapRecords[1], mapRecords[0]);
    EXPECT_GT(transfers[1], transfers[0] + 56 * 3);
}

// Emulation mode: the touchpad lives in a state file, and what a reflash wrote
// is there for the next process.
TEST_F(SmbReflashTest, EmulatedDriverKeepsTheReflashInTheStateFile) {
    const std::string path = File("touchpad.state");
    ASSERT_EQ(sim::TouchpadState::New(params).Save(path), "");
    // Backends may live until the process ends: closing the driver is enough.
    auto driver = sim::CreateEmulatedSmbDriver(path, clock);
    {
        CSMBReflashDevice smb(kAddress, 0, TRUE, driver.get());
        ASSERT_EQ(smb.Connect(), 0u);
        const std::vector<BYTE> image = Image();
        DWORD id = 0;
        ASSERT_EQ(
            smb.Reflash(u"", &id, image.data(), static_cast<DWORD>(image.size()), u"", u"", FALSE),
            0u)
            << Trace();
    }
    sim::TouchpadState state;
    ASSERT_EQ(sim::TouchpadState::Load(path, state), "");
    std::unique_ptr<sim::Touchpad> reloaded = state.Create(clock);
    EXPECT_FALSE(reloaded->Core(0).InBootloader());
    EXPECT_EQ(reloaded->Core(0).RunningBuildId(), kNewBuild);
}

TEST_F(SmbReflashTest, EmulatedDriverWithoutAStateFileCannotBeOpened) {
    auto driver = sim::CreateEmulatedSmbDriver(File("missing.state"), clock);
    CSMBReflashDevice smb(kAddress, 0, TRUE, driver.get());
    EXPECT_EQ(smb.Connect(), 19u);
}

}  // namespace
