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
    // cannot be used leaves tracing off.
    static void OpenLog();

    struct Folder {
        std::string path;
        bool usable = true;
    };
    // The folder as the first call makes it, without keeping it.
    static Folder MakeLogDir(platform::Process& process);

    // Forgets the folder so the next call makes it again (a fresh process, for tests).
    static void Forget();

private:
    static Folder& Instance();
};
