/*
 * Tells the program about its own process: whether a named mutex already exists, who started it,
 * which folders it uses and whether its output reaches a console. Kernel handles sit in small
 * owners that close them on every way out. Attaching to a console builds on the rest: the standard
 * handle is checked first, then a process snapshot gives the parent, and stdout is reopened only
 * when it has no device yet.
 */
#include "platform/win32/Win32Process.h"

#include <windows.h>
// windows.h first: the shell and toolhelp headers build on it.
#include <shlobj.h>
#include <tlhelp32.h>

#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Environment.h"
#include "platform/win32/ModuleFile.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

// The system drops a named mutex when its last handle closes, so the caller must keep this object
// for as long as the name is to be seen by others.
class KernelMutex : public NamedMutex {
public:
    explicit KernelMutex(HANDLE handle) : m_handle(handle) {}
    ~KernelMutex() override { ::CloseHandle(m_handle); }
    KernelMutex(const KernelMutex&) = delete;
    KernelMutex& operator=(const KernelMutex&) = delete;

private:
    HANDLE m_handle;
};

class Snapshot {
public:
    Snapshot() : m_handle(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) {}
    ~Snapshot() {
        if (Valid())
            ::CloseHandle(m_handle);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // A failed snapshot is INVALID_HANDLE_VALUE, not null.
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A file or pipe the caller gave us as standard output already reaches it.
bool OutputRedirected() {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = ::GetFileType(out);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// Standard output as the runtime holds it is a device (the console, or NUL)
// that the program was given: the console launcher's own, kept as it is.
bool OutputIsGivenDevice() {
    const intptr_t handle = ::_get_osfhandle(::_fileno(stdout));
    // -1 is a bad descriptor, -2 a stdout with no stream behind it.
    return handle != -1 && handle != -2 &&
           ::GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_CHAR;
}

}  // namespace

std::unique_ptr<NamedMutex> Win32Process::CreateNamedMutex(std::string_view name,
                                                           bool& alreadyExists) {
    alreadyExists = false;
    const HANDLE handle = ::CreateMutexW(nullptr, FALSE, Wide(name).c_str());
    if (!handle)
        return nullptr;
    // An existing mutex also yields a valid handle; only the last error tells the two apart, so it
    // is read before any further system call can change it.
    alreadyExists = ::GetLastError() == ERROR_ALREADY_EXISTS;
    return std::make_unique<KernelMutex>(handle);
}

// Walks the snapshot for this process's own entry, which names the parent; 0 means none was found.
std::uint32_t Win32Process::ParentProcessId() {
    Snapshot snapshot;
    if (!snapshot.Valid())
        return 0;
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self)
            return entry.th32ParentProcessID;
    }
    return 0;
}

std::string Win32Process::CommonAppDataFolder() {
    // The environment's wide form: a folder outside the ANSI code page stays whole.
    const std::optional<std::string> overridden = LookupEnvironment("KORVANTEL_COMMON_APPDATA");
    // An override set to an empty string counts as not set.
    if (overridden && !overridden->empty())
        return *overridden;
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                  SHGFP_TYPE_CURRENT, folder)))
        return {};
    return Narrow(folder);
}

std::string Win32Process::ProgramFolder() {
    const std::wstring path = ModuleFileName(nullptr);
    const auto slash = path.find_last_of(L"\\/");
    // C:\Tools\app.exe gives C:\Tools; a path without a separator gives the current folder.
    return slash == std::wstring::npos ? std::string(".") : Narrow(path.substr(0, slash));
}

bool Win32Process::AttachParentConsole() {
    if (OutputRedirected())
        return true;
    const DWORD parent = ParentProcessId();
    if (!::AttachConsole(parent ? parent : ATTACH_PARENT_PROCESS) &&
        ::GetLastError() != ERROR_ACCESS_DENIED)  // already attached
        return false;
    // Looked at only after attaching, since a device kept here needs no reopening.
    if (OutputIsGivenDevice())
        return true;
    return std::freopen("CONOUT$", "w+t", stdout) != nullptr;
}

}  // namespace platform
