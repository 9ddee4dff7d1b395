// Nothing that changes the flash happens before every check has passed: each
// refusal, whichever sub-device or transport limit it comes from, leaves every
// sub-device's flash untouched; and the steps that write refuse to run outside
// a checked plan.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

class ReflashPlanTest : public ReflashFixture {
protected:
    // Builds the touchpad and counts every change to any sub-device's flash.
    void BuildCounted() {
        // Must come before the loop: the listeners hang on the cores of the touchpad made here,
        // and a later Build() replaces that touchpad together with its listeners.
        Build();
        flashChanges = 0;
        for (std::uint8_t i = 0; i < params.subDeviceCount; ++i) {
            touchpad->Core(i).SetFlashListener([this](sim::FlashPart, std::size_t, std::size_t) {
                ++flashChanges;
                return true;
            });
        }
    }
    // A container for two sub-devices whose second image `spoil` changes.
    std::vector<BYTE> ContainerWithSecond(const std::function<void(ImageSpec&)>& spoil) const {
        // The first image stays good, so a reflash that checked each sub-device only when its turn
        // came would already have written sub-device 0 by the time it met the spoiled one.
        ImageSpec second = SpecFor(params, 2002);
        spoil(second);
        return ImageBuilder::BuildContainer({SpecFor(params, 2001), second}, "PKG");
    }
    int flashChanges = 0;
};

// An unlocked touchpad, in the layout whose properties byte tells it.
void Unlocked(sim::TouchpadParams& params, char bootloaderVersion) {
    // The version is passed as a character because the bootloader id holds it as one: '2' stands
    // for version 2.
    params.layout = sim::F34Layout::PropertiesBit0;
    params.unlocked = true;
    params.bootloaderId[1] = static_cast<std::uint8_t>(bootloaderVersion);
}

using Arrange = std::function<void(sim::TouchpadParams&, sim::RegisterFaceOptions&)>;

TEST_F(ReflashPlanTest, ARefusalOfTheSecondSubDeviceLeavesTheFirstAsItWas) {
    struct Case {
        const char* label;
        Arrange arrange;
        std::function<void(ImageSpec&)> spoil;
        DWORD result;
        const char* message;
    };
    // Each case breaks one thing and leaves the rest valid. The first adds 16 bytes to a firmware
    // that fills the four blocks, making five.
    const Case cases[] = {
        {"second image too large for its device",
         [](sim::TouchpadParams&, sim::RegisterFaceOptions&) {},
         [](ImageSpec& s) { s.firmware.resize(s.firmware.size() + 16, 0); }, 6,
         "Firmware image size verfication failed"},
        {"second image speaks a protocol the transport does not",
         [](sim::TouchpadParams&, sim::RegisterFaceOptions& f) { f.protocols = {"I2C"}; },
         [](ImageSpec& s) { s.bootloaderProtocol = "SB2"; }, 6,
         "error reading bootloader protocol configuration"},
        {"unlocked device, second image without lockdown data",
         [](sim::TouchpadParams& p, sim::RegisterFaceOptions&) { Unlocked(p, '2'); },
         [](ImageSpec& s) { s.version = 1; }, 14,
         "Device is not locked and image file V1 does not contain lockdown data\n"},
        {"unlocked device whose bootloader cannot lock down",
         [](sim::TouchpadParams& p, sim::RegisterFaceOptions&) { Unlocked(p, '1'); },
         [](ImageSpec&) {}, 14,
         "Bootloader lockdown command supported in V2 and new version, saw bootloader version "
         "1\n"},
        {"blocks longer than the transport writes at once",
         [](sim::TouchpadParams&, sim::RegisterFaceOptions& f) { f.longestWrite = 15; },
         [](ImageSpec&) {}, 6, "Blocks of 16 bytes are too long for one transfer\n"},
        {"a combined write one byte too long",
         [](sim::TouchpadParams&, sim::RegisterFaceOptions& f) {
             // A limit of 16 is enough for a plain 16-byte block, as
             // BlocksThatFitTheTransportExactlyAreWritten shows; a combined write carries more
             // than the block data and so goes over it.
             f.combinedWrite = true;
             f.longestWrite = 16;
         },
         [](ImageSpec&) {}, 6, "  This connection writes at most 16 bytes at once, a block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops what the previous case arranged, such as an unlocked device or a short write
        // limit. This also wipes the values of the fixture's constructor, so they are set again
        // below.
        params = {};
        params.blockSize = 16;
        params.firmwareBlockCount = 4;
        params.configBlockCount = 2;
        params.buildId = 1000;
        params.subDeviceCount = 2;
        face = {};
        c.arrange(params, face);
        BuildCounted();
        // Copies, not references: they have to keep the contents from before the run for the
        // comparison afterwards.
        const std::vector<std::uint8_t> first = touchpad->Core(0).Firmware();
        const std::vector<std::uint8_t> second = touchpad->Core(1).Firmware();
        ClearTrace();
        ulTraceMask = 7;

        EXPECT_EQ(Run(ContainerWithSecond(c.spoil)), c.result);
        EXPECT_EQ(flashChanges, 0);
        EXPECT_EQ(touchpad->Core(0).Firmware(), first);
        EXPECT_EQ(touchpad->Core(1).Firmware(), second);
        EXPECT_FALSE(touchpad->Core(0).InBootloader());
        // Covers the lockdown as well: an unlocked touchpad must still be unlocked after the
        // refusal.
        EXPECT_EQ(touchpad->Core(0).Unlocked(), params.unlocked);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
        // The refusal has to come before the device is even switched to its bootloader, not just
        // before the first write.
        EXPECT_FALSE(TraceHas("---->EnableFlash")) << Trace();
        EXPECT_TRUE(TraceHas("The operation took: "));
    }
}

TEST_F(ReflashPlanTest, AGoodContainerIsStillWrittenWholeAfterItsPlan) {
    params.subDeviceCount = 3;
    BuildCounted();
    const std::vector<BYTE> container = ImageBuilder::BuildContainer(
        {SpecFor(params, 2001), SpecFor(params, 2002), SpecFor(params, 2003)}, "PKG");
    EXPECT_EQ(Run(container), 0u);
    // Shows that the listeners do count, without which the zeros expected by the other tests would
    // prove nothing.
    EXPECT_GT(flashChanges, 0);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2001u);
    EXPECT_EQ(touchpad->Core(1).RunningBuildId(), 2002u);
    EXPECT_EQ(touchpad->Core(2).RunningBuildId(), 2003u);
    // One id is returned for the whole container, that of the last sub-device.
    EXPECT_EQ(newId, 2003u);
}

TEST_F(ReflashPlanTest, BlocksThatFitTheTransportExactlyAreWritten) {
    // Equal to the block size. Together with the refused limit of 15 in the table above, this pins
    // the check to exactly one block.
    face.longestWrite = 16;
    BuildCounted();
    EXPECT_EQ(Run(Image(2000)), 0u);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2000u);
}

// The steps that change the flash are only ever run by a checked plan: called
// on their own, they refuse and write nothing.
TEST_F(ReflashPlanTest, WritingStepsRefuseOutsideACheckedPlan) {
    // The device has to be unlocked, or the check that it is still unlocked at the end could not
    // tell a refused lockdown from one that ran.
    Unlocked(params, '2');
    BuildCounted();
    const std::vector<BYTE> image = Image(2000);
    // From here to EnableFlash the preparing steps are called by hand and must succeed, so that
    // the missing plan is the one thing left for the writing steps to refuse.
    ASSERT_EQ(
        device->ReadFirmwareImgFromFile(nullptr, image.data(), static_cast<DWORD>(image.size())),
        0u);
    RMIDeviceInfo record;
    ASSERT_TRUE(device->QueryDeviceInfo(record));
    ImageDescriptor descriptor = device->Descriptor(0);
    ASSERT_EQ(device->ReadFirmwareImageForDevice(record, descriptor), 0u);
    ASSERT_TRUE(device->EnableFlash(record, FALSE, TRUE));
    // Leaves only the messages of the four calls below in the trace.
    ClearTrace();

    // The same code that Reflash returns when programming a block fails for good.
    EXPECT_EQ(device->ProgramFirmware(record, descriptor), 16u);
    EXPECT_FALSE(device->LockDownDevice(record, descriptor));
    EXPECT_FALSE(device->FlashFirmwareWrite(record, descriptor));
    EXPECT_FALSE(device->WriteConfigToDevice(record, descriptor, TRUE));
    EXPECT_EQ(flashChanges, 0);
    EXPECT_TRUE(touchpad->Core(0).Unlocked());
    EXPECT_TRUE(TraceHas("Firmware write refused: the reflash was not checked whole beforehand\n"))
        << Trace();
    EXPECT_TRUE(TraceHas("Lockdown refused: "));
    EXPECT_TRUE(TraceHas("Configuration erase refused: "));
    EXPECT_TRUE(TraceHas("Configuration write refused: "));
}

}  // namespace
}  // namespace enginetest
