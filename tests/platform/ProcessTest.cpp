/*
 * Checks the named mutexes of PosixProcess against a real file system and real processes. A test
 * asks for a lock by name and compares the reply, reduced to an Outcome. The fixture gives each of
 * its tests a temporary folder of its own, so locks of different tests do not meet. Where the
 * rival must be another process or account, the request runs in a forked child and the Outcome
 * comes back as its exit code. The remaining tests set environment variables to see which folder a
 * lock's path falls in.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/posix/PosixProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// In the file name the backslash becomes an underscore: "Global\{...}" is kept as
// "korvantel-Global_{...}.lock".
constexpr const char* kGlobal = "Global\\{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}";
constexpr uid_t kNobody = 65534;

// What a mutex creation told: no handle, or a handle and whether it existed.
enum class Outcome { Unusable, Free, Exists };

// Without `keep` the mutex is destroyed on return, so the call only probes the lock; with it the
// caller holds the lock until it resets the pointer. The flag `exists` counts only when a handle
// came back.
Outcome Create(platform::PosixProcess& process, const char* name,
               std::unique_ptr<platform::NamedMutex>* keep = nullptr) {
    bool exists = false;
    auto mutex = process.CreateNamedMutex(name, exists);
    // Settled before the move below, which leaves `mutex` empty.
    const Outcome outcome = !mutex ? Outcome::Unusable : exists ? Outcome::Exists : Outcome::Free;
    if (keep)
        *keep = std::move(mutex);
    return outcome;
}

// Runs `body` in a child process (as `uid` when not -1) and returns its exit code.
int InChild(const std::function<int()>& body, uid_t uid = static_cast<uid_t>(-1)) {
    // The child starts with a copy of the parent's memory, so `body` may use what it captured by
    // reference. It leaves through _exit, which runs no exit handlers and keeps the child from
    // returning into the test runner.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group changes first, because after setuid has given up root the setgid call would be
        // refused. Exit code 100 equals no Outcome, whose values are 0 to 2.
        if (uid != static_cast<uid_t>(-1) && (::setgid(kNobody) != 0 || ::setuid(uid) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which also matches no Outcome.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PosixProcessTest : public ::testing::Test {
protected:
    // Must be declared before `process`, whose initializer reads its path; being destroyed in
    // reverse order, the folder object also outlives `process`.
    testsupport::TempDir dir;
    platform::PosixProcess process{dir.Path(), dir.Path()};
};

TEST_F(PosixProcessTest, SecondHolderOfAMutexSeesItExists) {
    std::unique_ptr<platform::NamedMutex> first, second;
    EXPECT_EQ(Create(process, kGlobal, &first), Outcome::Free);
    EXPECT_EQ(Create(process, kGlobal, &second), Outcome::Exists);
    // The name becomes free only after both handles are gone.
    second.reset();
    first.reset();
    EXPECT_EQ(Create(process, kGlobal), Outcome::Free);
    EXPECT_EQ(process.LockFilePath(kGlobal),
              dir.Path() + "/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock");
}

TEST_F(PosixProcessTest, HeldByAnotherProcess) {
    std::unique_ptr<platform::NamedMutex> held;
    ASSERT_EQ(Create(process, kGlobal, &held), Outcome::Free);
    EXPECT_EQ(InChild([&] { return static_cast<int>(Create(process, kGlobal)); }),
              static_cast<int>(Outcome::Exists));
    held.reset();
    EXPECT_EQ(InChild([&] { return static_cast<int>(Create(process, kGlobal)); }),
              static_cast<int>(Outcome::Free));
}

// Whatever is planted at the lock's path, the lock is never taken for free,
// nothing blocks, and nothing is made or changed through it.
TEST_F(PosixProcessTest, PlantedThingsAreNeverAFreeLock) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> plant;
    };
    // Lies beside the lock file and is where the planted links lead, so anything done through a
    // link shows up here.
    const std::string target = dir.File("target");
    const Case cases[] = {
        {"dangling link", [&](const std::string& p) { fs::create_symlink(target, p); }},
        {"link to a file",
         [&](const std::string& p) {
             testsupport::WriteFile(target, "keep");
             fs::create_symlink(target, p);
         }},
        {"hard link",
         [&](const std::string& p) {
             // A hard link is a regular file in its own right, so declining to follow symbolic
             // links does not catch it.
             testsupport::WriteFile(target, "keep");
             fs::create_hard_link(target, p);
         }},
        {"directory", [&](const std::string& p) { fs::create_directory(p); }},
        {"fifo", [&](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = process.LockFilePath(kGlobal);
        // Clears the previous case: remove_all also takes away a directory, and removes a link
        // without touching its target. The target goes too, so a link dangles unless `plant`
        // writes the target.
        fs::remove_all(path);
        fs::remove(target);
        c.plant(path);
        // For the fifo this is also a check against hanging, since opening one end can wait for
        // the other.
        EXPECT_EQ(Create(process, kGlobal), Outcome::Unusable);
        // A target written by `plant` must keep its text; otherwise there must still be none. The
        // symlink_status check also notices a link left there, which exists() alone would follow.
        if (fs::exists(target))
            EXPECT_EQ(testsupport::ReadFile(target), "keep");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
}

TEST_F(PosixProcessTest, FolderWhereOthersCouldSwapTheFileIsRefused) {
    ::chmod(dir.Path().c_str(), 0777);  // writable by all, not sticky
    // In such a folder any account could rename or delete the lock file and put another in its
    // place, and two holders would then lock different files under one name.
    EXPECT_EQ(Create(process, kGlobal), Outcome::Unusable);
    ::chmod(dir.Path().c_str(), 01777);
    // The sticky bit lets only the owner of a file or of the folder, or root, remove or rename it,
    // so the same folder is now accepted.
    EXPECT_EQ(Create(process, kGlobal), Outcome::Free);
}

TEST_F(PosixProcessTest, LockFileIsOpenToEveryAccountWhateverTheUmask) {
    // Under this umask a file created with 0644 would end as 0600, so the expected mode cannot
    // come from the creation call alone.
    const mode_t old = ::umask(077);
    std::unique_ptr<platform::NamedMutex> held;
    ASSERT_EQ(Create(process, kGlobal, &held), Outcome::Free);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(process.LockFilePath(kGlobal).c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Another account shares the machine-wide lock: it sees a held lock as held
// and a free one as free, whichever account made the file.
TEST_F(PosixProcessTest, AnotherAccountSharesTheGlobalLock) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another account";
    ::chmod(dir.Path().c_str(), 01777);
    auto asNobody = [&] {
        return InChild([&] { return static_cast<int>(Create(process, kGlobal)); }, kNobody);
    };

    std::unique_ptr<platform::NamedMutex> held;
    ASSERT_EQ(Create(process, kGlobal, &held), Outcome::Free);
    // The file belongs to the parent's account here; the child must still be able to tell that it
    // is locked.
    EXPECT_EQ(asNobody(), static_cast<int>(Outcome::Exists));
    held.reset();
    EXPECT_EQ(asNobody(), static_cast<int>(Outcome::Free));

    // The file made by the other account serves this one as well.
    fs::remove(process.LockFilePath(kGlobal));
    // With the file removed, the child has to create it itself; its lock ends with it, but the
    // file stays and shows its owner below.
    EXPECT_EQ(asNobody(), static_cast<int>(Outcome::Free));
    struct stat st {};
    ASSERT_EQ(::stat(process.LockFilePath(kGlobal).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(Create(process, kGlobal), Outcome::Free);
}

TEST_F(PosixProcessTest, FileAnotherAccountCannotOpenIsNeverFree) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another account";
    ::chmod(dir.Path().c_str(), 01777);
    // Mode 0600 shuts the child out. It cannot learn whether the lock is held, so Free would be a
    // guess that might let two holders in.
    testsupport::WriteFile(process.LockFilePath(kGlobal), "");
    ::chmod(process.LockFilePath(kGlobal).c_str(), 0600);
    EXPECT_EQ(InChild([&] { return static_cast<int>(Create(process, kGlobal)); }, kNobody),
              static_cast<int>(Outcome::Unusable));
}

// Names without "Global\" belong to the session: its runtime folder.
TEST(PosixProcessSessionTest, SessionMutexLivesInTheRuntimeFolder) {
    testsupport::TempDir global, runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // With one argument given, the session folder comes from XDG_RUNTIME_DIR, while the argument
    // serves "Global\" names.
    platform::PosixProcess process(global.Path());
    EXPECT_EQ(process.LockFilePath("KoraMagnifyMutex"),
              runtime.Path() + "/korvantel-KoraMagnifyMutex.lock");
    EXPECT_EQ(Create(process, "KoraMagnifyMutex"), Outcome::Free);
    EXPECT_TRUE(fs::is_empty(global.Path()));

    // A runtime folder others can reach is not the session's own.
    ::chmod(runtime.Path().c_str(), 0777);
    // rfind with position 0 returns 0 exactly when the path begins with the folder. The object is
    // the one used above, so the folder's mode is looked at again on this call.
    EXPECT_NE(process.LockFilePath("KoraMagnifyMutex").rfind(runtime.Path(), 0), 0u);
    ::unsetenv("XDG_RUNTIME_DIR");
}

// One lock folder for every account and environment: TMPDIR never moves it,
// and the test setting moves it only in emulation.
TEST(PosixProcessEnvironmentTest, MachineLockFolderIsTheSameWhateverTheEnvironment) {
    const std::string machine =
        "/run/lock/korvantel/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock";
    ::unsetenv("KORVANTEL_EMULATE");
    ::setenv("TMPDIR", "/elsewhere", 1);
    ::setenv("KORVANTEL_LOCK_DIR", "/tests/own", 1);
    // KORVANTEL_LOCK_DIR is set but has no effect while KORVANTEL_EMULATE is unset.
    EXPECT_EQ(platform::PosixProcess().LockFilePath(kGlobal), machine);
    ::setenv("KORVANTEL_EMULATE", "pad.state", 1);
    EXPECT_EQ(platform::PosixProcess().LockFilePath(kGlobal),
              "/tests/own/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock");
    ::unsetenv("KORVANTEL_LOCK_DIR");
    // Emulation without a lock folder of its own falls back to the machine's.
    EXPECT_EQ(platform::PosixProcess().LockFilePath(kGlobal), machine);
    ::unsetenv("KORVANTEL_EMULATE");
    ::unsetenv("TMPDIR");
}

// A lock folder that is missing is never replaced by another one.
TEST(PosixProcessEnvironmentTest, MissingLockFolderIsUnusable) {
    testsupport::TempDir dir;
    platform::PosixProcess process(dir.File("missing"), dir.Path());
    // The second folder exists, yet the global lock does not move there.
    EXPECT_EQ(Create(process, kGlobal), Outcome::Unusable);
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}

TEST(PosixProcessEnvironmentTest, CommonAppDataHonoursTheOverride) {
    platform::PosixProcess process("/tmp");
    ::setenv("KORVANTEL_COMMON_APPDATA", "/somewhere/else", 1);
    // The variable was set after construction, so it is read when the folder is asked for.
    EXPECT_EQ(process.CommonAppDataFolder(), "/somewhere/else");
    EXPECT_GT(process.ParentProcessId(), 0u);
    ::unsetenv("KORVANTEL_COMMON_APPDATA");
}

}  // namespace
