/*
 * Checks that a simulated touchpad kept in a text file survives reflashing, parallel use and bad
 * input. TouchpadState turns parameters and flash contents into text and back; EmulatedTouchpad
 * loads such a file and writes flash changes through to it while a reflash runs on its device.
 * Tests then load the file again and call Create, which boots a touchpad from the stored flash, so
 * the build ID or bootloader status shows what was really saved. The last tests drive the command
 * line tool over the same kind of file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "sim/EmulatedTouchpad.h"
#include "sim/TouchpadState.h"
#include "sim/cli/SimTool.h"
#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

class TouchpadStateTest : public ReflashFixture {
protected:
    // Runs the tool in this process and returns its exit status: the tests below see 0 for
    // success, 1 when the file operation fails and 2 for wrong usage. Both output texts are
    // replaced by each call, so check them before the next one.
    int SimTool(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = simtool::Run(args, out, err);
        m_out = out.str();
        m_err = err.str();
        return status;
    }
    std::string m_out, m_err;
};

TEST_F(TouchpadStateTest, ReflashPersistsBetweenLoads) {
    params.layout = sim::F34Layout::PropertiesBit0;
    params.unlocked = true;
    // With version '3' in the ID and an unlocked device, the reflash also locks the device down,
    // which is checked below.
    params.bootloaderId[1] = '3';
    params.boardId = 1234;
    params.subDeviceCount = 2;
    const std::string path = File("pad.state");
    ASSERT_EQ(sim::TouchpadState::New(params).Save(path), "");
    {
        // The inner scope ends the device and the emulated touchpad before the file is loaded
        // again below.
        sim::EmulatedTouchpad emulated(path, clock);
        ASSERT_TRUE(emulated.Ok()) << emulated.Error();
        sim::RegisterReflashDevice face(emulated.Device());
        // The container carries one image per sub-device; different build IDs show that neither
        // device got the other's image.
        const std::vector<BYTE> container =
            ImageBuilder::BuildContainer({SpecFor(params, 2001), SpecFor(params, 2002)}, "PKG");
        DWORD id = 0;
        ASSERT_EQ(face.Reflash(u"", &id, container.data(), static_cast<DWORD>(container.size()),
                               u"c.img", u"", FALSE),
                  0u);
    }
    sim::TouchpadState state;
    ASSERT_EQ(sim::TouchpadState::Load(path, state), "");
    EXPECT_EQ(state.params.layout, sim::F34Layout::PropertiesBit0);
    EXPECT_EQ(state.params.bootloaderId[1], '3');
    EXPECT_EQ(state.params.boardId, 1234u);
    ASSERT_EQ(state.devices.size(), 2u);
    EXPECT_FALSE(state.devices[0].unlocked);  // locked down by the reflash
    auto touchpad = state.Create(clock);
    ASSERT_TRUE(touchpad);
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2001u);
    EXPECT_EQ(touchpad->Core(1).RunningBuildId(), 2002u);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// A process killed mid-reflash leaves the file as the flash was at that
// moment: whole, loadable, and with the half-written firmware that sends the
// device into its bootloader.
TEST_F(TouchpadStateTest, FileHoldsTheFlashAsItIsWritten) {
    params.firmwareBlockCount = 16;
    params.unlocked = true;
    params.bootloaderId[1] = '3';  // a bootloader that can lock down
    params.layout = sim::F34Layout::PropertiesBit0;
    const std::string path = File("live.state");
    ASSERT_EQ(sim::TouchpadState::New(params).Save(path), "");
    sim::EmulatedTouchpad emulated(path, clock);
    ASSERT_TRUE(emulated.Ok()) << emulated.Error();
    sim::RegisterReflashDevice face(emulated.Device());
    struct Snapshots {
        std::string path;
        std::vector<std::string> texts;
    } snapshots{path, {}};
    // The callback takes a plain function and a context pointer, so the lambda captures nothing
    // and finds the snapshots through the pointer. It runs inside Reflash, while blocks are being
    // written, and reads the file as another process would see it.
    face.SetProgressCallback(
        [](int, void* context) {
            auto* s = static_cast<Snapshots*>(context);
            s->texts.push_back(testsupport::ReadFile(s->path));
        },
        &snapshots);
    DWORD id = 0;
    const std::vector<BYTE> image = Image(2001);
    ASSERT_EQ(face.Reflash(u"", &id, image.data(), static_cast<DWORD>(image.size()), u"a.img", u"",
                           FALSE),
              0u);
    // Without this the loop below could pass on an empty list.
    ASSERT_GE(snapshots.texts.size(), 10u);
    for (const std::string& text : snapshots.texts) {
        sim::TouchpadState cut;
        ASSERT_EQ(sim::TouchpadState::FromText(text, cut), "");
        EXPECT_FALSE(cut.devices[0].unlocked);  // the lockdown came first
        const auto touchpad = cut.Create(clock);
        ASSERT_TRUE(touchpad);
        // A half-written firmware fails its check at boot, so the device stays in the bootloader
        // and reports the firmware CRC status.
        EXPECT_TRUE(touchpad->Core(0).InBootloader());
        EXPECT_EQ(touchpad->Core(0).StatusCode(), sim::TouchpadCore::kStatusFirmwareCrc);
    }
    // Each snapshot holds one more block than the one before.
    EXPECT_NE(snapshots.texts.front(), snapshots.texts.back());
    // The emulated touchpad is still alive here, so the finished firmware must have reached the
    // file without its destructor.
    sim::TouchpadState done;
    ASSERT_EQ(sim::TouchpadState::Load(path, done), "");
    EXPECT_EQ(done.Create(clock)->Core(0).RunningBuildId(), 2001u);
}

// Two modules of one process may each hold a copy of the touchpad of one file
// (the program for HID or SMBus, the driver's component for its board check):
// the copy that only read must neither replace the file under the other's
// writes nor put its own old flash back when it goes.
TEST_F(TouchpadStateTest, ACopyThatOnlyReadLeavesTheOthersWritesInPlace) {
    const std::string path = File("shared.state");
    ASSERT_EQ(sim::TouchpadState::New(params).Save(path), "");
    const auto writer = std::make_unique<sim::EmulatedTouchpad>(path, clock);
    ASSERT_TRUE(writer->Ok()) << writer->Error();
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Loaded before the reflash, so this copy keeps the old flash; held by pointer so that it can
    // be destroyed while the writer lives.
    auto reader = std::make_unique<sim::EmulatedTouchpad>(path, clock);
    ASSERT_TRUE(reader->Ok()) << reader->Error();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new file moved into place would have another inode number, so an equal one shows that
    // loading did not swap the file.
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file in the written form was replaced";

    sim::RegisterReflashDevice face(writer->Device());
    const std::vector<BYTE> image = Image(2001);
    DWORD id = 0;
    ASSERT_EQ(face.Reflash(u"", &id, image.data(), static_cast<DWORD>(image.size()), u"a.img", u"",
                           FALSE),
              0u);
    // Save reports success although this copy has no change to store; writing its flash here would
    // bring back the old build ID.
    EXPECT_EQ(reader->Save(), "");
    reader.reset();
    sim::TouchpadState state;
    ASSERT_EQ(sim::TouchpadState::Load(path, state), "");
    EXPECT_EQ(state.Create(clock)->Core(0).RunningBuildId(), 2001u);
}

// What is not a regular file of sensible size is refused before it is read:
// a FIFO would block the open, /dev/zero and a directory would never end.
#ifndef _WIN32  // FIFOs and sparse files of POSIX
TEST_F(TouchpadStateTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    // Nobody writes to this FIFO, so a plain open for reading would hang the test.
    const std::string fifo = File("pipe.state");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = File("huge.state");
    {
        // Starts as a valid state file and is then stretched to one byte over the limit, so that
        // the size check, not a bad first line, refuses it.
        std::ofstream out(huge);
        out << sim::TouchpadState::New(params).ToText();
    }
    std::filesystem::resize_file(huge, sim::TouchpadState::kMaxStateFileBytes + 1);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {File(""), "not a regular file"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {huge, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sim::TouchpadState state;
        EXPECT_NE(sim::TouchpadState::Load(c.path, state).find(c.reason), std::string::npos);
        // The same refusal has to come through the three ways in: Load, EmulatedTouchpad and the
        // tool.
        sim::EmulatedTouchpad emulated(c.path, clock);
        EXPECT_FALSE(emulated.Ok());
        EXPECT_EQ(SimTool({"show", c.path}), 1);
        EXPECT_NE(m_err.find(c.reason), std::string::npos) << m_err;
    }
}
#endif

TEST_F(TouchpadStateTest, TextRoundTripKeepsEverything) {
    params.timing.programUs = 1234;
    params.strictFirmwareErase = true;
    sim::TouchpadState state = sim::TouchpadState::New(params);
    // Changed directly in the flash, so the byte can reach the copy only through the text.
    state.devices[0].firmware[33] = 0x5C;
    sim::TouchpadState back;
    ASSERT_EQ(sim::TouchpadState::FromText(state.ToText(), back), "");
    EXPECT_EQ(back.ToText(), state.ToText());
    EXPECT_EQ(back.params.timing.programUs, 1234u);
    EXPECT_TRUE(back.params.strictFirmwareErase);
    EXPECT_EQ(back.devices[0].firmware[33], 0x5C);
}

TEST_F(TouchpadStateTest, BrokenFilesAreRefusedWithTheReason) {
    const std::string good = sim::TouchpadState::New(params).ToText();
    // Makes one change to a good text, at the first match. The searched text must occur: otherwise
    // find gives npos and std::string::replace throws, so these cases depend on the fixture's
    // default values.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* label;
        std::string text;
        const char* reason;
    };
    // The geometry case announces 5 firmware blocks while the device line still holds the bytes of
    // 4. The 65535-block case breaks that rule too, but the size limit is the reason expected.
    const Case cases[] = {
        {"empty", "", "empty state file"},
        {"other format", "something 1\n", "not a touchpad state file"},
        {"unknown setting", good + "colour blue\n", "unknown setting colour"},
        {"bad layout", replace("layout packet", "layout round"), "unknown layout"},
        {"geometry mismatch", replace("firmware-blocks 4", "firmware-blocks 5"),
         "does not match the block geometry"},
        {"bad hex", replace("device 0 config 4b", "device 0 config zz"), "bad device line"},
        {"missing device", replace("sub-devices 1", "sub-devices 2"), "holds 1 devices, not 2"},
        {"invalid parameters", replace("transfer-us 100", "transfer-us 0"), "some time"},
        {"flash too large", replace("firmware-blocks 4", "firmware-blocks 65535"), "at most 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sim::TouchpadState state;
        const std::string why = sim::TouchpadState::FromText(c.text, state);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // A file that cannot be opened has no text for FromText, so the error is checked through the
    // emulated touchpad and must carry the path and the system's reason.
    sim::EmulatedTouchpad missing(File("none.state"), clock);
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("cannot read " + File("none.state") + ": No such file"),
              std::string::npos)
        << missing.Error();
}

TEST_F(TouchpadStateTest, ConcurrentWritersLeaveOneWholeFile) {
    const std::string path = File("race.state");
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value because the loop changes it; path and params are captured by
        // reference and stay valid since the threads are joined below.
        writers.emplace_back([&, i] {
            sim::TouchpadParams p = params;
            p.buildId = 3000 + i;
            const sim::TouchpadState state = sim::TouchpadState::New(p);
            for (int n = 0; n < 20; ++n)
                EXPECT_EQ(state.Save(path), "");
        });
    }
    for (auto& t : writers)
        t.join();
    sim::TouchpadState state;
    // Which writer comes last is open, so the test accepts the whole range 3000 to 3003 but
    // demands a file that loads.
    ASSERT_EQ(sim::TouchpadState::Load(path, state), "");
    auto touchpad = state.Create(clock);
    EXPECT_GE(touchpad->Core(0).RunningBuildId(), 3000u);
    EXPECT_LE(touchpad->Core(0).RunningBuildId(), 3003u);
}

TEST_F(TouchpadStateTest, SimToolCreatesAndShows) {
    const std::string path = File("tool.state");
    ASSERT_EQ(SimTool({"create", path, "--layout", "plain", "--bootloader-id", "1A", "--unlocked",
                       "--board-id", "777", "--build-id", "0x10", "--firmware-blocks", "8",
                       "--config-blocks", "2", "--sub-devices", "2"}),
              0)
        << m_err;
    EXPECT_EQ(SimTool({"create", path}), 1);
    EXPECT_NE(m_err.find("exists"), std::string::npos);
    ASSERT_EQ(SimTool({"show", path}), 0) << m_err;
    for (const char* line : {"  board ID:        777 (product ID TM777)\n",
                             "  bootloader ID:   1A\n", "  F34 layout:      plain\n",
                             "  blocks:          8 firmware, 2 configuration, 16 bytes each\n",
                             "  device 1: firmware running, build ID 16, unlocked\n"})
        EXPECT_NE(m_out.find(line), std::string::npos) << line << m_out;
    sim::TouchpadState state;
    ASSERT_EQ(sim::TouchpadState::Load(path, state), "");
    EXPECT_EQ(state.params.timing.transferUs, simtool::CreateDefaults().timing.transferUs);

    // Rejected arguments end with 2, while a well-formed call for a file that is not there ends
    // with 1.
    EXPECT_EQ(SimTool({"create", File("x.state"), "--sub-devices", "9"}), 2);
    EXPECT_EQ(SimTool({"create", File("x.state"), "--layout", "round"}), 2);
    EXPECT_EQ(SimTool({"show"}), 2);
    EXPECT_EQ(SimTool({"show", File("none.state")}), 1);
    EXPECT_EQ(SimTool({}), 2);
}

TEST_F(TouchpadStateTest, SimToolNeverTakesAnOptionForTheFile) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // A file created by mistake under the name --help or --force would land in the test folder.
    // The working directory belongs to the whole process, so it is restored at the end; the checks
    // in between are EXPECTs, which do not leave the test early.
    std::filesystem::current_path(File(""));
    for (const char* command : {"create", "show"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(SimTool({command, "--help"}), 0);
        EXPECT_NE(m_out.find("usage: korvantel-sim create FILE"), std::string::npos) << m_out;
        EXPECT_EQ(SimTool({command, "--force"}), 2);
        EXPECT_NE(m_err.find("takes a FILE first"), std::string::npos) << m_err;
    }
    EXPECT_FALSE(std::filesystem::exists("--help"));
    EXPECT_FALSE(std::filesystem::exists("--force"));
    EXPECT_EQ(SimTool({"create", "./--odd", "--build-id", "5"}), 0) << m_err;
    EXPECT_TRUE(std::filesystem::is_regular_file("--odd"));
    std::filesystem::current_path(cwd);
}

#ifndef _WIN32  // FIFOs and sparse files of POSIX
TEST_F(TouchpadStateTest, ForcedCreateNeverReplacesASpecialFile) {
    // As root, --force on a device node such as /dev/full replaced the node
    // with a regular file; a FIFO stands in for it here.
    const std::string fifo = File("fifo.state");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = File("folder.state");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        // --force gets past the check for an existing file, so the refusal has to come from the
        // file type.
        EXPECT_EQ(SimTool({"create", path, "--force"}), 1);
        EXPECT_NE(m_err.find("not a regular file"), std::string::npos) << m_err;
        EXPECT_FALSE(std::filesystem::is_regular_file(path));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // No temporary is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(File("")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
#endif

}  // namespace
}  // namespace enginetest
