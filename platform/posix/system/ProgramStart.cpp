/*
 * Prepares and launches another program with posix_spawn. NativeProgramPath and SplitParameters
 * turn Windows-style text into the path and argument list that StartProgramDetached takes. That
 * function builds argv from them, spawns the child in a new session and leaves a detached thread
 * to collect its exit status.
 */
#include "platform/posix/system/ProgramStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "platform/Environment.h"

extern char** environ;

namespace platform {

namespace {

bool EndsWithExe(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".exe";
}

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attr) == 0; }
    ~SpawnAttributes() {
        // Destroying an attribute object whose init failed is undefined, hence the flag.
        if (m_ok)
            posix_spawnattr_destroy(&m_attr);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool Ok() const { return m_ok; }
    posix_spawnattr_t* Get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
    bool m_ok = false;
};

}  // namespace

std::string NativeProgramPath(std::string_view path) {
    std::string unquoted;
    std::copy_if(path.begin(), path.end(), std::back_inserter(unquoted),
                 [](char c) { return c != '"'; });
    std::string native = NativePath(unquoted);
    if (EndsWithExe(native))
        native.resize(native.size() - 4);
    return native;
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false;
    bool inArgument = false;
    for (char c : parameters) {
        if (c == '"') {
            inQuotes = !inQuotes;
            // A quote alone opens an argument, so a bare "" yields an empty one, while a run of
            // blanks yields none.
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inArgument)
                out.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before it is used
            // again.
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    // The last argument has no blank after it; an unclosed quote also ends here, with its blanks
    // kept.
    if (inArgument)
        out.push_back(std::move(current));
    return out;
}

bool StartProgramDetached(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // argv[0] is the path itself. The pointers borrow from `path` and `arguments`, which outlive
    // the spawn call.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    // Its own session: the program outlives us and our terminal's signals.
    if (!attributes.Ok() || posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSID) != 0)
        return false;
    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    if (posix_spawn(&pid, path.c_str(), nullptr, attributes.Get(), argv.data(), environ) != 0)
        return false;
    // Nobody waits for the program; reap it when it ends so it leaves no zombie.
    std::thread([pid] {
        // The pid is captured by value because the function has returned by the time the child
        // ends.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
