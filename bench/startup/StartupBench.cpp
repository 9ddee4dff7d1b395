// Start-up of the console command line: each command runs as a child process
// several times; the report gives the median and the slowest wall time, the
// peak resident memory (getrusage of the child) and the shared libraries the
// dynamic loader mapped (LD_DEBUG=files), with /bin/true as the floor.
// --smoke runs each command once, to keep the benchmark working in the test run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/startup/StartupOptions.h"

// Measures what starting a program costs by running it as a child process. main makes a scratch
// folder, has korvantel-sim create the emulated touchpad's state file in it, then takes the
// commands one at a time: Spawn does the timed runs, and Libraries adds one untimed run to list
// the shared objects. The commands under test get the same added environment, whose paths point
// into the scratch folder. The exit status is 1 when the setup fails or when every run of some
// command failed, and 2 for a bad command line.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Command {
    std::string label;
    std::vector<std::string> argv;
};

// A status of -1 stands for a child that did not start, could not be waited for or was ended by a
// signal.
struct Run {
    int status = -1;
    double ms = 0;
    long peakKiB = 0;
};

struct Figures {
    std::vector<double> ms;
    long peakKiB = 0;
    int failures = 0;
    std::set<std::string> libraries;
};

// Runs `argv` with `env` added to this process's environment; output is dropped.
Run Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // The additions go first: when a name is also inherited, a lookup that stops at the first
    // match, as glibc's getenv does, finds the added value.
    std::vector<std::string> environment(env);
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    // These arrays only point into argv and environment, so environment must be complete before
    // its pointers are taken and must stay alive until the spawn.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child; getrusage with RUSAGE_CHILDREN would give the
        // largest peak of all children so far.
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.peakKiB = usage.ru_maxrss;
        }
    }
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The shared objects the loader mapped in one run, by file name.
std::set<std::string> Libraries(const Command& command, const std::vector<std::string>& env,
                                const fs::path& scratch) {
    // The loader adds the process id to this prefix, so process 1234 writes ld.1234. The scan
    // below merges all files that start with ld. and so can also cover processes the command
    // starts itself.
    const fs::path prefix = scratch / "ld";
    std::vector<std::string> traced(env);
    traced.push_back("LD_DEBUG=files");
    traced.push_back("LD_DEBUG_OUTPUT=" + prefix.string());
    Spawn(command.argv, traced);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch)) {
        if (entry.path().filename().string().rfind("ld.", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("file=");
            if (at == std::string::npos ||
                (line.find("needed by") == std::string::npos &&
                 line.find("dynamically loaded by") == std::string::npos))
                continue;
            // A line with "file=libc.so.6 [0]; needed by" yields libc.so.6. If no delimiter
            // follows, substr runs to the end of the line.
            const auto end = line.find_first_of(" [;", at + 5);
            names.insert(line.substr(at + 5, end - at - 5));
        }
        // Otherwise the next command's scan would count these libraries as its own.
        fs::remove(entry.path());
    }
    return names;
}

bool HasGtk(const std::set<std::string>& libraries) {
    return std::any_of(libraries.begin(), libraries.end(), [](const std::string& name) {
        return name.find("libgtk") != std::string::npos || name.find("libgdk") != std::string::npos;
    });
}

}  // namespace

int main(int argc, char** argv) {
    StartupOptions options;
    if (!ParseStartupOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: startup_bench [--runs N] [--verbose] [--smoke]\n");
        return 2;
    }
    const int runs = options.runs;
    const bool verbose = options.verbose;

    // Everything the program touches lives in a scratch folder.
    char pattern[] = "/tmp/korvantel-startup-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so scratch can be set only after this call.
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path scratch = pattern;
    const std::string bin = KORVANTEL_BIN_DIR;
    const std::string state = (scratch / "pad.state").string();
    const std::vector<std::string> env = {
        "KORVANTEL_EMULATE=" + state,
        "KORVANTEL_UI=console",
        "KORVANTEL_COMMON_APPDATA=" + (scratch / "appdata").string(),
        "KORVANTEL_HKLM=" + (scratch / "hklm.reg").string(),
        "KORVANTEL_HKCU=" + (scratch / "hkcu.reg").string(),
        "KORVANTEL_POWEROFF_RECORD=" + (scratch / "poweroff").string(),
        "LANGUAGE=en_US",
    };
    if (Spawn({bin + "/korvantel-sim", "create", state}, {}).status != 0) {
        std::fprintf(stderr, "startup_bench: cannot create %s\n", state.c_str());
        return 1;
    }

    const std::vector<Command> commands = {
        {"/bin/true", {"/bin/true"}},
        {"KorvantelReflash --version", {bin + "/KorvantelReflash", "--version"}},
        {"KorvantelReflash /Q (emulation)", {bin + "/KorvantelReflash", "/Q"}},
    };
    std::printf("%-34s %5s %10s %8s %14s %10s %4s\n", "command", "runs", "median ms", "max ms",
                "peak RSS KiB", "libraries", "GTK");
    int status = 0;
    for (const auto& command : commands) {
        Figures figures;
        for (int i = 0; i < runs; ++i) {
            const Run run = Spawn(command.argv, env);
            figures.ms.push_back(run.ms);
            figures.peakKiB = std::max(figures.peakKiB, run.peakKiB);
            figures.failures += run.status != 0;
        }
        // A run of its own, so that writing the trace does not slow the timed runs.
        figures.libraries = Libraries(command, env, scratch);
        // Sorting puts the maximum last and the median in the middle; for an even count that is
        // the upper of the two middle values, index 15 of 30. ParseStartupOptions keeps runs at 1
        // or more, so the vector is not empty.
        std::sort(figures.ms.begin(), figures.ms.end());
        std::printf("%-34s %5d %10.2f %8.2f %14ld %10zu %4s", command.label.c_str(), runs,
                    figures.ms[figures.ms.size() / 2], figures.ms.back(), figures.peakKiB,
                    figures.libraries.size(), HasGtk(figures.libraries) ? "yes" : "no");
        if (figures.failures)
            std::printf("  (%d runs failed)", figures.failures);
        std::printf("\n");
        if (verbose)
            for (const auto& name : figures.libraries)
                std::printf("    %s\n", name.c_str());
        // A benchmark that measured failing runs measured nothing.
        if (figures.failures == runs)
            status = 1;
    }
    // Only printed: the exit status does not depend on these limits.
    std::printf("goal for /Q: no GTK library, peak RSS <= 16384 KiB, median <= 50 ms\n");
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
