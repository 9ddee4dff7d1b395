/*
 * Serves registry queries from two files, read once in the constructor into one in-memory store.
 * Each file fills its own root, so machine and user keys stay apart. Queries go straight to the
 * store, and a change to a file afterwards is not seen. Trouble met while loading does not stop
 * construction; it is gathered for Problems.
 */
#include "platform/posix/FileRegistry.h"

#include <cerrno>
#include <cstdlib>

#include "platform/RegFileReader.h"
#include "platform/RegularFile.h"

namespace platform {

namespace {
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset, so it cannot be used to switch a file
    // off.
    return (v && *v) ? std::string(v) : fallback;
}

// A missing, special or oversized file is an empty registry: a FIFO would
// otherwise block start-up and a device would be read without end. Only a
// missing file goes without a word: the standard places need not hold one.
void LoadFile(const std::string& path, RegistryRoot root, MemoryRegistry& store,
              std::vector<RegistryProblem>& problems) {
    const FileReadResult file = ReadRegularFile(path, RegFileReader::kMaxFileBytes);
    // Collected apart from the shared list, so that the loop at the end puts this path on this
    // file's problems alone.
    std::vector<RegistryProblem> found;
    if (file.Ok()) {
        RegFileReader::Parse(file.bytes, root, store, &found);
    } else if (file.status == FileReadStatus::kTooLarge) {
        found.push_back({"", 0,
                         "larger than 16 MiB (" + std::to_string(file.size) +
                             " bytes); nothing in it is read"});
    } else if (!(file.status == FileReadStatus::kCannotOpen && file.error == ENOENT)) {
        found.push_back({"", 0, "cannot be read: " + DescribeFileReadFailure(file)});
    }
    for (RegistryProblem& problem : found) {
        problem.file = path;
        problems.push_back(std::move(problem));
    }
}
}  // namespace

FileRegistry::FileRegistry(const std::string& machineFile, const std::string& userFile) {
    // An empty path means there is no such file, which is how DefaultUserFile reports that it
    // found no home.
    if (!machineFile.empty())
        LoadFile(machineFile, RegistryRoot::LocalMachine, m_store, m_problems);
    if (!userFile.empty())
        LoadFile(userFile, RegistryRoot::CurrentUser, m_store, m_problems);
}

std::string FileRegistry::DefaultMachineFile() {
    return EnvOr("KORVANTEL_HKLM", "/etc/korvantel/registry.reg");
}

// Tries KORVANTEL_HKCU, which names the file itself, then XDG_CONFIG_HOME and HOME, which name
// folders. With just HOME=/home/u set, the result is /home/u/.config/korvantel/registry.reg.
std::string FileRegistry::DefaultUserFile() {
    const char* set = std::getenv("KORVANTEL_HKCU");
    if (set && *set)
        return set;
    std::string config = EnvOr("XDG_CONFIG_HOME", "");
    if (config.empty()) {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return "";
        config = std::string(home) + "/.config";
    }
    return config + "/korvantel/registry.reg";
}

bool FileRegistry::KeyExists(RegistryRoot root, std::u16string_view path) {
    return m_store.KeyExists(root, path);
}

std::optional<RegistryValue> FileRegistry::QueryValue(RegistryRoot root,
                                                      std::u16string_view keyPath,
                                                      std::u16string_view valueName) {
    return m_store.QueryValue(root, keyPath, valueName);
}

std::vector<RegistryProblem> FileRegistry::Problems() const {
    return m_problems;
}

}  // namespace platform
