// The folder of the program's log, made under the application data folder
// shared by all users.
#pragma once

#include <string>

namespace platform {
class Process;
}

class CLogFile {
public:
    static constexpr const char* kLogFileName = "KorReflash.log";
    // Earlier runs' logs kept beside the new one, as KorReflash.log.1 (the last
    // run) to KorReflash.log.4: the log a user is asked to send in survives a
    // later run.
    static constexpr int kKeptLogs = 4;

    // The log folder, ending in "/", made on the first call and kept; empty
    // when the shared folder is not known.
    static std::string CreateLogDir();
    // False when one of the log's own folders is a link or could not be made:
    // the log is then not written at all.
    static bool LogDirUsable();
    // Points the trace at a new log file in the log folder (the current folder
    // when there is none), after moving the earlier logs down; a folder that
    // cannot be used leaves tracing off. What went wrong on the way (a log
    // that could not be moved, settings lines that could not be read) goes
    // into the new log; what leaves no log at all is said on standard error.
    static void OpenLog();
    // Says once on standard error when the log could not be written whole
    // (a full disk), at the end of the run, after its outcome.
    static void ReportLostLog();

    struct Folder {
        std::string path;
        bool usable = true;
        // Why the folder cannot be used, naming it.
        std::string problem;
    };
    // The folder as the first call makes it, without keeping it.
    static Folder MakeLogDir(platform::Process& process);

    // Forgets the folder so the next call makes it again (a fresh process, for tests).
    static void Forget();

private:
    static Folder& Instance();
};
