// System control on Linux: the privilege test, the power-off request and the
// start of the tray application. Every power-off goes to a fake bus or a file.
#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/posix/system/LinuxSystem.h"
#include "platform/posix/system/LinuxSystemControl.h"
#include "platform/posix/system/ProgramStart.h"
#include "platform/posix/system/ShutdownPrivilege.h"
#include "reflash/app/SystemControl.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"
#include "tests/system/FakeLogindBus.h"
#include "tests/system/ShutdownCases.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Outer quotes and a drive prefix go, backslashes become slashes, doubled separators collapse, and
// .exe is dropped in upper or lower case, but only at the very end. So /tmp/\dir\x.exe gives
// /tmp/dir/x, while tool.exe.bak stays whole.
TEST(NativeProgramPathTest, TranslatesWindowsPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"/opt\\Korvantel\\KorTP\\KorTPEnh.exe\"", "/opt/Korvantel/KorTP/KorTPEnh"},
        {"C:\\Tools\\App.EXE", "/Tools/App"},
        {"/usr/bin/tool", "/usr/bin/tool"},
        {"/usr/lib/tool.exe.bak", "/usr/lib/tool.exe.bak"},
        {"\"/tmp/\\dir\\x.exe\"", "/tmp/dir/x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(platform::NativeProgramPath(in), out) << in;
}

TEST(SplitParametersTest, SplitsAtBlanksOutsideQuotes) {
    using V = std::vector<std::string>;
    // An empty text gives no argument, but an empty pair of quotes gives one empty argument; a run
    // of blanks and tabs counts as one separator.
    const std::pair<const char*, V> cases[] = {
        {"-lrs", {"-lrs"}},          {"", {}},       {"  a \t b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}}, {"\"\"", {""}},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(platform::SplitParameters(in), out) << in;
}

class ShutdownTest : public ::testing::Test {
protected:
    std::shared_ptr<testsupport::FakeLogindBus> m_bus =
        std::make_shared<testsupport::FakeLogindBus>();
    testsupport::DefaultPlatformScope m_platform;
};

TEST_F(ShutdownTest, ForceShutdownAsksLogindOnlyWithThePrivilege) {
    for (const auto& c : testsupport::kShutdownCases) {
        m_bus->powerOffs = 0;
        m_bus->powerOffAccepted = c.accepted;
        // The privilege answer is passed in, so the outcome does not depend on the user who runs
        // the tests.
        platform::LinuxSystemControl system(m_bus, [&] { return c.privileged; });
        m_platform->system = &system;
        EXPECT_EQ(ForceShutdown(), c.result);
        EXPECT_EQ(m_bus->powerOffs, c.requests);
    }
}

TEST_F(ShutdownTest, UnreachableLogindRefuses) {
    m_bus->reachable = false;
    // The privilege is granted here, so the refusal can only come from the bus.
    platform::LinuxSystemControl system(m_bus, [] { return true; });
    m_platform->system = &system;
    EXPECT_EQ(ForceShutdown(), FALSE);
}

TEST_F(ShutdownTest, RecordFileTakesThePowerOffInsteadOfLogind) {
    TempDir dir;
    platform::LinuxSystemControl system(
        m_bus, [] { return true; }, dir.File("poweroff"));
    m_platform->system = &system;
    EXPECT_EQ(ForceShutdown(), TRUE);
    EXPECT_EQ(ReadFile(dir.File("poweroff")), "PowerOff\n");
    // Zero requests on the bus shows that the file replaces the call rather than merely logging
    // it.
    EXPECT_EQ(m_bus->powerOffs, 0);
}

TEST_F(ShutdownTest, FactoryHonoursTheRecordFile) {
    TempDir dir;
    const std::string record = dir.File("poweroff");
    ::setenv("KORVANTEL_POWEROFF_RECORD", record.c_str(), 1);
    // Made after the variable is set, so the record is in force whether it is read here or at the
    // power-off.
    auto system = platform::CreateLinuxSystemControl();
    // Only with the record in place may the request be made at all.
    ASSERT_STREQ(std::getenv("KORVANTEL_POWEROFF_RECORD"), record.c_str());
    EXPECT_TRUE(system->PowerOff());
    EXPECT_EQ(ReadFile(record), "PowerOff\n");
}

// Runs in a child that gives up root and keeps (or not) CAP_SYS_BOOT.
[[noreturn]] void ExitWithPrivilegeAsNobody(bool keepSysBoot) {
    // Leaving user 0 normally empties the permitted capability set; this keeps it, so CAP_SYS_BOOT
    // can still be raised below.
    prctl(PR_SET_KEEPCAPS, 1);
    // Groups go first: once the user is changed, the process may no longer change its group.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        _exit(3);
    // Starts with every flag clear, so without keepSysBoot the process ends up with no
    // capabilities.
    cap_t caps = cap_init();
    const cap_value_t boot[] = {CAP_SYS_BOOT};
    if (keepSysBoot) {
        // Effective may not exceed permitted, so both sets need the flag.
        cap_set_flag(caps, CAP_PERMITTED, 1, boot, CAP_SET);
        cap_set_flag(caps, CAP_EFFECTIVE, 1, boot, CAP_SET);
    }
    if (cap_set_proc(caps) != 0)
        _exit(4);
    cap_free(caps);
    // 0 and 1 carry the answer; 3 and 4 above mark a failed setup, so it cannot pass for either
    // result.
    _exit(platform::ProcessMayShutDown() ? 0 : 1);
}

TEST(ShutdownPrivilegeTest, RootOrSysBootCapability) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop privileges in a child";
    EXPECT_TRUE(platform::ProcessMayShutDown());
    // This style runs the test binary afresh for each death check instead of going on in a bare
    // fork, which is unreliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithPrivilegeAsNobody(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ExitWithPrivilegeAsNobody(false), ::testing::ExitedWithCode(1), "");
}

// A stand-in tray application that writes its arguments beside itself.
class TrayAppTest : public ::testing::Test {
protected:
    void InstallProgram(const std::string& folder, mode_t mode = 0755) {
        std::filesystem::create_directories(folder);
        // Installed without .exe, because the translated path ends that way.
        m_program = folder + "/KorTPEnh";
        m_output = folder + "/arguments";
        // The script writes to a side file and renames it, so AwaitArguments never sees a
        // half-written m_output.
        WriteFile(m_program,
                  "#!/bin/sh\necho \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + m_output + "\"\n");
        ::chmod(m_program.c_str(), mode);
    }
    // The program runs on its own; give it a moment to write.
    std::string AwaitArguments() {
        for (int i = 0; i < 500 && !std::filesystem::exists(m_output); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadFile(m_output);
    }

    TempDir m_dir;
    std::string m_program;
    std::string m_output;
    platform::LinuxSystemControl m_system{nullptr, nullptr};
};

TEST_F(TrayAppTest, ShellOpenStartsTheTranslatedPathWithoutAShell) {
    InstallProgram(m_dir.Path());
    EXPECT_TRUE(m_system.ShellOpen("\"" + m_dir.Path() + "\\KorTPEnh.exe\"", "-lrs"));
    EXPECT_EQ(AwaitArguments(), "-lrs\n");
}

TEST_F(TrayAppTest, MissingOrNotExecutableProgramIsNotStarted) {
    EXPECT_FALSE(m_system.ShellOpen(m_dir.Path() + "\\KorTPEnh.exe", "-lrs"));
    // Now the file exists but lacks the execute bits, which stops even root from running it.
    InstallProgram(m_dir.Path(), 0644);
    EXPECT_FALSE(m_system.ShellOpen(m_dir.Path() + "\\KorTPEnh.exe", "-lrs"));
}

TEST_F(TrayAppTest, StartKorTPEnhRunsTheTrayApplicationUnderProgramFiles) {
    // The folders below the root must match those that StartKorTPEnh adds to ProgramFiles.
    InstallProgram(m_dir.Path() + "/Korvantel/KorTP");
    ::setenv("ProgramFiles", m_dir.Path().c_str(), 1);
    testsupport::DefaultPlatformScope scope;
    scope->system = &m_system;
    StartKorTPEnh(2);
    ::unsetenv("ProgramFiles");
    EXPECT_EQ(AwaitArguments(), "-lrs\n");
}

}  // namespace
