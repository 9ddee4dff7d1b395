/*
 * Runs the korimg tool inside the test process and checks its exit status, its two output streams
 * and the files it makes. Images made by the tool are read back by its own info command and, in
 * some tests, flashed by the reflash engine into a simulated touchpad, so that writer and reader
 * are held to the same format. Damaged images are made by editing a good one and, where a later
 * check is meant to refuse it, renewing the checksum. Status 0 means success, 1 a refused file or
 * image, and 2 a wrong command line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <sstream>

#include "reflash/image/ImageLayout.h"
#include "tests/engine/ReflashFixture.h"
#include "tools/korimg/KorImgTool.h"

namespace enginetest {
namespace {

class KorImgTest : public ReflashFixture {
protected:
    // Both texts are replaced by each run, so they must be checked before the next call.
    int Korimg(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = korimg::Run(args, out, err);
        m_out = out.str();
        m_err = err.str();
        return status;
    }
    std::string m_out;
    std::string m_err;
};

// The build ID 4242 goes in as an option and must come out twice: in the text of info, and in the
// value that Reflash hands back after flashing the same file.
TEST_F(KorImgTest, MadeImageIsReflashedAndItsBuildIdReadBack) {
    const std::string image = File("VR4242.img");
    ASSERT_EQ(Korimg({"make", "--build-id", "4242", "--firmware-size", "64", "--config-size", "32",
                      image}),
              0)
        << m_err;
    EXPECT_EQ(Korimg({"info", image}), 0) << m_err;
    EXPECT_NE(m_out.find("  Build ID:  \t4242\n"), std::string::npos) << m_out;
    Build();
    DWORD id = 0;
    EXPECT_EQ(device->Reflash(kortext::Utf8ToUtf16(image), &id, nullptr, 0, u"", u"", FALSE), 0u);
    EXPECT_EQ(id, 4242u);
}

TEST_F(KorImgTest, ContainerForTwoSubDevices) {
    // Set before Build, which sets up the device from these parameters.
    params.subDeviceCount = 2;
    ASSERT_EQ(Korimg({"make", "--build-id", "7", "--firmware-size", "56", "--config-size", "20",
                      File("a.img")}),
              0);
    ASSERT_EQ(Korimg({"make", "--build-id", "8", "--version", "3", "--firmware-size", "64",
                      "--config-size", "32", File("b.img")}),
              0);
    ASSERT_EQ(Korimg({"make", "--container", "--product", "PKG", File("c.img"), File("a.img"),
                      File("b.img")}),
              0)
        << m_err;
    EXPECT_EQ(Korimg({"info", File("c.img")}), 0) << m_err;
    EXPECT_NE(m_out.find("  Container: \t2 images\n"), std::string::npos);
    // Version 3 was given to b.img alone, so this line shows that info describes the second image
    // of the container too.
    EXPECT_NE(m_out.find("  Version:   \t3\n"), std::string::npos);
    Build();
    DWORD id = 0;
    EXPECT_EQ(
        device->Reflash(kortext::Utf8ToUtf16(File("c.img")), &id, nullptr, 0, u"", u"", FALSE), 0u);
    // The order in the container decides the target: a.img with build ID 7 goes to the first core,
    // b.img with 8 to the second. Their area sizes differ as well, so a wrong offset would show.
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 7u);
    EXPECT_EQ(touchpad->Core(1).RunningBuildId(), 8u);
}

// Gives each header option a distinct value and looks for it at its place in the file. With --raw
// the areas keep exactly the given bytes and get no check values, which is why info later finds no
// build ID.
TEST_F(KorImgTest, HeaderFieldsAndFillPatterns) {
    testsupport::WriteFile(File("fw.bin"), std::string(100, 'F'));
    ASSERT_EQ(Korimg({"make",
                      "--raw",
                      "--version",
                      "0x7",
                      "--product",
                      "AB1234-567",
                      "--family",
                      "0x2A",
                      "--revision",
                      "9",
                      "--boot-protocol",
                      "SB2",
                      "--ui-protocol",
                      "PS2",
                      "--firmware",
                      File("fw.bin"),
                      "--config-fill",
                      "0xAA",
                      "--config-size",
                      "3",
                      "--lockdown-fill",
                      "0x11",
                      File("x.img")}),
              0)
        << m_err;
    const std::string bytes = testsupport::ReadFile(File("x.img"));
    // A header of 256 bytes, then the firmware, then the configuration: 359 bytes with nothing
    // between or after them.
    ASSERT_EQ(bytes.size(), 256u + 100 + 3);
    EXPECT_EQ(bytes[7], 7);
    EXPECT_EQ(bytes.substr(0x10, 10), "AB1234-567");
    EXPECT_EQ(bytes.substr(0x90, 3), "SB2");
    EXPECT_EQ(bytes.substr(0xA0, 3), "PS2");
    EXPECT_EQ(bytes[0xB0], 0x11);
    EXPECT_EQ(bytes.substr(0x100, 100), std::string(100, 'F'));  // --raw: untouched
    // The configuration starts at 0x100 + 100 = 0x164. The cast is needed because a signed char
    // would hold 0xAA as a negative number and not compare equal.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0x164]), 0xAA);
    EXPECT_EQ(Korimg({"info", File("x.img")}), 0) << m_err;
    const char* lines[] = {"  FW size: \t0x64\n",
                           "  Config size: \t0x3\n",
                           "  Version:   \t7\n",
                           "  Product ID:\tAB1234-567\n",
                           "  Family:    \t$2A\n",
                           "  Revision:  \t$09\n",
                           "  Build ID:  \tnone (no check values)\n"};
    for (const char* line : lines)
        EXPECT_NE(m_out.find(line), std::string::npos) << line << m_out;
}

TEST_F(KorImgTest, InvalidFilesAreRefusedWithTheReason) {
    ASSERT_EQ(Korimg({"make", File("good.img")}), 0);
    std::string good = testsupport::ReadFile(File("good.img"));
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    std::string flipped = good;
    // Byte 300 lies behind the 256-byte header, in the firmware. The checksum is left as it was,
    // so it no longer matches.
    flipped[300] ^= 1;
    std::string version0 = good;
    version0[7] = 0;
    std::vector<BYTE> v0(version0.begin(), version0.end());
    // With a stale checksum the file would be refused for that, and the version check would not be
    // reached.
    ImageBuilder::SetChecksum(v0);
    std::string oversized = good;
    oversized[0x09] = 0x7F;  // firmware size far past the file
    std::vector<BYTE> over(oversized.begin(), oversized.end());
    ImageBuilder::SetChecksum(over);
    // Each reason is a fragment of the expected message, so a file refused by the wrong check
    // fails the test. The short file has 255 bytes, one less than a header.
    const Case cases[] = {
        {"short", good.substr(0, 255), "is missing its header"},
        {"checksum", flipped, "checksum verification failed"},
        {"version 0", std::string(v0.begin(), v0.end()), "image version 0"},
        {"sizes past the end", std::string(over.begin(), over.end()), "reach past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::WriteFile(File("bad.img"), c.bytes);
        EXPECT_EQ(Korimg({"info", File("bad.img")}), 1);
        EXPECT_NE(m_err.find(c.reason), std::string::npos) << m_err;
    }
    EXPECT_EQ(Korimg({"info", File("missing.img")}), 1);
}

#ifndef _WIN32  // FIFOs and sparse files of POSIX
TEST_F(KorImgTest, OnlyRegularFilesAreReadAsImages) {
    // Opening a FIFO for reading blocks while nobody writes to it, so the kind of file has to be
    // found out first, or the test would hang.
    ASSERT_EQ(::mkfifo(File("fifo.img").c_str(), 0644), 0);
    std::filesystem::create_directory(File("folder.img"));
    ASSERT_EQ(Korimg({"make", File("good.img")}), 0);
    // Grows the file without using disk space. The size is 4294967306, which cut to 32 bits would
    // be 10 and look small, so the message also shows that the full size is kept.
    ASSERT_EQ(::truncate(File("good.img").c_str(), (1LL << 32) + 10), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {File("fifo.img"), "not a regular file"},
        {File("folder.img"), "a folder, not a regular file"},
        {"/dev/zero", "not a regular file"},
        {File("missing.img"), "No such file or directory"},
        {File("good.img"), "too large (4294967306 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Korimg({"info", c.path}), 1);
        EXPECT_EQ(m_err, "korimg: cannot read " + c.path + ": " + c.reason + "\n");
        // Making a container reads its input images under the same rule and gives the same reason
        // as info.
        EXPECT_EQ(Korimg({"make", "--container", File("c.img"), c.path}), 1);
        EXPECT_NE(m_err.find("cannot read " + c.path + ": " + c.reason), std::string::npos);
    }
}
#endif

// What the reflash program would refuse is not made, for the program's reason,
// before any area is filled: a size far beyond the bound ends at once.
TEST_F(KorImgTest, ImagesTheProgramWouldRefuseAreNotMade) {
    ASSERT_EQ(Korimg({"make", File("a.img")}), 0);
    testsupport::WriteFile(File("huge.bin"), "");
    // The firmware file alone is exactly at the bound of 64 MiB, so the header and the
    // configuration push the image over it.
    ASSERT_EQ(::truncate(File("huge.bin").c_str(), 64LL * 1024 * 1024), 0);
    const std::string tooLarge = "would be refused by KorvantelReflash: too large (";
    struct Case {
        std::vector<std::string> options;
        std::string reason;
    };
    // The sizes in the messages include 256 bytes of header and, where no configuration size is
    // given, 64 of configuration: 70000000 + 320 = 70000320. The two largest areas together give
    // 4294967550, which 32-bit arithmetic would wrap to 254 and accept.
    const Case cases[] = {
        {{"--firmware-size", "70000000"}, tooLarge + "70000320 bytes)"},
        {{"--firmware-size", "0x7FFFFFFF"}, tooLarge + "2147483967 bytes)"},
        {{"--firmware-size", "0x7FFFFFFF", "--config-size", "0x7FFFFFFF"},
         tooLarge + "4294967550 bytes)"},
        {{"--firmware", File("huge.bin")}, tooLarge + "67109184 bytes)"},
        {{"--product", "TM4417-0012"},
         "the product ID TM4417-0012 has 11 characters, an image holds 10"},
        {{"--boot-protocol", "SPB-with-a-long-name"},
         "the bootloader protocol SPB-with-a-long-name"},
        {{"--container", "--product", "XY4417-77777", "OUT", File("a.img")},
         "the product ID XY4417-77777 has 12 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The output goes last unless the case places it (OUT).
        std::vector<std::string> args = {"make"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // A container takes its output before its input images, so that case marks the place
        // itself.
        const auto out = std::find(args.begin(), args.end(), "OUT");
        if (out == args.end())
            args.push_back(File("out.img"));
        else
            *out = File("out.img");
        EXPECT_EQ(Korimg(args), 1);
        EXPECT_NE(m_err.find(c.reason), std::string::npos) << m_err;
        // A refusal must come before the output is created, so that no partial file is left
        // behind.
        EXPECT_FALSE(std::filesystem::exists(File("out.img")));
    }
}

// The bound is the reader's: a file of exactly 64 MiB is read, one byte more is not.
TEST_F(KorImgTest, SizeBoundIsTheReadersBound) {
    // An empty text means that the size is accepted.
    EXPECT_EQ(imageformat::ImageFileSizeRefusal(imageformat::kMaxImageFileSize), "");
    EXPECT_EQ(imageformat::ImageFileSizeRefusal(imageformat::kMaxImageFileSize + 1),
              "too large (67108865 bytes)");
    testsupport::WriteFile(File("big.img"), "");
    ASSERT_EQ(::truncate(File("big.img").c_str(), 70'000'000), 0);
    Build();
    // The engine's reader refuses the file with its error 5, although the tool had no part in
    // making it.
    EXPECT_EQ(device->ReadFirmwareImgFromFile(File("big.img").c_str(), nullptr, 0), 5u);
}

TEST_F(KorImgTest, ContainerWhoseSecondImageIsCutShort) {
    ASSERT_EQ(Korimg({"make", File("a.img")}), 0);
    ASSERT_EQ(Korimg({"make", "--container", File("c.img"), File("a.img"), File("a.img")}), 0);
    std::string bytes = testsupport::ReadFile(File("c.img"));
    // Drops the last byte of the second image and renews the checksum over what is left, so that
    // the check of the areas' ends is what refuses the file. Images are counted from 0, hence
    // "Image 1" in the message.
    std::vector<BYTE> cut(bytes.begin(), bytes.end() - 1);
    ImageBuilder::SetChecksum(cut);
    testsupport::WriteFile(File("cut.img"), std::string(cut.begin(), cut.end()));
    EXPECT_EQ(Korimg({"info", File("cut.img")}), 1);
    EXPECT_NE(m_err.find("Image 1 firmware and configuration end at"), std::string::npos) << m_err;
}

TEST_F(KorImgTest, UsageErrors) {
    // Among these are values out of range: version 0, which readers refuse, and family 256, which
    // does not fit in a byte. A container without images is an error of usage too.
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"frobnicate"},
        {"make"},
        {"make", "--version", "0", "x.img"},
        {"make", "--family", "256", "x.img"},
        {"make", "--bogus", "x.img"},
        {"make", "--container", "x.img"},
        {"info"},
    };
    for (const auto& args : commands) {
        EXPECT_EQ(Korimg(args), 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(m_err.find("usage: korimg"), std::string::npos);
    }
    // The command line is well formed, but 8 bytes of firmware leave no room for the check values,
    // so the status is 1 and not 2.
    EXPECT_EQ(Korimg({"make", "--firmware-size", "8", File("small.img")}), 1);
    EXPECT_NE(m_err.find("check values"), std::string::npos);
}

}  // namespace
}  // namespace enginetest
