#include "reflash/app/LogFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Lib/Trace.h"
#include "platform/ConsoleText.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SharedFiles.h"
#include "platform/TextConvert.h"

CLogFile::Folder CLogFile::MakeLogDir(platform::Process& process) {
    Folder folder;
    const std::string root = process.CommonAppDataFolder();
    if (root.empty())
        return folder;
    // The shared root may be missing on a fresh system; it is the system's
    // folder, so only our own folders below it must be real folders.
    platform::CreateSharedFolder(root);
    std::string path = root;
    for (const char* name : {"/Korvantel", "/KorReflash"}) {
        path += name;
        std::string why;
        if (folder.usable && !platform::CreateSharedFolder(path, &why)) {
            folder.usable = false;
            folder.problem = "The log folder " + path + " " + why;
        }
    }
    folder.path = path + "/";
    return folder;
}

namespace {

bool s_folderMade = false;
std::string s_logPath;

// A word on the console: the program's name, then the text.
void Tell(const std::string& text) {
    platform::ConsoleText::Write(stderr, "KorvantelReflash: " + text + "\n");
}

// The settings lines refused when the registry was read, before the log was
// open: each goes into the log, and one word of them to the console.
void ReportRegistryProblems() {
    platform::Registry* registry = platform::DefaultPlatform().registry;
    const std::vector<platform::RegistryProblem> problems =
        registry ? registry->Problems() : std::vector<platform::RegistryProblem>{};
    if (problems.empty())
        return;
    for (const auto& problem : problems)
        TRACE_LINE(TRACE_ERROR, "%s\n", platform::DescribeRegistryProblem(problem).c_str());
    Tell("warning: " + platform::SummarizeRegistryProblems(problems) +
         (TraceOutput::IsOpen() ? ". What could not be read is named in the log " + s_logPath +
                                      "; the rest of the settings count."
                                : ". The rest of the settings count."));
}

// Why no log could be made in a usable folder.
std::string DescribeNoLog(const std::string& path) {
    return "The log " + path + " cannot be written (" + std::strerror(TraceOutput::OpenError()) +
           "); this run keeps no log.";
}

}  // namespace

CLogFile::Folder& CLogFile::Instance() {
    static Folder folder;
    if (!s_folderMade) {
        s_folderMade = true;
        platform::Process* process = platform::DefaultPlatform().process;
        folder = process ? MakeLogDir(*process) : Folder{};
    }
    return folder;
}

void CLogFile::Forget() {
    s_folderMade = false;
}

std::string CLogFile::CreateLogDir() {
    return Instance().path;
}

bool CLogFile::LogDirUsable() {
    return Instance().usable;
}

void CLogFile::OpenLog() {
    const Folder& folder = Instance();
    if (!folder.usable) {
        TraceOutput::Reopen(nullptr, TRUE, TRUE);
        Tell(folder.problem + "; this run keeps no log.");
        ReportRegistryProblems();
        return;
    }
    s_logPath = folder.path + kLogFileName;
    const std::vector<std::string> kept = platform::RotateFiles(s_logPath, kKeptLogs);
    // A log that could not be moved aside is never replaced: this run's log
    // goes on at its end.
    std::error_code error;
    const bool earlierLogStays = std::filesystem::exists(
        std::filesystem::symlink_status(std::filesystem::u8path(s_logPath), error));
    const std::u16string path = kortext::Utf8ToUtf16(s_logPath);
    if (earlierLogStays)
        TraceOutput::ReopenForAppending(path.c_str(), TRUE, TRUE);
    else
        TraceOutput::Reopen(path.c_str(), TRUE, TRUE);

    if (!TraceOutput::IsOpen()) {
        std::string text = DescribeNoLog(s_logPath);
        for (const auto& problem : kept)
            text += " " + problem + ".";
        Tell(text);
    } else {
        if (earlierLogStays)
            TRACE_LINE(TRACE_ERROR,
                       "\nThe log of an earlier run could not be moved aside: this run's log "
                       "follows it in the same file.\n");
        for (const auto& problem : kept)
            TRACE_LINE(TRACE_ERROR, "Kept logs: %s.\n", problem.c_str());
    }
    ReportRegistryProblems();
}

void CLogFile::ReportLostLog() {
    const int error = TraceOutput::WriteError();
    if (error == 0)
        return;
    Tell("The log " + s_logPath + " could not be written whole (" + std::strerror(error) +
         "): it lacks part of this run, the outcome shown above included.");
}
