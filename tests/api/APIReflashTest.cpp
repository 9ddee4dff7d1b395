// Whole reflashes through the driver API transport on the emulated driver.
#include <gtest/gtest.h>

#include <memory>

#include "reflash/transport/api/APIReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/TouchpadState.h"
#include "sim/api/EmulatedComponentLoader.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using enginetest::SpecFor;

struct ReflashCase {
    const char* label;
    bool blockWrites;
    sim::F34Layout layout;
    bool unlocked;
};

class APIReflashTest : public enginetest::VirtualTimeTest,
                       public ::testing::WithParamInterface<ReflashCase> {
protected:
    APIReflashTest() {
        m_params.blockSize = 16;
        m_params.firmwareBlockCount = 8;
        m_params.configBlockCount = 2;
        m_params.buildId = 1000;
    }
    void Build(const ReflashCase& c) {
        m_params.layout = c.layout;
        m_params.unlocked = c.unlocked;
        m_params.bootloaderId[1] = '2';
        m_touchpad = std::make_unique<sim::Touchpad>(m_params, clock);
        sim::EmulatedDriverParams driver;
        driver.blockWrites = c.blockWrites;
        m_driver = std::make_shared<sim::EmulatedDriver>(*m_touchpad, driver);
        m_loader = std::make_unique<sim::EmulatedComponentLoader>(m_driver);
        m_platform.clock = &clock;
        m_platform.components = m_loader.get();
        m_device = std::make_unique<CAPIReflashDevice>(TRUE, m_platform);
    }

    std::vector<BYTE> Image(std::uint32_t buildId) const {
        ImageSpec imageSpec = SpecFor(m_params, buildId);
        imageSpec.bootloaderProtocol = "PS2";
        imageSpec.uiProtocol = "PS2";
        return ImageBuilder::Build(imageSpec);
    }

    DWORD Run(const std::vector<BYTE>& image) {
        DWORD newId = 0xDEADBEEF;
        DWORD result =
            m_device->Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                              u"VR2000.img", u"08/13/13", FALSE);
        // The driver cannot bring the device back: the new ID is not read.
        EXPECT_EQ(newId, 0u);
        return result;
    }

    sim::TouchpadParams m_params;
    std::unique_ptr<sim::Touchpad> m_touchpad;
    std::shared_ptr<sim::EmulatedDriver> m_driver;
    std::unique_ptr<sim::EmulatedComponentLoader> m_loader;
    platform::Platform m_platform;
    std::unique_ptr<CAPIReflashDevice> m_device;
};

TEST_P(APIReflashTest, WritesTheImageAndTheDeviceBootsIt) {
    Build(GetParam());
    ASSERT_EQ(m_device->Connect(), 0u);
    ASSERT_EQ(Run(Image(2000)), 0u) << Trace();
    EXPECT_TRUE(TraceHas("Reflash successful\n"));
    EXPECT_FALSE(m_driver->BackdoorOpen());
    EXPECT_EQ(m_touchpad->Core(0).Firmware(), enginetest::FirmwareFor(m_params, 2000));
    EXPECT_EQ(m_touchpad->Core(0).Config(), enginetest::ConfigFor(m_params));
    // An unlocked bootloader has been locked down on the way.
    EXPECT_FALSE(m_touchpad->Core(0).Unlocked());

    // Until the restart the user is asked for, the controller stays in its
    // bootloader and runs no firmware, so the driver has no build ID to give:
    // the device list that is rebuilt after the reflash shows it as unknown.
    EXPECT_TRUE(m_touchpad->Core(0).InBootloader());
    DWORD before = 0xDEADBEEF;
    EXPECT_FALSE(m_device->GetVarnelID(&before));
    EXPECT_EQ(before, 0u);
    ClearTrace();
    EXPECT_NE(m_device->IsDeviceReflashCapable(), 0);
    // With block access the capability is known without asking for the ID.
    EXPECT_EQ(TraceHas("Fail to get firmware Id for this device\n"), !GetParam().blockWrites);

    // The system restart the user is asked for.
    m_touchpad->Core(0).Boot();
    DWORD id = 0;
    EXPECT_TRUE(m_device->GetVarnelID(&id));
    EXPECT_EQ(id, 2000u);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, APIReflashTest,
    // The driver reads registers one byte at a time, so the devices it can
    // reflash are those whose flash function has no packet registers.
    ::testing::Values(ReflashCase{"bytewise", false, sim::F34Layout::PropertiesBit0, false},
                      ReflashCase{"blockWrites", true, sim::F34Layout::PropertiesBit0, false},
                      ReflashCase{"plainLayout", false, sim::F34Layout::Plain, false},
                      ReflashCase{"unlockedGetsLockedDown", false, sim::F34Layout::Plain, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(APIReflashTest, AnOldDriverIsRefusedBeforeTheBackdoorOpens) {
    Build({"old", false, sim::F34Layout::Plain, false});
    sim::EmulatedDriverParams old;
    old.driverVersion = 0x0F010500;
    m_driver = std::make_shared<sim::EmulatedDriver>(*m_touchpad, old);
    m_loader = std::make_unique<sim::EmulatedComponentLoader>(m_driver);
    m_platform.components = m_loader.get();
    m_device = std::make_unique<CAPIReflashDevice>(TRUE, m_platform);
    ASSERT_EQ(m_device->Connect(), 0u);
    EXPECT_EQ(Run(Image(2000)), 3u);
    EXPECT_EQ(m_touchpad->AccessCount(), 0u);
}

TEST_F(APIReflashTest, ARegisterThatStopsAnsweringFailsTheReflash) {
    Build({"faulty", false, sim::F34Layout::Plain, false});
    ASSERT_EQ(m_device->Connect(), 0u);
    sim::TouchpadFaults faults;
    faults.failAccessAt = 200;
    faults.failAccessCount = 1000000;
    m_touchpad->SetFaults(faults);
    EXPECT_NE(Run(Image(2000)), 0u);
    EXPECT_TRUE(TraceHas("Fail to write address") || TraceHas("Failed to read register"));
    // The backdoor is left whatever happened.
    EXPECT_FALSE(m_driver->BackdoorOpen());
}

TEST_F(APIReflashTest, ADeviceClaimingMoreFlashThanTheImageFillsIsLeftUntouched) {
    const std::vector<BYTE> image = Image(2000);
    ExpectOversizedTouchpadsRefused(
        m_params, m_touchpad,
        [&] {
            Build({"oversized", false, sim::F34Layout::Plain, false});
            ASSERT_EQ(m_device->Connect(), 0u);
        },
        [&] {
            const DWORD result = Run(image);
            EXPECT_FALSE(m_driver->BackdoorOpen());
            return result;
        });
}

TEST_F(APIReflashTest, InProcessEmulationKeepsTheStateFile) {
    m_params.layout = sim::F34Layout::Plain;
    const std::string path = File("touchpad.state");
    EXPECT_EQ(sim::EmulatedComponentLoader::Open(path, clock), nullptr);
    ASSERT_EQ(sim::TouchpadState::New(m_params).Save(path), "");
    const std::vector<BYTE> image = Image(2000);
    {
        auto loader = sim::EmulatedComponentLoader::Open(path, clock);
        ASSERT_NE(loader, nullptr);
        m_platform.clock = &clock;
        m_platform.components = loader.get();
        CAPIReflashDevice device(TRUE, m_platform);
        ASSERT_EQ(device.Connect(), 0u);
        DWORD newId = 0;
        ASSERT_EQ(device.Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                                 u"VR2000.img", u"08/13/13", FALSE),
                  0u);
    }
    sim::TouchpadState saved;
    ASSERT_EQ(sim::TouchpadState::Load(path, saved), "");
    EXPECT_EQ(saved.devices.at(0).firmware, enginetest::FirmwareFor(m_params, 2000));
}

}  // namespace
