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
const std::string kLock = "/run/lock/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock";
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

    // Runs `prepare` and then the program with `arguments` in a private lock folder.
    Outcome Run(const std::string& prepare, const std::string& arguments,
                const std::string& as = "") {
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
                        out + "' </dev/null\n" +
                        "status=$?\nkill $(jobs -p) 2>/dev/null\nexit $status\n");
        const int raw = std::system(("unshare -m sh '" + script + "' >/dev/null").c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err), ReadFile(out)};
    }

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
        {"link", "ln -s '" + target + "' '" + kLock + "'"},
        {"directory", "mkdir '" + kLock + "'"},
        {"fifo", "mkfifo '" + kLock + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Run(c.plant, "/Q");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, kRefusal);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_FALSE(fs::exists(temp.File("appdata/Korvantel")));
    }
}

// Another account's copy sees the lock that root's copy holds, and ends
// without a word like any second copy.
TEST_F(RunLockE2ETest, AnotherAccountSeesTheRunningCopy) {
    const std::string hold =
        "flock '" + kLock + "' sleep 30 </dev/null >/dev/null 2>&1 & sleep 0.5";
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const Outcome second = Run(hold, "/Q", asNobody);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "");
    EXPECT_FALSE(fs::exists(temp.File("appdata/Korvantel")));
    // Without the holder it runs.
    const Outcome alone = Run("", "/Q", asNobody);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("Current FW ID:  1000"), std::string::npos) << alone.out;
}

}  // namespace
