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

    // The log folder, ending in "/", made on the first call and kept; empty
    // when the shared folder is not known.
    static std::string CreateLogDir();
    // False when one of the log's own folders is a link or could not be made:
    // the log is then not written at all.
    static bool LogDirUsable();
    // Points the trace at the log file in the log folder (the current folder
    // when there is none); a folder that cannot be used leaves tracing off.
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
