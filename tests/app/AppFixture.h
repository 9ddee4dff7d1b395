// A sandboxed application: scripted boxes, fake process and power, the current
// folder and the shared data folder in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"
#include "platform/ResourceTable.h"
#include "platform/TextConvert.h"
#include "platform/fake/FakePower.h"
#include "platform/fake/FakeProcess.h"
#include "platform/fake/FakeSystemControl.h"
#include "platform/fake/ScriptedUserInterface.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/LogFile.h"
#include "reflash/image/ImageChecksum.h"
#include "reflash/res/ProgramResources.h"
#include "tests/app/AppFakes.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace apptest {

// A valid image: the header's version byte and board ID text, the checksum filled in.
inline std::string MakeImage(const std::string& boardIdText, std::size_t size = 512,
                             unsigned char version = 5) {
    std::string bytes(size, '\0');
    // Too small for the header: returned as plain zeros, before the writes at fixed offsets that
    // need the room.
    if (size < 256)
        return bytes;
    // Fills the body with a pattern that wraps at 256: offset 0x100 gets 0x00, 0x101 gets 0x07.
    for (std::size_t i = 0x100; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7);
    bytes[7] = static_cast<char>(version);
    // Replaces as many bytes as it inserts, at most 10, so the size stays the same. "XY4417-001"
    // fills the field exactly; a shorter text leaves zeros behind it.
    bytes.replace(0x10, std::min<std::size_t>(boardIdText.size(), 10), boardIdText, 0, 10);
    // Must come after the other bytes are set, and is taken while bytes 0 to 3 are still zero.
    const std::uint32_t sum =
        ImageFileChecksum(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    // Lowest byte first: a sum of 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(sum >> (8 * i));
    return bytes;
}

class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        // Saved before the move into the sandbox, where relative names such as "fw.img" are then
        // found.
        m_savedFolder = std::filesystem::current_path();
        std::filesystem::current_path(temp.Path());
        process.commonAppData = temp.File("appdata");
        std::filesystem::create_directory(process.commonAppData);
        platformScope->ui = &ui;
        platformScope->process = &process;
        platformScope->power = &power;
        platformScope->system = &system;
        // Lets a run go ahead; the low battery test replaces it with {0, 2, 30, 1200} to be
        // refused.
        power.status = {1, 0, 100, 0xFFFFFFFF};
        platformScope->resources = &resources;
        // The localizer and the log file keep state beyond one application object, so both are
        // cleared here and again in the destructor to keep tests apart.
        CLocalizer::Reset();
        CLogFile::Forget();
        app.SetConsoleWriter([this](const std::string& text) { console.push_back(text); });
    }
    ~AppFixture() override {
        // The body runs before the members are destroyed, so the trace has let go of its file and
        // the current folder has moved away before temp goes.
        TraceOutput::Reopen(nullptr, FALSE, FALSE);
        CLogFile::Forget();
        CLocalizer::Reset();
        std::filesystem::current_path(m_savedFolder);
    }

    void WriteImage(const std::string& name, const std::string& boardIdText,
                    std::size_t size = 512) {
        testsupport::WriteFile(temp.File(name), MakeImage(boardIdText, size));
    }

    // The trace from here on, written to a file of the sandbox.
    void CaptureTrace() {
        const std::u16string path = kortext::Utf8ToUtf16(temp.File("trace.log"));
        TraceOutput::Reopen(path.c_str(), FALSE, FALSE);
    }
    // Reads the file that CaptureTrace opens, so call that first.
    std::string Trace() const { return testsupport::ReadFile(temp.File("trace.log")); }

    std::vector<platform::ScriptedUserInterface::Box> Boxes() const { return ui.Boxes(); }
    std::string OnlyBoxText() const {
        const auto boxes = ui.Boxes();
        EXPECT_EQ(boxes.size(), 1u);
        // The expectation above does not stop the test, so an empty list has to be handled before
        // back() is called.
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    testsupport::TempDir temp;
    testsupport::DefaultPlatformScope platformScope;
    platform::ScriptedUserInterface ui;
    platform::FakeProcess process;
    platform::FakePower power;
    platform::FakeSystemControl system;
    // The program's own string tables, read as an English-speaking user.
    platform::ResourceTable resources{korres::ProgramResources(), {platform::kLanguageEnglishUS}};
    FakeTransportFactory transports;
    FakeReflashOperations engine;
    FakeDialogMode dialogs;
    // Declared after the three doubles it refers to, so that it is destroyed before them.
    CKorvantelReflashApp app{transports, engine, dialogs};
    std::vector<std::string> console;

private:
    std::filesystem::path m_savedFolder;
};

}  // namespace apptest
