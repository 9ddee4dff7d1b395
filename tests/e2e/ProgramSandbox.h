// A sandbox folder for running the built programs as a user would, with every
// path (registry files, log folder, power-off record, emulated touchpad)
// pointing into it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace e2etest {

const std::string kBin = KORVANTEL_BIN_DIR;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class E2ESandbox {
public:
    E2ESandbox() {
        std::filesystem::create_directory(Path("appdata"));
        std::filesystem::create_directory(Path("lock"));
        testsupport::WriteFile(Path("hklm.reg"),
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\"
                               "Parameters]\n\"RMIBusAddress\"=dword:0000002c\n");
    }

    std::string Path(const std::string& name) const { return m_temp.File(name); }

    // Starts `command` in the sandbox; the shell execs, so the pid is the
    // program's own. `statePath` is the emulated touchpad's state file.
    pid_t Launch(const std::string& command,
                 const std::string& statePath = "touchpad.state") const {
        const std::string line =
            "cd '" + m_temp.Path() + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY" +
            " LANGUAGE=en_US LC_ALL=C LANG=C KORVANTEL_UI=console KORVANTEL_EMULATE='" + statePath +
            "' KORVANTEL_LOCK_DIR='" + Path("lock") + "' KORVANTEL_COMMON_APPDATA='" +
            Path("appdata") + "' KORVANTEL_HKLM='" + Path("hklm.reg") + "' KORVANTEL_HKCU='" +
            Path("hkcu.reg") + "' KORVANTEL_POWEROFF_RECORD='" + Path("poweroff") + "' " + command +
            " 2>'" + Path("err") + "' >'" + Path("out") + "' </dev/null";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    Outcome Reap(pid_t pid) const {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = testsupport::ReadFile(Path("out"));
        outcome.err = testsupport::ReadFile(Path("err"));
        return outcome;
    }

    Outcome Execute(const std::string& command,
                    const std::string& statePath = "touchpad.state") const {
        return Reap(Launch(command, statePath));
    }

private:
    testsupport::TempDir m_temp;
};

}  // namespace e2etest
