// The built program and its single-instance lock, each run in a mount
// namespace of its own whose lock folder is a fresh tmpfs, so that nothing is
// planted in, or held on, the machine's real lock folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

const std::string kBin = KORVANTEL_BIN_DIR;
const std::string kLockFolder = "/run/lock/korvantel";
const std::string kLock =
    kLockFolder + "/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock";
// The folder as the package's boot-time entry makes it.
const std::string kMakeFolder = "mkdir -m 1777 " + kLockFolder;
const std::string kOtherCopy =
    "KorvantelReflash: another copy of the program is running; this one does not start.\n";
const std::string kRefusal =
    "Korvantel Reflash Error\nKorvantel Reflash cannot tell whether another copy is running, "
    "because its run lock cannot be used.\nThe program does not start.\n";

struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
};

class RunLockE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 ||
            std::system("unshare -m sh -c 'mount -t tmpfs none /run/lock' 2>/dev/null") != 0)
            GTEST_SKIP() << "needs root and a private mount namespace";
        // The other account must reach the program and the sandbox.
        fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::others_exec | fs::perms::group_read |
                                         fs::perms::others_read);
        fs::create_directory(temp.File("appdata"));
        // The build folder may be closed to other accounts (a checkout in a
        // private temporary folder): the other account runs a copy from here.
        fs::copy_file(kBin + "/KorvantelReflash", temp.File("KorvantelReflash"));
        Sh("'" + kBin + "/korvantel-sim' create '" + temp.File("touchpad.state") +
           "' --force >/dev/null");
    }

    static void Sh(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

    // Runs `prepare`, the program with `arguments`, then `after` (its output
    // in the file "after") in a private lock folder.
    Outcome Run(const std::string& prepare, const std::string& arguments,
                const std::string& as = "", const std::string& after = "") {
        const std::string script = temp.File("run.sh");
        const std::string err = temp.File("run.err");
        const std::string out = temp.File("run.out");
        testsupport::WriteFile(
            script, "mount -t tmpfs -o mode=1777 none /run/lock || exit 99\n" + prepare + "\n" +
                        as + " env -u DISPLAY -u WAYLAND_DISPLAY LANGUAGE=en_US LC_ALL=C LANG=C" +
                        " KORVANTEL_UI=console KORVANTEL_EMULATE='" + temp.File("touchpad.state") +
                        "' KORVANTEL_COMMON_APPDATA='" + temp.File("appdata") +
                        "' KORVANTEL_HKLM=/nonexistent KORVANTEL_HKCU=/nonexistent" +
                        " KORVANTEL_POWEROFF_RECORD='" + temp.File("poweroff") + "' '" +
                        temp.Path() + "/KorvantelReflash' " + arguments + " 2>'" + err + "' >'" +
                        out + "' </dev/null\n" + "status=$?\n" + after + " >'" +
                        temp.File("after") + "' 2>&1\n" +
                        "kill $(jobs -p) 2>/dev/null\nexit $status\n");
        const int raw = std::system(("unshare -m sh '" + script + "' >/dev/null").c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err), ReadFile(out)};
    }

    // The script's shell holds the machine's run lock, as a running copy
    // does, until the run ends.
    static std::string Hold() { return "exec 9>'" + kLock + "' && flock -n 9"; }

    testsupport::TempDir temp;
};

// Whatever sits at the lock's path, a second reflash never takes it for a
// free lock, and nothing is made or written through it.
TEST_F(RunLockE2ETest, PlantedThingsAtTheLocksPathRefuseTheStart) {
    const std::string target = temp.File("planted-target");
    struct Case {
        const char* what;
        std::string plant;
    };
    const Case cases[] = {
        {"link", kMakeFolder + " && ln -s '" + target + "' '" + kLock + "'"},
        {"directory", kMakeFolder + " && mkdir '" + kLock + "'"},
        {"fifo", kMakeFolder + " && mkfifo '" + kLock + "'"},
        // The folder itself: a link, a plain file, writable by all without
        // the sticky bit, or another account's.
        {"folder is a link", "mkdir /run/lock/x && ln -s x " + kLockFolder},
        {"folder is a file", "touch " + kLockFolder},
        {"folder not sticky", "mkdir -m 0777 " + kLockFolder},
        {"folder of another account", kMakeFolder + " && chown 65534 " + kLockFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.plant, "/Q");
        EXPECT_EQ(run.status, 23);
        EXPECT_EQ(run.err, kRefusal);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_FALSE(fs::exists(temp.File("appdata/Korvantel")));
    }
}

// Another account's copy sees the lock that root's copy holds, and ends
// without a word like any second copy.
TEST_F(RunLockE2ETest, AnotherAccountSeesTheRunningCopy) {
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const Outcome second = Run(kMakeFolder + " && " + Hold(), "/Q", asNobody);
    EXPECT_EQ(second.status, 22);
    EXPECT_EQ(second.err, kOtherCopy);
    EXPECT_FALSE(fs::exists(temp.File("appdata/Korvantel")));
    // Without the holder it runs.
    const Outcome alone = Run(kMakeFolder, "/Q", asNobody);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("Current FW ID:  1000"), std::string::npos) << alone.out;
}

// Neither TMPDIR nor the account moves the lock: a copy with another
// temporary folder, or as another account, meets the one that runs.
TEST_F(RunLockE2ETest, TemporaryFolderAndAccountShareOneLock) {
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    struct Case {
        const char* what;
        std::string as;
    };
    const Case cases[] = {{"another TMPDIR", "TMPDIR='" + temp.Path() + "'"},
                          {"another account and TMPDIR", asNobody + " env TMPDIR=/tmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome second = Run(kMakeFolder + " && " + Hold(), "/Q", c.as);
        EXPECT_EQ(second.status, 22);
        EXPECT_EQ(second.err, kOtherCopy);
    }
}

// Where the lock's folder is missing, root makes it as the package would;
// another account cannot, and refuses to start rather than lock elsewhere.
TEST_F(RunLockE2ETest, MissingFolderIsMadeByRootAndRefusedToOthers) {
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const Outcome user = Run("", "/Q", asNobody, "ls /run/lock");
    EXPECT_EQ(user.status, 23);
    EXPECT_EQ(user.err, kRefusal);
    EXPECT_EQ(ReadFile(temp.File("after")), "");
    // Root makes it, the same folder where only root may write the lock folder.
    for (const char* mode : {"1777", "0755"}) {
        SCOPED_TRACE(mode);
        const Outcome root = Run(std::string("chmod ") + mode + " /run/lock", "/Q", "",
                                 "stat -c '%a %U' " + kLockFolder);
        EXPECT_EQ(root.status, 0) << root.err;
        EXPECT_EQ(ReadFile(temp.File("after")), "1777 root\n");
    }
}

}  // namespace
