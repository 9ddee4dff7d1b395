// The driver's objects created through COM from KorCom.dll beside the
// programs, activated through its manifest: the objects answer through their
// interfaces' slots, each thread gets its own, and a whole reflash through
// them lands in the state file.
#include "platform/win32/component/Win32ComponentLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/win32/component/ComCreation.h"
#include "reflash/transport/api/APIReflashDevice.h"
#include "reflash/transport/api/KorComBinding.h"
#include "sim/FlashAreaFormat.h"
#include "sim/TouchpadState.h"
#include "sim/api/EmulatedDriver.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/win/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using platform::Win32ComponentLoader;
using testsupport::TempDir;

// Checks the path from the manifest on disk to a finished reflash. A table test first settles
// which manifest is picked for a folder. The fixture then saves an emulated touchpad to a state
// file, names it in the environment and initializes the thread, all before a test asks the loader
// for an object. Tests use those objects either directly through their interfaces or through
// CAPIReflashDevice, and the last one loads the state file again to see what was written.
std::string BesideThePrograms() {
    return (fs::path(wintest::ProgramFolder()) / "KorCom.dll.manifest").string();
}

TEST(KorComManifestPathTest, NeedsTheLibraryAndItsManifest) {
    struct Case {
        // Files put in the folder; null stands for none.
        const char* files[2];
        bool wow64;
        const char* expected;
    };
    const Case cases[] = {
        {{nullptr, nullptr}, false, nullptr},
        {{"KorCom.dll", nullptr}, false, nullptr},
        {{"KorCom.dll.manifest", nullptr}, false, nullptr},
        {{"KorCom.dll", "KorCom.dll.manifest"}, false, "KorCom.dll.manifest"},
        // A 32-bit program on a 64-bit system needs the 32-bit library.
        {{"KorCom.dll", "KorCom.dll.manifest"}, true, nullptr},
        {{"KorCom32.dll", "KorCom32.dll.manifest"}, true, "KorCom32.dll.manifest"},
        {{"KorCom32.dll", "KorCom32.dll.manifest"}, false, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so files of an earlier one cannot satisfy the next.
        TempDir dir;
        for (const char* file : c.files)
            if (file)
                testsupport::WriteFile(dir.File(file), "");
        const std::string expected = c.expected ? (fs::path(dir.Path()) / c.expected).string() : "";
        // Compared as paths, not strings, so on Windows the kind of separator does not matter.
        EXPECT_EQ(fs::path(platform::com::ManifestBeside(dir.Path(), c.wow64)), fs::path(expected))
            << c.files[0] << " " << c.wow64;
    }
    TempDir dir;
    // The manifest beside it is a real file, so only the library being a directory can make the
    // answer empty.
    fs::create_directory(dir.File("KorCom.dll"));
    testsupport::WriteFile(dir.File("KorCom.dll.manifest"), "");
    EXPECT_EQ(platform::com::ManifestBeside(dir.Path(), false), "") << "a folder is no library";
    EXPECT_EQ(platform::com::ManifestBeside("", false), "");
}

// A touchpad state file named by KORVANTEL_EMULATE, as the server reads it.
class ComLoaderTest : public enginetest::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // A tiny flash: 8 firmware blocks of 16 bytes are 128 bytes, and 2 config blocks add 32.
        // Few blocks mean few real waits in the server.
        params.blockSize = 16;
        params.firmwareBlockCount = 8;
        params.configBlockCount = 2;
        params.bootloaderId[1] = '2';
        params.layout = sim::F34Layout::Plain;
        // The server keeps the device's times for real: make them short.
        params.timing = {1, 1, 1, 1, 1, 1, 1};
        statePath = File("touchpad.state");
        // Save answers with an error text, empty on success. A failed ASSERT here skips the test
        // body.
        ASSERT_EQ(sim::TouchpadState::New(params).Save(statePath), "");
        ::setenv("KORVANTEL_EMULATE", statePath.c_str(), 1);
        ASSERT_EQ(loader.InitializeThread(), platform::S_OK);
    }
    // GoogleTest calls this even when SetUp failed, so the variable does not leak into the next
    // test.
    void TearDown() override {
        ::unsetenv("KORVANTEL_EMULATE");
        VirtualTimeTest::TearDown();
    }

    // Interface must be the type that iid names: the cast from void* cannot check it. ASSERT would
    // not compile in a function that returns a value, so a failure is recorded and null comes back
    // for the caller to test. The caller owns the reference and must Release it.
    template <typename Interface>
    Interface* Create(const char* progId, const platform::Guid& iid) {
        void* object = nullptr;
        EXPECT_EQ(loader.CreateInstance(progId, iid, &object), platform::S_OK) << progId;
        return static_cast<Interface*>(object);
    }

    // The engine waits in virtual time; the objects come through COM.
    platform::Platform& Services() {
        // Refilled on each call, with a reference to the fixture's member returned, so it outlives
        // the devices made in a test body.
        m_services.clock = &clock;
        m_services.components = &loader;
        return m_services;
    }

    sim::TouchpadParams params;
    std::string statePath;
    Win32ComponentLoader loader{BesideThePrograms()};

private:
    platform::Platform m_services;
};

TEST_F(ComLoaderTest, ObjectsAnswerThroughTheirSlots) {
    auto* api = Create<platform::IKorAPI>(platform::kProgIdKorAPI, platform::IID_IKorAPI);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->ConnectDriver(), platform::S_OK);
    // Starts at a value the driver should not give, so the check for 1 proves that NextDevice
    // wrote it.
    DWORD handle = 0xFFFFFFFF;
    EXPECT_EQ(api->NextDevice(0, 0, &handle), platform::S_OK);
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(api->RefreshDevices(1), platform::S_OK);
    // 0 means that was the last reference. The handle is a plain number and is used below with
    // another object.
    EXPECT_EQ(api->Release(), 0u);

    auto* device =
        Create<platform::IKorDevice>(platform::kProgIdPointingDevice, platform::IID_IKorDevice);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->AttachDevice(handle), platform::S_OK);
    DWORD value = 0;
    EXPECT_EQ(device->ReadProperty(platform::korprop::kPackedBuildId, &value), platform::S_OK);
    // SetUp sets no build ID, so 1000 is the emulated touchpad's default.
    EXPECT_EQ(value, sim::EmulatedDriver::PackBuildId(1000));
    char name[platform::IKorDevice::kStringPropertyBufferSize] = {};
    // Goes in as the buffer's size and comes back as the text's length without a terminator, here
    // 18.
    DWORD length = sizeof(name);
    EXPECT_EQ(device->ReadStringProperty(platform::korprop::kDeviceName, name, &length),
              platform::S_OK);
    EXPECT_EQ(std::string(name, length), "Korvantel TouchPad");
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(ComLoaderTest, WhatCannotBeMadeLeavesNoObject) {
    struct Case {
        const char* label;
        std::string manifest;
        const char* progId;
        platform::Guid iid;
    };
    TempDir dir;
    testsupport::WriteFile(dir.File("KorCom.dll.manifest"), "not a manifest");
    const Case cases[] = {
        {"no manifest, not registered", "", platform::kProgIdKorAPI, platform::IID_IKorAPI},
        {"broken manifest", dir.File("KorCom.dll.manifest"), platform::kProgIdKorAPI,
         platform::IID_IKorAPI},
        {"unknown ProgID", BesideThePrograms(), "KorCom.Nothing", platform::IID_IKorAPI},
        {"interface of the other class", BesideThePrograms(), platform::kProgIdKorAPI,
         platform::IID_IKorDevice},
    };
    for (const Case& c : cases) {
        Win32ComponentLoader other(c.manifest);
        // Deliberately not null: the check below then proves that a failed call clears the
        // pointer.
        void* object = &other;
        EXPECT_TRUE(platform::FAILED(other.CreateInstance(c.progId, c.iid, &object))) << c.label;
        EXPECT_EQ(object, nullptr) << c.label;
    }
    // The loop already ran the broken manifest; without this its trace lines would satisfy the
    // checks below.
    ClearTrace();
    Win32ComponentLoader broken(dir.File("KorCom.dll.manifest"));
    void* object = nullptr;
    broken.CreateInstance(platform::kProgIdKorAPI, platform::IID_IKorAPI, &object);
    // Both lines are expected: a manifest that cannot be activated is traced, and creation is
    // still tried and fails by itself. The error code after 0x is left open.
    EXPECT_TRUE(TraceHas("Cannot activate the driver component's manifest")) << Trace();
    EXPECT_TRUE(TraceHas("Cannot create the driver component's KorCom.KorAPI: 0x")) << Trace();
}

// Without a state file the server has no driver to offer, as on a machine
// whose driver is not running: the program then connects to nothing.
TEST_F(ComLoaderTest, WithoutTheEmulatedTouchpadTheDriverIsMissing) {
    ::unsetenv("KORVANTEL_EMULATE");
    // Not null at first, so that the call has to clear it.
    void* object = &loader;
    EXPECT_TRUE(platform::FAILED(
        loader.CreateInstance(platform::kProgIdKorAPI, platform::IID_IKorAPI, &object)));
    EXPECT_EQ(object, nullptr);
    CAPIReflashDevice device(TRUE, Services());
    // Connect reports the missing driver as 2; a successful connection gives 0.
    EXPECT_EQ(device.Connect(), 2u);
}

// The reflash worker makes its own objects in its own thread.
TEST_F(ComLoaderTest, EachThreadMakesItsOwnObjects) {
    // Each result starts as a failure, so a worker that skips a step cannot pass.
    HRESULT joined = platform::E_FAIL;
    DWORD connected = 0xFF;
    bool created = false;
    std::thread worker([&] {
        // SetUp initialized only the test's own thread, so the worker has to do it for itself.
        joined = loader.InitializeThread();
        void* object =
            CreateKorObject(&loader, platform::kProgIdPointingDevice, platform::IID_IKorDevice);
        created = object != nullptr;
        if (object)
            static_cast<platform::IKorDevice*>(object)->Release();
        // Local to the worker, so the device is also destroyed in the thread that created it.
        CAPIReflashDevice device(TRUE, Services());
        connected = device.Connect();
    });
    // The worker writes the locals above by reference; they may be read only after this.
    worker.join();
    EXPECT_EQ(joined, platform::S_OK);
    EXPECT_TRUE(created);
    EXPECT_EQ(connected, 0u);
}

TEST_F(ComLoaderTest, ReflashThroughTheServerLandsInTheStateFile) {
    ImageSpec spec = enginetest::SpecFor(params, 2000);
    spec.bootloaderProtocol = "PS2";
    spec.uiProtocol = "PS2";
    const std::vector<BYTE> image = ImageBuilder::Build(spec);
    {
        // The inner scope destroys the device before the state file is loaded, while the image
        // outlives the call that reads it.
        CAPIReflashDevice device(TRUE, Services());
        ASSERT_EQ(device.Connect(), 0u);
        DWORD newId = 0;
        EXPECT_EQ(device.Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                                 u"VR2000.img", u"08/13/13", FALSE),
                  0u)
            << Trace();
    }
    sim::TouchpadState state;
    ASSERT_EQ(sim::TouchpadState::Load(statePath, state), "");
    // at() throws if the file holds no device, which fails the test instead of reading past the
    // end.
    const std::vector<std::uint8_t>& firmware = state.devices.at(0).firmware;
    // The ID is read from the stored firmware bytes: 2000 from the image has replaced the initial
    // 1000.
    EXPECT_EQ(sim::flashformat::FirmwareBuildId(firmware.data(), firmware.size()), 2000u);
}

}  // namespace
