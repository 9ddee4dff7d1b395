/*
 * Feeds token lists to ParseCommandline and checks what they leave behind in the settings, the
 * transports, the catalogue, the exit code and the message boxes. Parsed values stay on the
 * application object, so table-driven tests build a fresh instance per row and hand it the same
 * transports, engine and dialogs as the fixture's app. Message boxes go to a scripted user
 * interface that records them; a test that counts boxes per row puts its own recorder into
 * platformScope->ui before parsing. A FALSE result means that the run ends here, which covers
 * errors as well as answered requests, so the exit code and the box text tell the two apart.
 */
#include "tests/app/AppFixture.h"

namespace apptest {
namespace {

using Tokens = std::vector<std::string>;

class CommandLineTest : public AppFixture {
protected:
    BOOL Parse(const Tokens& tokens) { return app.ParseCommandline(tokens); }
};

// Quotes are ordinary characters to the splitter: "a b.img" in quotes falls apart into two tokens
// that each keep one quote mark. Runs of spaces, also at the ends, give no empty tokens, and a tab
// stays inside its token.
TEST(SplitCommandLine, SplitsAtSpacesOnlyWithoutQuoting) {
    EXPECT_EQ(CKorvantelReflashApp::SplitCommandLine("  /I   HID \"a b.img\" "),
              (Tokens{"/I", "HID", "\"a", "b.img\""}));
    EXPECT_TRUE(CKorvantelReflashApp::SplitCommandLine("   ").empty());
    EXPECT_EQ(CKorvantelReflashApp::SplitCommandLine("a\tb"), (Tokens{"a\tb"}));
}

TEST_F(CommandLineTest, FlagSwitchesInEveryFormAndCase) {
    struct Case {
        const char* token;
        // A pointer to member lets one loop check a different field of the application per row.
        BOOL CKorvantelReflashApp::*flag;
        BOOL expected;
    };
    // The last row expects FALSE because -N clears a flag that is on by default; the other
    // switches turn theirs on.
    const Case cases[] = {
        {"/A", &CKorvantelReflashApp::advancedMode, TRUE},
        {"-a", &CKorvantelReflashApp::advancedMode, TRUE},
        {"/f", &CKorvantelReflashApp::forceShutdown, TRUE},
        {"-S", &CKorvantelReflashApp::silent, TRUE},
        {"/q", &CKorvantelReflashApp::queryOnly, TRUE},
        {"-N", &CKorvantelReflashApp::eraseFirst, FALSE},
    };
    for (const Case& c : cases) {
        // A new instance per row, so that a flag set by an earlier token cannot satisfy a later
        // check.
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        EXPECT_TRUE(fresh.ParseCommandline({c.token})) << c.token;
        EXPECT_EQ(fresh.*(c.flag), c.expected) << c.token;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CommandLineTest, HelpShowsUsageWithoutErrorLine) {
    for (const char* token : {"/?", "-h", "/H"}) {
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        EXPECT_FALSE(fresh.ParseCommandline({token}));
    }
    // The three instances share the fixture's recorder, hence three boxes in all.
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "Korvantel Reflash Usage");
    // rfind with position 0 can match only at the start, so this is a prefix test: nothing may
    // stand before the usage text.
    EXPECT_EQ(boxes[0].text.rfind("Usage: KorvatnelReflash [options] [image file]\n", 0), 0u);
    EXPECT_EQ(boxes[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
}

TEST_F(CommandLineTest, ArgumentErrorsShowTheErrorAboveTheUsage) {
    struct Case {
        Tokens tokens;
        const char* error;
    };
    // Interface names after /I are case-sensitive, so "hid" is refused, while /B also takes "smb".
    // /B shares the wording of /I for a missing or unknown interface. SMB=0 and SMB=zz both give
    // no usable address. A /P or /t at the end has no value to read, and the switch itself is then
    // quoted, in the case it was typed.
    const Case cases[] = {
        {{"/X"}, "ERROR: Invalid argument: /X"},
        {{"/I", "hid"}, "/I unsupported interface: hid."},
        {{"/I"}, "/I requires interface argument."},
        {{"/S", "/B"}, "/I requires interface argument."},
        {{"/B", "USB"}, "/I unsupported interface: USB."},
        {{"/B", "SMB=0"}, "/I unsupported interface: SMB=0."},
        {{"/B", "SMB=zz"}, "/I unsupported interface: SMB=zz."},
        {{"/P"}, "ERROR: Invalid argument: /P"},
        {{"/Q", "/t"}, "ERROR: Invalid argument: /t"},
    };
    for (const Case& c : cases) {
        // A recorder per row keeps the count below at exactly one box for this row's tokens.
        platform::ScriptedUserInterface boxes;
        platformScope->ui = &boxes;
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        EXPECT_FALSE(fresh.ParseCommandline(c.tokens)) << c.error;
        // /L makes the parse return FALSE too but leaves exit code 0, so the 1 is what marks an
        // argument error.
        EXPECT_EQ(fresh.ExitCode(), 1) << c.error;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.error;
        EXPECT_EQ(boxes.Boxes()[0].text.rfind(std::string(c.error) + "\n\nUsage: ", 0), 0u)
            << boxes.Boxes()[0].text;
    }
}

TEST_F(CommandLineTest, InterfaceSwitchMakesTheTransportAndALaterOneReplacesIt) {
    EXPECT_TRUE(Parse({"/I", "HID", "-i", "SMB"}));
    // The HID device was released when SMB replaced it.
    ASSERT_EQ(transports.madeAs.size(), 2u);
    // The checks use the recorded arguments in madeAs; made[0] is left alone because that device
    // has been released.
    EXPECT_EQ(transports.madeAs[0].kind, "HID");
    EXPECT_EQ(transports.madeAs[1].kind, "SMB");
    EXPECT_TRUE(transports.madeAs[1].askRestart);
    // /I SMB carries no bus address, so the factory gets 0. An address comes with /B.
    EXPECT_EQ(transports.madeAs[1].busAddress, 0);
    EXPECT_EQ(app.Device(), transports.made[1]);
}

// /B fills SmbBusDevice and leaves Device null: the two switches have separate slots, and a run
// may use both.
TEST_F(CommandLineTest, BusSwitchForms) {
    struct Case {
        const char* argument;
        BYTE address;
    };
    // The address is hexadecimal and ends up in one byte: 12C is 0x12C, whose low byte is 0x2C.
    // Without a "=" part the address is 0x2C, and trailing text as in SMBX does not change that.
    const Case cases[] = {
        {"SMB=2C", 0x2C}, {"smb", 0x2C}, {"SMB=12C", 0x2C}, {"Smb=1a", 0x1A}, {"SMBX", 0x2C}};
    for (const Case& c : cases) {
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        EXPECT_TRUE(fresh.ParseCommandline({"/B", c.argument})) << c.argument;
        ASSERT_NE(fresh.SmbBusDevice(), nullptr);
        // The cast holds because the fixture's factory makes FakeTransport objects.
        auto* bus = static_cast<FakeTransport*>(fresh.SmbBusDevice());
        EXPECT_EQ(bus->busAddress, c.address) << c.argument;
        EXPECT_FALSE(bus->askRestart);
        EXPECT_EQ(fresh.Device(), nullptr);
    }
}

TEST_F(CommandLineTest, StressTestCounts) {
    struct Case {
        const char* token;
        BOOL accepted;
        DWORD count;
    };
    // Reading stops at the first character that is no digit, so 12x counts as 12, and a space
    // before the number is skipped. A typed 0 is refused just like text without a number, since
    // both come out as 0.
    const Case cases[] = {{"/StressTest=3", TRUE, 3},    {"/stresstest=12x", TRUE, 12},
                          {"/STRESSTEST= 5", TRUE, 5},   {"/StressTest=0", FALSE, 0},
                          {"/stresstest=abc", FALSE, 0}, {"/StressTest=", FALSE, 0}};
    for (const Case& c : cases) {
        CaptureTrace();
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        EXPECT_EQ(fresh.ParseCommandline({c.token}), c.accepted) << c.token;
        EXPECT_EQ(fresh.stressCount, c.count) << c.token;
        // One comparison covers both directions: the message must be in the trace of a refused
        // count and absent for an accepted one.
        EXPECT_EQ(Trace().find("Invalid stress test count.\n") != std::string::npos, !c.accepted)
            << c.token;
    }
    // A bad count is reported in the trace only, unlike the argument errors, which show a box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CommandLineTest, VarnelAndBoardIdArguments) {
    EXPECT_TRUE(Parse({"/P", "VR1234567", "/T", "BD4417"}));
    EXPECT_EQ(app.varnelId, 1234567u);
    EXPECT_EQ(app.boardId, 4417u);
}

// A /T or /P that cannot be read would turn its check off: an argument error.
TEST_F(CommandLineTest, UnreadableBoardOrVarnelIdIsAnArgumentError) {
    struct Case {
        const char* letter;
        const char* argument;
        DWORD value;  // 0: refused
    };
    // The first two characters are skipped whatever they are, as "xy" shows, and the rest must be
    // decimal digits to the end: BD44x17 is refused, not read as 44. Leading zeros are fine, so
    // BD0004417 gives 4417. 4294967295 is the largest DWORD, and one more is refused instead of
    // wrapping to 0.
    const Case cases[] = {
        {"/T", "BD4417", 4417},
        {"/T", "BD0004417", 4417},
        {"-t", "xy4294967295", 4294967295u},
        {"/P", "VR0000042", 42},
        {"/T", "BDxxxx", 0},
        {"/T", "BD0", 0},
        {"/T", "BD4294967296", 0},
        {"/T", "BD", 0},
        {"/T", "BD44x17", 0},
        {"/T", "BD-1", 0},
        {"/T", "BD 4417", 0},
        {"/T", "B", 0},
        {"/P", "VR", 0},
        {"/P", "VR0", 0},
        {"/p", "VRabc", 0},
        {"/P", "VR99999999999", 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.letter) + " " + c.argument;
        platform::ScriptedUserInterface boxes;
        platformScope->ui = &boxes;
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        const bool board = c.letter[1] == 'T' || c.letter[1] == 't';
        // The /Q behind the value shows that parsing goes on after a good ID; the accepted rows
        // check it below.
        EXPECT_EQ(fresh.ParseCommandline({c.letter, c.argument, "/Q"}), c.value != 0) << what;
        // For refused rows the value is 0, so this also proves that nothing half-read was stored.
        EXPECT_EQ(board ? fresh.boardId : fresh.varnelId, c.value) << what;
        if (c.value != 0) {
            EXPECT_TRUE(boxes.Boxes().empty()) << what;
            EXPECT_TRUE(fresh.queryOnly) << what;
            continue;
        }
        EXPECT_EQ(fresh.ExitCode(), 1) << what;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << what;
        EXPECT_EQ(boxes.Boxes()[0].text.rfind(
                      "ERROR: Invalid argument: " + std::string(c.argument) + "\n\nUsage: ", 0),
                  0u)
            << boxes.Boxes()[0].text;
    }
}

TEST_F(CommandLineTest, ImageFileMustBeTheLastToken) {
    WriteImage("x.img", "XY4417-001");
    // The image name is met before the last token, so parsing stops there with the plain usage
    // text and /S is not applied.
    EXPECT_FALSE(Parse({"x.img", "/S"}));
    EXPECT_EQ(OnlyBoxText().rfind("Usage: KorvatnelReflash", 0), 0u);
    EXPECT_EQ(app.silent, FALSE);
}

TEST_F(CommandLineTest, ImageAfterAnInterfaceAsksForTheReflash) {
    WriteImage("x.img", "XY4417-001");
    EXPECT_TRUE(Parse({"/I", "HID", "x.img"}));
    // reflashNow needs both a transport from /I and an image that the catalogue accepted; the
    // tests below take away one of the two.
    EXPECT_TRUE(app.reflashNow);
    ASSERT_NE(app.commandLineImage, nullptr);
    EXPECT_EQ(app.commandLineImage->name, "x.img");
    EXPECT_EQ(app.CommandLinePath(), "x.img");
}

TEST_F(CommandLineTest, ImageAloneOnlyEntersTheCatalogue) {
    WriteImage("x.img", "XY4417-001");
    // Without an interface the image is still catalogued and remembered, but no reflash is asked
    // for.
    EXPECT_TRUE(Parse({"x.img"}));
    EXPECT_FALSE(app.reflashNow);
    EXPECT_NE(app.commandLineImage, nullptr);
    EXPECT_EQ(app.Catalogue().Entries().size(), 1u);
}

TEST_F(CommandLineTest, SwitchLikeTokensOfOtherLengthsAreImageFiles) {
    // A letter switch is exactly two characters long. /Ab has three, so it is opened as a file and
    // its A does not turn on advancedMode. Without /S the failed open leaves the parse result
    // TRUE.
    EXPECT_TRUE(Parse({"/Ab"}));
    EXPECT_EQ(app.advancedMode, FALSE);
    EXPECT_EQ(app.commandLineImage, nullptr);
    EXPECT_NE(OnlyBoxText().find("Error opening image file:\n   /Ab\n"), std::string::npos);
}

TEST_F(CommandLineTest, ARejectedImageLeavesTheReflashUnasked) {
    // 255 bytes is one short of the smallest size that passes as a header.
    WriteImage("bad.img", "XY4417-001", 255);
    EXPECT_TRUE(Parse({"/I", "HID", "bad.img"}));
    EXPECT_FALSE(app.reflashNow);
    EXPECT_EQ(OnlyBoxText(), "Error: Image file does not have a valid header.");
}

// With /S no window follows an image that cannot be used: the catalogue's
// box is the only word, and the run ends with the unreadable image's code.
TEST_F(CommandLineTest, SilentRunEndsOnAnUnusableImage) {
    WriteImage("bad.img", "XY4417-001", 255);
    // The last row has no interface: /S alone is enough to end the run on an unusable image.
    const Tokens cases[] = {
        {"/S", "/I", "HID", "typo.img"}, {"/S", "/I", "HID", "bad.img"}, {"/S", "typo.img"}};
    for (const Tokens& tokens : cases) {
        platform::ScriptedUserInterface boxes;
        platformScope->ui = &boxes;
        CKorvantelReflashApp fresh(transports, engine, dialogs);
        EXPECT_FALSE(fresh.ParseCommandline(tokens)) << tokens.back();
        // Code 5 keeps an unusable image apart from an argument error, which ends with 1.
        EXPECT_EQ(fresh.ExitCode(), 5) << tokens.back();
        ASSERT_EQ(boxes.Boxes().size(), 1u) << tokens.back();
        EXPECT_EQ(boxes.Boxes()[0].caption, "Image File");
    }
}

TEST_F(CommandLineTest, VarnelIdFromTheImageNameUnlessGivenBefore) {
    WriteImage("VR0000042.img", "XY4417-001");
    // The digits after the two-letter prefix of the file name are read as the ID: VR0000042.img
    // gives 42.
    EXPECT_TRUE(Parse({"/I", "HID", "VR0000042.img"}));
    EXPECT_EQ(app.varnelId, 42u);

    CKorvantelReflashApp given(transports, engine, dialogs);
    // The name would give 42 again, but the 7 from /P was set first and stays.
    EXPECT_TRUE(given.ParseCommandline({"/P", "VR7", "/I", "HID", "VR0000042.img"}));
    EXPECT_EQ(given.varnelId, 7u);
}

TEST_F(CommandLineTest, PathWithSpacesIsOneArgument) {
    std::filesystem::create_directory(temp.File("my images"));
    WriteImage("my images/fw.img", "XY4417-001");
    // The token list is passed in directly, so the path does not go through SplitCommandLine,
    // which would cut it at the space.
    EXPECT_TRUE(Parse({"/I", "SMB", temp.File("my images/fw.img")}));
    EXPECT_TRUE(app.reflashNow);
    EXPECT_EQ(app.commandLineImage->name, "fw.img");
}

TEST_F(CommandLineTest, DiagnosticBoxListsBuiltInImages) {
    // /L is answered at once: the invalid /X behind it is not reached, so there is one box and no
    // error.
    EXPECT_FALSE(Parse({"/L", "/X"}));
    EXPECT_EQ(OnlyBoxText(),
              "Korvantel TouchPad Reflash Application\nVersion 17.0.8.2 - 08/13/13\n\n"
              "Current firmware image:\n   None\n\nNew firmware image(s):\n   None");
    EXPECT_EQ(Boxes()[0].caption, "Korvantel Reflash");
    EXPECT_EQ(app.ExitCode(), 0);
}

}  // namespace
}  // namespace apptest
