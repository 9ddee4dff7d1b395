// A sandbox folder for running the built programs as a user would: every path
// the programs use (registry files, log folder, power-off record, emulated
// touchpad) points into it, and each run's exit status and output are kept.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace e2e {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class Sandbox {
public:
    Sandbox() {
        std::filesystem::create_directory(Path("appdata"));
        std::filesystem::create_directory(Path("lock"));
    }

    std::string Path(const std::string& name) const { return m_temp.File(name); }
    std::string LogPath(const std::string& suffix = "") const {
        return Path("appdata/Korvantel/KorReflash/KorReflash.log" + suffix);
    }

    // Runs a shell command in the sandbox with the sandbox's environment.
    Outcome Run(const std::string& command) const {
        // Another copy of the reflash program elsewhere on this machine (a test
        // of another build) holds the single-instance lock for a while: a copy
        // that ends at once without a word met that lock and is run again.
        for (int attempt = 0;; ++attempt) {
            Outcome outcome = RunOnce(command);
            if (outcome.status != 1 || !outcome.out.empty() || !outcome.err.empty() ||
                attempt == 300)
                return outcome;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

private:
    Outcome RunOnce(const std::string& command) const {
        const std::string out = Path("run.out");
        const std::string err = Path("run.err");
        const std::string line =
            "cd '" + m_temp.Path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY" +
            " LANGUAGE=en_US LC_ALL=C LANG=C KORVANTEL_UI=console KORVANTEL_EMULATE='" +
            Path("touchpad.state") + "' KORVANTEL_LOCK_DIR='" + Path("lock") +
            "' KORVANTEL_COMMON_APPDATA='" + Path("appdata") + "' KORVANTEL_HKLM='" +
            Path("hklm.reg") + "' KORVANTEL_HKCU='" + Path("hkcu.reg") +
            "' KORVANTEL_POWEROFF_RECORD='" + Path("poweroff") + "' " + command + " >'" + out +
            "' 2>'" + err + "' </dev/null";
        const int raw = std::system(line.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = testsupport::ReadFile(out);
        outcome.err = testsupport::ReadFile(err);
        return outcome;
    }

    testsupport::TempDir m_temp;
};

}  // namespace e2e
