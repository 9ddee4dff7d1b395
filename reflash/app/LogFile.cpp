#include "reflash/app/LogFile.h"

#include "Lib/Trace.h"
#include "platform/Platform.h"
#include "platform/Process.h"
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
    std::string path = root + "/Korvantel";
    folder.usable = platform::CreateSharedFolder(path);
    path += "/KorReflash";
    folder.usable = folder.usable && platform::CreateSharedFolder(path);
    folder.path = path + "/";
    return folder;
}

namespace {
bool s_folderMade = false;
}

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
    if (!LogDirUsable()) {
        TraceOutput::Reopen(nullptr, TRUE, TRUE);
        return;
    }
    const std::string path = CreateLogDir() + kLogFileName;
    platform::RotateFiles(path, kKeptLogs);
    TraceOutput::Reopen(kortext::Utf8ToUtf16(path).c_str(), TRUE, TRUE);
}
