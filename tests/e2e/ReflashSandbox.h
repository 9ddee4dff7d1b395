// A sandbox for running the built programs on an emulated touchpad: a
// temporary folder with its own registry files, log folder and power-off
// record, and the console instead of windows.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace e2e {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// Runs shell commands against an emulated touchpad and hands back each one's exit status and both
// output streams. The constructor lays out the folders and the HKLM file before a test body
// starts. Run points the environment at them, and the helpers for reflashing, creating and showing
// the touchpad and making images all go through it. State passes between calls only as files in
// the temporary folder, so a test creates the touchpad before a command that needs it.
inline const std::string kBin = KORVANTEL_BIN_DIR;

struct Outcome {
    // Stays -1 where there is no normal exit to report, which no real exit status (0 to 255) can
    // equal.
    int status = -1;
    std::string out;
    std::string err;
};

class ReflashSandbox : public ::testing::Test {
protected:
    ReflashSandbox() {
        fs::create_directory(Path("appdata"));
        fs::create_directory(Path("lock"));
        testsupport::WriteFile(Path("hklm.reg"),
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\"
                               "Parameters]\n\"RMIBusAddress\"=dword:0000002c\n");
    }

    std::string Path(const std::string& name) const { return temp.File(name); }
    std::string Log() const {
        return ReadFile(Path("appdata/Korvantel/KorReflash/KorReflash.log"));
    }

    // Runs a command in the sandbox folder with the sandbox's environment.
    Outcome Run(const std::string& command, const std::string& tag = "run") {
        const std::string out = Path(tag + ".out");
        const std::string err = Path(tag + ".err");
        // The shell parses `command` unquoted, so it must be one simple command: in "a && b" the
        // environment would reach only a, and the redirections only b. Input from /dev/null ends
        // at once instead of waiting.
        const std::string line =
            "cd '" + temp.Path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY" +
            " LANGUAGE=en_US LC_ALL=C LANG=C KORVANTEL_UI=console" + " KORVANTEL_EMULATE='" +
            Path("touchpad.state") + "'" + " KORVANTEL_LOCK_DIR='" + Path("lock") + "'" +
            " KORVANTEL_COMMON_APPDATA='" + Path("appdata") + "'" + " KORVANTEL_HKLM='" +
            Path("hklm.reg") + "'" + " KORVANTEL_HKCU='" + Path("hkcu.reg") + "'" +
            " KORVANTEL_POWEROFF_RECORD='" + Path("poweroff") + "' " + command + " >'" + out +
            "' 2>'" + err + "' </dev/null";
        const int raw = std::system(line.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = ReadFile(out);
        outcome.err = ReadFile(err);
        return outcome;
    }
    Outcome Reflash(const std::string& arguments, const std::string& tag = "run") {
        return Run("'" + kBin + "/KorvantelReflash' " + arguments, tag);
    }
    // A failed assertion here leaves only this helper; the calling test goes on unless it checks
    // for the fatal failure itself.
    void CreateTouchpad(const std::string& options = "") {
        const Outcome made =
            Run("'" + kBin + "/korvantel-sim' create touchpad.state --force " + options);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void MakeImage(const std::string& name, const std::string& options) {
        const Outcome made = Run("'" + kBin + "/korimg' make " + options + " '" + name + "'");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string ShowTouchpad() {
        return Run("'" + kBin + "/korvantel-sim' show touchpad.state").out;
    }

    testsupport::TempDir temp;
};

}  // namespace e2e
