// The command-line parser on arbitrary arguments, one per line of the input.
// Boxes go to a scripted interface that answers No; images named are looked
// for in an empty folder of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Lib/Localizer.h"
#include "platform/Platform.h"
#include "platform/ResourceTable.h"
#include "platform/fake/FakeProcess.h"
#include "platform/fake/ScriptedUserInterface.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/res/ProgramResources.h"
#include "tests/app/AppFakes.h"

namespace {

// What every input shares; set up once, like the program's start-up.
struct Surroundings {
    Surroundings() {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("korvantel-fuzz-cmdline-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        process.commonAppData = (folder / "appdata").string();
        platform::Platform& target = platform::DefaultPlatform();
        original = target;
        target.process = &process;
        target.resources = &resources;
    }
    // The default backends stay referenced here, so they are not lost.
    platform::Platform original;
    platform::FakeProcess process;
    platform::ResourceTable resources{korres::ProgramResources(), {platform::kLanguageEnglishUS}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Surroundings surroundings;
    // Boxes are recorded, so each input gets its own interface.
    platform::ScriptedUserInterface ui;
    platform::DefaultPlatform().ui = &ui;
    std::vector<std::string> tokens(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            tokens.emplace_back();
        else
            tokens.back().push_back(static_cast<char>(data[i]));
    }
    apptest::FakeTransportFactory transports;
    apptest::FakeReflashOperations engine;
    apptest::FakeDialogMode dialogs;
    CKorvantelReflashApp app(transports, engine, dialogs);
    app.ParseCommandline(tokens);
    platform::DefaultPlatform().ui = surroundings.original.ui;
    return 0;
}
