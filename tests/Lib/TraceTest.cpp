/*
 * Compares the text that trace scopes and macros write to a file, character by character, with
 * what is expected. A test opens the stream on its own temporary file, runs scopes and messages,
 * and reads the file back; a virtual clock makes the stamps predictable. The stream and the
 * nesting depth are shared by the whole process, so a test has to end its scopes and close the
 * stream. Other tests cover full disks, failed opens and the start-up of the sink, which takes the
 * file name from the registry.
 */
#include "Lib/Trace.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/TextConvert.h"
#include "platform/fake/MemoryRegistry.h"
#include "platform/fake/VirtualClock.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;

// Each test writes its own trace file in virtual time.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform->clock = &m_clock;
        m_path = m_dir.File("trace.log");
    }
    // The stream is static and would otherwise stay open on a file in this test's temporary
    // directory.
    void TearDown() override { TraceOutput::Reopen(nullptr, 0, 0); }

    void Open(BOOL entryNewline, BOOL stampLines) {
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_path).c_str(), entryNewline, stampLines);
    }
    // Reads the file while the trace still has it open, so the tests rely on a write reaching the
    // file at once.
    std::string Contents() const { return ReadFile(m_path); }

    testsupport::TempDir m_dir;
    testsupport::DefaultPlatformScope m_platform;
    platform::VirtualClock m_clock;
    std::string m_path;
};

void OuterWithInner(ULONG innerLevel, const char* innerName, const char* message) {
    TRACE_SCOPE(outer, TRACE_ENTRY, "Outer::Call");
    // Built without the macro so that level and name can vary. It is the second open scope, so its
    // message is indented by two blanks.
    TraceScope inner(ulTraceMask, __LINE__, __FILE__, innerLevel, innerName);
    if (message)
        TRACE_MSG(inner, TRACE_LOG, "%s", message);
}

TEST_F(TraceTest, NothingIsWrittenWhenNoStreamIsOpen) {
    TraceOutput::Reopen(nullptr, 1, 1);
    EXPECT_FALSE(TraceOutput::IsOpen());
    OuterWithInner(TRACE_LOG, "CReflashDevice::Reflash", "Reflash successful\n");
    TRACE_LINE(TRACE_LOG, "unscoped\n");
    EXPECT_EQ(TraceScope::Depth(), 0u);
}

struct ShapeCase {
    const char* label;
    BOOL entryNewline;
    BOOL stampLines;
    ULONG innerLevel;
    std::string expected;
};

class TraceShapeTest : public TraceTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(TraceShapeTest, ScopedLinesCarryDepthNameAndStamp) {
    const ShapeCase& c = GetParam();
    m_clock.AdvanceMilliseconds(0x1234);
    Open(c.entryNewline, c.stampLines);
    OuterWithInner(c.innerLevel, "CReflashDevice::ProgramFirmware", "Reflash successful\n");
    EXPECT_EQ(Contents(), c.expected) << c.label;
}

// The entry line is indented by the scopes already open, here one blank, and the message by two,
// since the inner scope then counts too. A stamp is eight hex digits, a colon and a blank, and the
// indentation follows it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TraceShapeTest,
    ::testing::Values(
        // A level-8 scope writes no entry line but still indents what is inside it.
        ShapeCase{"hidden entry", 0, 0, TRACE_ENTRY,
                  "  CReflashDevice::ProgramFirmware: Reflash successful\n"},
        // A level-2 entry without the newline flag runs into the next write.
        ShapeCase{"entry without newline", 0, 0, TRACE_LOG,
                  " CReflashDevice::ProgramFirmware:   CReflashDevice::ProgramFirmware: Reflash "
                  "successful\n"},
        ShapeCase{"entry with newline", 1, 0, TRACE_LOG,
                  " CReflashDevice::ProgramFirmware: \n  CReflashDevice::ProgramFirmware: Reflash "
                  "successful\n"},
        ShapeCase{"stamped", 1, 1, TRACE_LOG,
                  "00001234:  CReflashDevice::ProgramFirmware: \n"
                  "00001234:   CReflashDevice::ProgramFirmware: Reflash successful\n"}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (auto& ch : name)
            ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(TraceTest, StampIsWrittenBeforeEveryWriteNotEveryLine) {
    Open(1, 1);
    m_clock.AdvanceMilliseconds(0xABCDEF);
    TRACE_LINE(TRACE_LOG, "Reset in bootloader mode");
    // One millisecond later the stamp goes from 00ABCDEF to 00ABCDF0. It lands in the middle of
    // the line because the first text had no newline.
    m_clock.AdvanceMilliseconds(1);
    TRACE_LINE(TRACE_LOG, " - config CRC failed\n");
    EXPECT_EQ(Contents(), "00ABCDEF: Reset in bootloader mode00ABCDF0:  - config CRC failed\n");
}

TEST_F(TraceTest, StampUsesLowThirtyTwoBitsInUpperCase) {
    Open(0, 1);
    // Bit 32 is set on top of 0xFF and must fall away, as the stamp has room for eight digits
    // only.
    m_clock.AdvanceMilliseconds(0x1'0000'00FFLL);
    TRACE_LINE(TRACE_LOG, "x");
    EXPECT_EQ(Contents(), "000000FF: x");
}

TEST_F(TraceTest, LevelsFollowTheMaskWord) {
    Open(0, 0);
    // Level 0 is written too, although a plain bitwise AND with the mask would give 0 for it.
    for (ULONG level : {0u, 1u, 2u, 4u, 8u})
        TRACE_LINE(level, "%u;", level);
    EXPECT_EQ(Contents(), "0;1;2;");
}

TEST_F(TraceTest, PercentSignsInFormattedTextAreWrittenUnchanged) {
    Open(0, 0);
    // The argument contains format directives itself. Formatting the finished text a second time
    // would read arguments that were never passed.
    TRACE_LINE(TRACE_LOG, "File: %s\n", "C:\\100%d\\%s.img");
    {
        TRACE_SCOPE(scope, TRACE_ENTRY, "Scope");
        TRACE_MSG(scope, TRACE_LOG, "%s\n", "50%x");
    }
    EXPECT_EQ(Contents(), "File: C:\\100%d\\%s.img\n Scope: 50%x\n");
}

TEST_F(TraceTest, OverlongTextIsCutWithoutOverrun) {
    Open(0, 0);
    const std::string longText(5000, 'a');
    TRACE_LINE(TRACE_LOG, "%s", longText.c_str());
    EXPECT_EQ(Contents(), std::string(1023, 'a'));
}

TEST_F(TraceTest, ScopedLineIsCutAtTheLineBuffer) {
    Open(0, 0);
    std::vector<std::unique_ptr<TraceScope>> scopes;
    // These 1022 scopes and the one below make a depth of 1023. After 1023 blanks, 2047 - 1023 =
    // 1024 characters remain, so the name of 1500 is cut and the message never appears. The level
    // keeps the scopes from writing entry lines of their own.
    for (int i = 0; i < 1022; ++i) {
        scopes.push_back(
            std::make_unique<TraceScope>(ulTraceMask, __LINE__, __FILE__, TRACE_ENTRY, "S"));
    }
    // A scope keeps its name's pointer, so the name must outlive it.
    const std::string name(1500, 'n');
    TraceScope deep(ulTraceMask, __LINE__, __FILE__, TRACE_ENTRY, name.c_str());
    TRACE_MSG(deep, TRACE_LOG, "tail");
    // 1023 blanks of indentation, then the name cut at the 2047th character.
    const std::string text = Contents();
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.substr(0, 1024), std::string(1023, ' ') + "n");
}

TEST_F(TraceTest, DepthOf1024DropsScopedLinesAcrossThreads) {
    Open(0, 0);
    std::vector<std::unique_ptr<TraceScope>> scopes;
    auto open = [&scopes](int n) {
        for (int i = 0; i < n; ++i) {
            scopes.push_back(
                std::make_unique<TraceScope>(ulTraceMask, __LINE__, __FILE__, TRACE_ENTRY, "S"));
        }
    };
    open(1000);
    // 24 more scopes opened on another thread count in the same depth.
    std::vector<std::unique_ptr<TraceScope>> other;
    std::thread worker([&other] {
        for (int i = 0; i < 24; ++i) {
            other.push_back(
                std::make_unique<TraceScope>(ulTraceMask, __LINE__, __FILE__, TRACE_ENTRY, "T"));
        }
    });
    worker.join();
    ASSERT_EQ(TraceScope::Depth(), 1024u);
    {
        // The probe opens at depth 1024, so both its entry line and its message are dropped. The
        // unscoped line has no indentation and still gets through.
        TraceScope probe(ulTraceMask, __LINE__, __FILE__, TRACE_LOG, "Probe");
        TRACE_MSG(probe, TRACE_LOG, "dropped\n");
        TRACE_LINE(TRACE_LOG, "unscoped\n");
    }
    // Two fewer make 1022, and the next probe makes 1023, the deepest level that still writes.
    other.pop_back();
    other.pop_back();
    {
        TraceScope probe(ulTraceMask, __LINE__, __FILE__, TRACE_ENTRY, "Back");
        TRACE_MSG(probe, TRACE_LOG, "shown\n");
    }
    EXPECT_EQ(Contents(), "unscoped\n" + std::string(1023, ' ') + "Back: shown\n");
    other.clear();
    scopes.clear();
    EXPECT_EQ(TraceScope::Depth(), 0u);
}

TEST_F(TraceTest, ReopenTruncatesAndAFailedReopenStopsTracing) {
    testsupport::WriteFile(m_path, "old contents\n");
    Open(0, 0);
    TRACE_LINE(TRACE_LOG, "new\n");
    EXPECT_EQ(Contents(), "new\n");
    // The directory does not exist. The failed open has already given up the old file, so later
    // lines are lost rather than added to it.
    TraceOutput::Reopen(kortext::Utf8ToUtf16(m_dir.File("missing/dir/x.log")).c_str(), 1, 1);
    EXPECT_FALSE(TraceOutput::IsOpen());
    TRACE_LINE(TRACE_LOG, "lost\n");
    EXPECT_EQ(Contents(), "new\n");
}

// The size limit is a POSIX process limit; Windows has none to set.
#ifndef _WIN32
// A file that takes no more bytes, as on a full disk: the size limit makes
// every write beyond it fail, in this process only.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Going over the limit raises SIGXFSZ, which ends the process by default; with the signal
        // ignored, the write fails with EFBIG instead.
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard one stays, since an unprivileged process could
        // not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, so that no write can meet the earlier signal action while the
    // limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = nullptr;
};

TEST_F(TraceTest, FailedWritesAreKeptInMindUntilTheNextOpen) {
    Open(0, 1);
    TRACE_LINE(TRACE_LOG, "fits\n");
    EXPECT_EQ(TraceOutput::WriteError(), 0);
    {
        // The limit equals the present size, so the next byte fails. The block ends before the
        // checks because the limit applies to every file the process writes, including redirected
        // test output.
        FileSizeLimit full(Contents().size());
        TRACE_LINE(TRACE_LOG, "lost\n");
        TRACE_LINE(TRACE_LOG, "lost as well\n");
    }
    EXPECT_EQ(TraceOutput::WriteError(), EFBIG);
    EXPECT_EQ(Contents().find("lost"), std::string::npos);
    Open(0, 0);
    EXPECT_EQ(TraceOutput::WriteError(), 0);
}
#endif

TEST_F(TraceTest, AppendingWritesOnAtTheEndAndAFailedOpenSaysWhy) {
    testsupport::WriteFile(m_path, "earlier run\n");
    TraceOutput::ReopenForAppending(kortext::Utf8ToUtf16(m_path).c_str(), 0, 0);
    TRACE_LINE(TRACE_LOG, "this run\n");
    EXPECT_EQ(Contents(), "earlier run\nthis run\n");

    std::filesystem::create_directory(m_dir.File("folder"));
    TraceOutput::Reopen(kortext::Utf8ToUtf16(m_dir.File("folder")).c_str(), 0, 0);
    EXPECT_FALSE(TraceOutput::IsOpen());
    EXPECT_EQ(TraceOutput::OpenError(), EISDIR);
}

TEST_F(TraceTest, WindowsStylePathIsMadeNative) {
    // On POSIX a backslash is an ordinary character; unconverted, this path would create a file
    // beside the directory with a backslash in its name.
    const std::string windowsStyle = m_dir.Path() + "\\sub.log";
    TraceOutput::Reopen(kortext::Utf8ToUtf16(windowsStyle).c_str(), 0, 0);
    TRACE_LINE(TRACE_LOG, "x");
    EXPECT_EQ(ReadFile(m_dir.File("sub.log")), "x");
}

TEST(TraceMillisecondsTest, CountsMillisecondsOfTheCounter) {
    testsupport::DefaultPlatformScope platformScope;
    platform::VirtualClock clock;
    platformScope->clock = &clock;
    // 2500.7 milliseconds are cut to 2500, not rounded to 2501.
    clock.AdvanceMicroseconds(2'500'700);
    EXPECT_EQ(TraceMilliseconds(), 2500);
}

}  // namespace

namespace {

// The sink's start-up: EmitFile under HKLM "Software\Korvantel" names the file.
class EmitFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform->registry = &m_registry;
        ::setenv("TMPDIR", m_dir.Path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }
    void SetEmitFile(platform::RegistryValue value) {
        m_registry.SetValue(platform::RegistryRoot::LocalMachine, u"Software\\Korvantel",
                            u"EmitFile", std::move(value));
    }

    testsupport::TempDir m_dir;
    testsupport::DefaultPlatformScope m_platform;
    platform::MemoryRegistry m_registry;
};

TEST_F(EmitFileTest, ExpandableValueIsExpandedAndTheFileEmptied) {
    testsupport::WriteFile(m_dir.File("trace.log"), "stale");
    SetEmitFile(platform::MakeStringValue(u"%TMPDIR%\\trace.log", platform::kRegExpandSz));
    { TraceOutput sink; }
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("trace.log")));
    EXPECT_EQ(ReadFile(m_dir.File("trace.log")), "");
}

TEST_F(EmitFileTest, WrongTypeOrOverlongValueMeansNoFile) {
    SetEmitFile(platform::MakeDwordValue(1));
    { TraceOutput sink; }
    // This replaces the DWORD of the first start-up. The directory is checked once at the end, so
    // neither start-up may create a file.
    SetEmitFile(platform::MakeStringValue(kortext::Utf8ToUtf16(m_dir.File(std::string(300, 'x')))));
    { TraceOutput sink; }
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

}  // namespace
