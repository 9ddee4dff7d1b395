/*
 * Drives the driver API device against an emulated driver and touchpad in one process, on a
 * virtual clock. The fixture's Build chains the parts: the emulated driver wraps the touchpad, the
 * loader hands out component objects for that driver, and the device reaches the loader through
 * its Platform. Tests on the device call Build and then Connect, and register tests also open the
 * backdoor before they expect an access to work. Results are judged from both ends, by what the
 * device returns and by what the driver or touchpad holds. The later tests go below the device, to
 * the object factory and the string property wrapper.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/fake/VirtualClock.h"
#include "reflash/transport/api/APIReflashDevice.h"
#include "reflash/transport/api/KorAPI.h"
#include "reflash/transport/api/KorDevice.h"
#include "sim/Touchpad.h"
#include "sim/api/EmulatedComponentLoader.h"
#include "sim/api/EmulatedKorObjects.h"

namespace {

namespace korprop = platform::korprop;

// The driver API device over the emulated driver, in-process and in virtual time.
class EmulatedDriverFaceTest : public ::testing::Test {
protected:
    // Called from the test body, so each test can pass its own driver parameters; until then
    // m_device is null.
    void Build(sim::EmulatedDriverParams driverParams = {}) {
        m_driver = std::make_shared<sim::EmulatedDriver>(m_touchpad, driverParams);
        m_loader = std::make_unique<sim::EmulatedComponentLoader>(m_driver);
        m_platform.clock = &m_clock;
        m_platform.components = m_loader.get();
        m_device = std::make_unique<CAPIReflashDevice>(TRUE, m_platform);
    }

    // Order matters here: members are destroyed in reverse, so the device goes first and the
    // loader, driver, touchpad and clock it works through outlive it.
    platform::VirtualClock m_clock;
    sim::Touchpad m_touchpad{sim::TouchpadParams{}, m_clock};
    std::shared_ptr<sim::EmulatedDriver> m_driver;
    std::unique_ptr<sim::EmulatedComponentLoader> m_loader;
    platform::Platform m_platform;
    std::unique_ptr<CAPIReflashDevice> m_device;
};

TEST_F(EmulatedDriverFaceTest, ReportsTheDriverAndTheTouchpad) {
    Build();
    ASSERT_EQ(m_device->Connect(), 0u);
    EXPECT_EQ(m_device->DriverVersion(), 0x10020500u);
    // A code rather than a flag: 0 is the good answer, as with Connect, while
    // IsDeviceReflashCapable below answers 1.
    EXPECT_EQ(m_device->IsDriverReflashCapable(TRUE), 0u);
    DWORD id = 0;
    EXPECT_TRUE(m_device->GetVarnelID(&id));
    EXPECT_EQ(id, m_touchpad.Params().buildId);
    EXPECT_EQ(m_device->GetBoardID(), m_touchpad.Params().boardId);
    EXPECT_EQ(m_device->GetDeviceType(), 2);
    EXPECT_EQ(m_device->GetConnectionFlags(), 0x20003u);
    EXPECT_EQ(m_device->GetDeviceName(), u"Korvantel TouchPad");
    EXPECT_EQ(m_device->IsDeviceReflashCapable(), 1);
    EXPECT_FALSE(m_device->BlockAccess());
}

TEST_F(EmulatedDriverFaceTest, BuildIdsOfEveryWidthSurviveThePacking) {
    // The IDs fill different parts of 24 bits: bit 0, the low 12 bits, bits 12 to 15, bits 16 to
    // 23, and a mix of them. A part lost in packing shows as a mismatch.
    for (std::uint32_t buildId : {0x000001u, 0x000FFFu, 0x00F000u, 0xFF0000u, 0x342ABCu})
        EXPECT_EQ(CAPIReflashDevice::UnpackVarnelID(sim::EmulatedDriver::PackBuildId(buildId)),
                  buildId)
            << std::hex << buildId;
}

TEST_F(EmulatedDriverFaceTest, EnumeratesItsOneDeviceAndRedetectsOnRefresh) {
    Build();
    ASSERT_EQ(m_device->Connect(), 0u);
    DeviceHandleList list;
    EXPECT_TRUE(m_device->EnumerateDevices(list, TRUE));
    EXPECT_EQ(list, DeviceHandleList{1});
    // One in total, so Connect and the enumeration together asked for a single redetection.
    EXPECT_EQ(m_driver->Redetections(), 1);
}

TEST_F(EmulatedDriverFaceTest, RegistersAreReachableOnlyThroughTheOpenBackdoor) {
    Build();
    ASSERT_EQ(m_device->Connect(), 0u);
    BYTE entry[6] = {};
    EXPECT_FALSE(m_device->ReadRegistersBlock(0xE9, entry, 6, 0));

    ASSERT_TRUE(m_device->BeginRMIBackdoor());
    EXPECT_TRUE(m_device->WritePageSelect(0));
    // Six bytes from 0xE9 end at 0xEE, so entry[5] is the function number and entry[0] the query
    // base.
    ASSERT_TRUE(m_device->ReadRegistersBlock(0xE9, entry, 6, 0));
    EXPECT_EQ(entry[5], 0x01);  // F01 heads the table
    EXPECT_EQ(entry[0], sim::TouchpadCore::kF01Query);

    EXPECT_TRUE(m_device->EndRMIBackdoor());
    EXPECT_FALSE(m_driver->BackdoorOpen());
    // The same read that just worked fails again, so access ends with the backdoor.
    EXPECT_FALSE(m_device->ReadRegistersBlock(0xE9, entry, 6, 0));
}

TEST_F(EmulatedDriverFaceTest, BlockWritesReachTheTouchpadWhenOffered) {
    sim::EmulatedDriverParams params;
    // Off by default, which is why the first test expects BlockAccess to be false.
    params.blockWrites = true;
    Build(params);
    ASSERT_EQ(m_device->Connect(), 0u);
    EXPECT_TRUE(m_device->BlockAccess());
    ASSERT_TRUE(m_device->BeginRMIBackdoor());
    const BYTE control[2] = {0x12, 0x34};
    EXPECT_TRUE(m_device->WriteRegistersBlock(sim::TouchpadCore::kF01Control, control, 2, 0, 0));
    // Looks into the touchpad itself instead of reading back through the device; two different
    // bytes also prove their order.
    EXPECT_EQ(m_touchpad.Core(0).F01Control()[0], 0x12);
    EXPECT_EQ(m_touchpad.Core(0).F01Control()[1], 0x34);
}

TEST_F(EmulatedDriverFaceTest, AStoppedDriverIsNotConnected) {
    sim::EmulatedDriverParams params;
    // Version 0 makes the driver count as stopped: Connect then gives code 2 and enumeration
    // fails.
    params.driverVersion = 0;
    Build(params);
    EXPECT_EQ(m_device->Connect(), 2u);
    DeviceHandleList list;
    EXPECT_FALSE(m_device->EnumerateDevices(list, FALSE));
}

TEST_F(EmulatedDriverFaceTest, FailingRegisterAccessesAreRetriedByTheTransport) {
    Build();
    ASSERT_EQ(m_device->Connect(), 0u);
    ASSERT_TRUE(m_device->BeginRMIBackdoor());
    sim::TouchpadFaults faults;
    faults.failAccessAt = 2;
    faults.failAccessCount = 1;
    // Set after the backdoor is open, so that opening it cannot use up the one fault.
    m_touchpad.SetFaults(faults);
    BYTE entry[6] = {};
    EXPECT_TRUE(m_device->ReadRegistersBlock(0xE9, entry, 6, 0));
    EXPECT_EQ(entry[5], 0x01);
    // Six bytes take six accesses and the failed one is repeated: 6 + 1 = 7. Restarting the whole
    // block would have cost more.
    EXPECT_EQ(m_touchpad.AccessCount(), 7u);
}

TEST(EmulatedKorObjectsTest, FactoryHandsOutCountedObjectsByProgId) {
    platform::VirtualClock clock;
    sim::Touchpad touchpad(sim::TouchpadParams{}, clock);
    auto driver = std::make_shared<sim::EmulatedDriver>(touchpad);
    void* object = nullptr;
    EXPECT_EQ(
        sim::CreateEmulatedKorObject(driver, "KorCom.Unknown", platform::IID_IKorAPI, &object),
        platform::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(sim::CreateEmulatedKorObject(driver, platform::kProgIdKorAPI,
                                           platform::IID_IKorDevice, &object),
              platform::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(sim::CreateEmulatedKorObject(nullptr, platform::kProgIdKorAPI, platform::IID_IKorAPI,
                                           &object),
              platform::CLASS_E_CLASSNOTAVAILABLE);

    ASSERT_EQ(sim::CreateEmulatedKorObject(driver, platform::kProgIdPointingDevice,
                                           platform::IID_IKorDevice, &object),
              platform::S_OK);
    auto* device = static_cast<platform::IKorDevice*>(object);
    // The factory's object arrives with one reference held for the caller, hence 2 here and 0 at
    // the last Release, after which the pointer must not be used.
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    // Not attached yet: only the driver version answers.
    DWORD value = 0;
    EXPECT_TRUE(platform::SUCCEEDED(device->ReadProperty(korprop::kDriverVersion, &value)));
    EXPECT_TRUE(platform::FAILED(device->ReadProperty(korprop::kDeviceType, &value)));
    EXPECT_EQ(device->Reserved20(), platform::E_NOTIMPL);
    EXPECT_EQ(device->Release(), 0u);
}

TEST(EmulatedKorObjectsTest, LongNamesAreCutToTheBuffer) {
    platform::VirtualClock clock;
    sim::Touchpad touchpad(sim::TouchpadParams{}, clock);
    sim::EmulatedDriverParams params;
    // Longer than the 255 characters expected back, which make 256 with a terminating zero.
    params.name = std::string(300, 'N');
    sim::EmulatedComponentLoader loader(std::make_shared<sim::EmulatedDriver>(touchpad, params));
    KorDevice device(&loader);
    // The name is read from an attached device, so this has to come first.
    ASSERT_TRUE(platform::SUCCEEDED(device->AttachDevice(1)));
    EXPECT_EQ(device.ReadStringPropertyShortcut(korprop::kDeviceName), std::string(255, 'N'));
}

}  // namespace
