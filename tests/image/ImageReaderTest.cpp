/*
 * Checks the image checksum and the two steps in which a reflash device takes in a firmware image.
 * ReadFirmwareImgFromFile checks the file, its checksum and its layout, and keeps a descriptor for
 * each image found. ReadFirmwareImageForDevice then checks one such descriptor against the block
 * sizes and counts in the device record. The tests build images in memory, damage one property,
 * renew the checksum where it must not be the cause, and compare the result code and the trace.
 * Here 0 means accepted, 5 a file that could not be opened and 6 refused content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "reflash/image/ImageChecksum.h"
#include "reflash/image/ImageFormat.h"
#include "sim/RegisterReflashDevice.h"
#include "tests/engine/EngineTestSupport.h"

namespace enginetest {
namespace {

using imageformat::WriteU32;

// The length argument counts 16-bit words, so 3 covers all six letters. With no words the result
// is the starting value, all bits set.
TEST(ImageChecksumTest, KnownVectors) {
    const BYTE abcdef[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(ImageChecksum(abcdef, 3), 0x56502D2Au);
    EXPECT_EQ(ImageChecksum(abcdef, 0), 0xFFFFFFFFu);
}

// The size is cut to 16 bits before the words are counted. 70000 becomes 4464; without the 4 bytes
// of the stored checksum that leaves 4460 bytes, or 2230 words. For 256 it is 252 bytes, or 126
// words.
TEST(ImageChecksumTest, LongFilesAreCoveredOnlyUpToTheSixteenBitCount) {
    EXPECT_EQ(ImageChecksumWordCount(70000), 2230u);
    EXPECT_EQ(ImageChecksumWordCount(256), 126u);
    EXPECT_EQ(ImageChecksumWordCount(257), 126u);  // an odd last byte is never covered
    std::vector<BYTE> file(70000);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<BYTE>(i * 13);
    const std::uint32_t sum = ImageFileChecksum(file.data(), file.size());
    EXPECT_EQ(sum, ImageChecksum(file.data() + 4, 2230));
    // Offset 4464 is the first byte behind the covered words, which take up offsets 4 to 4463.
    file[4 + 2 * 2230] ^= 0xFF;  // past the covered words: the checksum stays
    EXPECT_EQ(ImageFileChecksum(file.data(), file.size()), sum);
}

// The record describes a device with 4 firmware blocks and 2 configuration blocks of 16 bytes,
// which the images from LayoutFor() fill exactly: 64 and 32 bytes. Tests change one side and keep
// the other.
class ImageReaderTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The options have to be set before the device is built from them. A test that changes
        // them later builds a new device.
        face.protocols = {"I2C"};
        device = std::make_unique<sim::RegisterReflashDevice>(registers, face);
        record.firmwareBlockSize = record.configBlockSize = 16;
        record.firmwareBlockCount = 4;
        record.configBlockCount = 2;
    }
    // A null path makes the reader take the bytes from memory, so most tests need no file on disk.
    DWORD Read(const std::vector<BYTE>& file) {
        return device->ReadFirmwareImgFromFile(nullptr, file.data(),
                                               static_cast<DWORD>(file.size()));
    }
    // Gives an image of 352 bytes: a header of 0x100, 64 of firmware and 32 of configuration. The
    // lockdown data lies inside the header and adds nothing to the size.
    ImageSpec LayoutFor(BYTE version = 5) const {
        ImageSpec imageSpec;
        imageSpec.version = version;
        imageSpec.firmware.assign(64, 0x11);
        imageSpec.config.assign(32, 0x22);
        imageSpec.lockdown.assign(80, 0x33);
        return imageSpec;
    }

    ArrayRegisters registers;
    sim::RegisterFaceOptions face;
    std::unique_ptr<sim::RegisterReflashDevice> device;
    RMIDeviceInfo record;
};

TEST_F(ImageReaderTest, SizeLimitAndChecksum) {
    // The smallest file that is accepted: a bare header that declares no firmware or
    // configuration, with the version in byte 7.
    std::vector<BYTE> file(256, 0);
    file[7] = 5;
    ImageBuilder::SetChecksum(file);
    EXPECT_EQ(Read(file), 0u);
    EXPECT_EQ(device->ImageDescriptorCount(), 1u);

    file.resize(255);
    EXPECT_EQ(Read(file), 6u);
    EXPECT_TRUE(TraceHas("is missing header\n"));
    // A refused file also drops the descriptor left from the successful read before it.
    EXPECT_EQ(device->ImageDescriptorCount(), 0u);

    std::vector<BYTE> bad = ImageBuilder::Build(LayoutFor());
    // Taken before the damage: the first four bytes hold the stored checksum, which the message
    // reports as the one it saw.
    const std::uint32_t good = imageformat::ReadU32(bad.data());
    // Lies in the firmware, which begins at 0x100, and so within the words the checksum covers.
    bad[0x120] ^= 1;
    EXPECT_EQ(Read(bad), 6u);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Firmware image checksum verification failed, saw 0x%08X, calculated 0x%08X\n",
                  good, ImageFileChecksum(bad.data(), bad.size()));
    EXPECT_TRUE(TraceHas(expected)) << Trace();
}

TEST_F(ImageReaderTest, FileThatCannotBeOpenedGivesFive) {
    const std::string missing = File("none.img");
    EXPECT_EQ(device->ReadFirmwareImgFromFile(missing.c_str(), nullptr, 0), 5u);
    EXPECT_TRUE(TraceHas("Unable to open image file " + missing + "\n"));
}

#ifndef _WIN32  // FIFOs and sparse files of POSIX
// These paths have to be turned down by kind or size before any content is read. A plain open of
// the FIFO would wait for a writer, and /dev/zero has no end.
TEST_F(ImageReaderTest, OnlyARegularFileOfAnImagesSizeIsRead) {
    ASSERT_EQ(::mkfifo(File("fifo.img").c_str(), 0644), 0);
    std::filesystem::create_directory(File("folder.img"));
    // A valid image whose size past 4 GiB would read as the image alone if cut to 32 bits.
    const std::vector<BYTE> image = ImageBuilder::Build(LayoutFor());
    testsupport::WriteFile(File("huge.img"), std::string(image.begin(), image.end()));
    // Extends the file with a hole, so it needs hardly any disk space. Its size is 4294967296 +
    // 352 = 4294967648, the number in the expected reason.
    ASSERT_EQ(::truncate(File("huge.img").c_str(), (1LL << 32) + static_cast<off_t>(image.size())),
              0);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {File("fifo.img"), "  Reason: not a regular file\n"},
        {File("folder.img"), "  Reason: a folder, not a regular file\n"},
        {"/dev/zero", "  Reason: not a regular file\n"},
        {File("huge.img"), "  Reason: too large (4294967648 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ClearTrace();
        EXPECT_EQ(device->ReadFirmwareImgFromFile(c.path.c_str(), nullptr, 0), 5u);
        EXPECT_TRUE(TraceHas("Unable to open image file " + c.path + "\n")) << Trace();
        EXPECT_TRUE(TraceHas(c.reason)) << Trace();
        EXPECT_EQ(device->ImageDescriptorCount(), 0u);
    }
}
#endif

TEST_F(ImageReaderTest, ReadsAFileFromDisk) {
    const std::vector<BYTE> image = ImageBuilder::Build(LayoutFor());
    testsupport::WriteFile(File("a.img"), std::string(image.begin(), image.end()));
    EXPECT_EQ(device->ReadFirmwareImgFromFile(File("a.img").c_str(), nullptr, 0), 0u);
    EXPECT_TRUE(TraceHas("Image file information:\n"));
    // The header's 256 bytes, 64 of firmware and 32 of configuration.
    EXPECT_TRUE(TraceHas("  Size: \t352\n"));
}

// Every bound of every sub-image is checked when the file is read, so that a
// fault in the second device's image is found before the first is written.
TEST_F(ImageReaderTest, LayoutIsCheckedWhenTheFileIsRead) {
    using Edit = void (*)(std::vector<BYTE>&);
    // A refused file must leave no descriptors at all, even when its first image is sound. A
    // container without entries is accepted and simply yields none.
    struct Case {
        const char* label;
        std::size_t images;  // 0: a plain image; else a container of that many
        Edit edit;
        DWORD result;
        DWORD descriptors;
        const char* message;
    };
    // The ends must be added up in more than 32 bits. The firmware size 0xFFFFFFFF gives 0x100 +
    // 0xFFFFFFFF + 0x20 = 0x10000011F, which would wrap to 0x11F, inside the file. The header at
    // 0xFFFFFF00 ends at 0x100000000, which would wrap to 0. In a container the entry count is at
    // 0x0C and the table starts at 0xA0 with 48 bytes an entry, so 10 entries end at 0xA0 + 480 =
    // 0x280.
    const Case cases[] = {
        {"plain image", 0, [](std::vector<BYTE>&) {}, 0, 1, nullptr},
        {"plain image one configuration byte short", 0, [](std::vector<BYTE>& f) { f.pop_back(); },
         6, 0,
         "Image 0 firmware and configuration end at 0x160, past the end of the file (0x15F)\n"},
        {"plain image claiming 4 GiB of firmware", 0,
         [](std::vector<BYTE>& f) { WriteU32(f.data() + 0x08, 0xFFFFFFFFu); }, 6, 0,
         "Image 0 firmware and configuration end at 0x10000011F, past the end"},
        {"container without entries", 1, [](std::vector<BYTE>& f) { WriteU32(f.data() + 0x0C, 0); },
         0, 0, nullptr},
        {"container of two", 2, [](std::vector<BYTE>&) {}, 0, 2, nullptr},
        {"second sub-image one byte short", 2, [](std::vector<BYTE>& f) { f.pop_back(); }, 6, 0,
         "Image 1 firmware and configuration end at"},
        {"second sub-image's header outside the file", 2,
         [](std::vector<BYTE>& f) { WriteU32(f.data() + 0xA0 + 48 + 0x10, 0xFFFFFF00u); }, 6, 0,
         "Image 1 header ends at 0x100000000, past the end of the file"},
        {"second sub-image of version 0", 2,
         [](std::vector<BYTE>& f) { f[f.size() - 352 + 7] = 0; }, 6, 0,
         "Image 1 has image version 0\n"},
        {"more entries than a reflash takes", 2,
         [](std::vector<BYTE>& f) {
             // The file is enlarged along with the count, so the table of 11 entries, ending at
             // 0xA0 + 528 = 0x2B0, lies inside its 0x310 bytes. That way the limit on entries
             // refuses it and not the check of the table's end.
             WriteU32(f.data() + 0x0C, 11);
             f.resize(0x100 + 48 * 11, 0);
         },
         6, 0, "Image container holds 11 entries, at most 10 fit\n"},
        {"entry table past the end of the file", 1,
         [](std::vector<BYTE>& f) { WriteU32(f.data() + 0x0C, 10); }, 6, 0,
         "Image container table of 10 entries ends at 0x280, past the end of the file (0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearTrace();
        std::vector<BYTE> file = c.images == 0
                                     ? ImageBuilder::Build(LayoutFor())
                                     : ImageBuilder::BuildContainer(
                                           std::vector<ImageSpec>(c.images, LayoutFor()), "PKG");
        c.edit(file);
        // Must come after the edit: with the old checksum, a damaged file would be refused for
        // that and never reach the layout checks.
        ImageBuilder::SetChecksum(file);
        EXPECT_EQ(Read(file), c.result);
        EXPECT_EQ(device->ImageDescriptorCount(), c.descriptors);
        if (c.message) {
            EXPECT_TRUE(TraceHas(c.message)) << Trace();
        }
    }
}

// The two sub-images have different versions, so a reader that used the first one's version or
// offset would be found out.
TEST_F(ImageReaderTest, ContainerSubImagesAreCheckedFromTheirOwnOffset) {
    ImageSpec second = LayoutFor(3);
    second.productId = "SECOND";
    const std::vector<BYTE> file = ImageBuilder::BuildContainer({LayoutFor(), second}, "PKG");
    ASSERT_EQ(Read(file), 0u);
    ImageDescriptor descriptor = device->Descriptor(1);
    EXPECT_EQ(device->ReadFirmwareImageForDevice(record, descriptor), 0u);
    EXPECT_EQ(descriptor.imageVersion, 3);
    // Firmware starts 0x100 after the start of its own sub-image, so the subtraction gives that
    // start; 0xC0 is the lockdown place of version 3 counted from there, not from the start of the
    // file.
    EXPECT_EQ(descriptor.lockdownData, descriptor.firmwareData - 0x100 + 0xC0);
    EXPECT_TRUE(TraceHas("  Product ID:\tSECOND\n"));
}

// The protocol field moves towards the start of the header as the version rises, and the lockdown
// data follows 0x20 behind it in all three cases. Firmware stays at 0x100.
TEST_F(ImageReaderTest, ProtocolAndLockdownPlacesFollowTheVersion) {
    struct Case {
        BYTE version;
        std::size_t protocol;
        std::size_t lockdown;
    };
    for (const Case& c : {Case{1, 0xB0, 0xD0}, Case{3, 0xA0, 0xC0}, Case{7, 0x90, 0xB0}}) {
        SCOPED_TRACE(c.version);
        std::vector<BYTE> file = ImageBuilder::Build(LayoutFor(c.version));
        ASSERT_EQ(Read(file), 0u);
        ImageDescriptor descriptor = device->Descriptor(0);
        ASSERT_EQ(device->ReadFirmwareImageForDevice(record, descriptor), 0u);
        const BYTE* base = descriptor.firmwareData - 0x100;
        EXPECT_EQ(descriptor.lockdownData, base + c.lockdown);
        EXPECT_EQ(descriptor.configData, base + 0x100 + 64);
        EXPECT_EQ(base[c.protocol], 'I');

        // A protocol the transport does not speak, at the version's place.
        file[c.protocol + 0x10] = 'X';
        // With a valid checksum the file still passes the first step, so the refusal comes from
        // the comparison with the device's protocols.
        ImageBuilder::SetChecksum(file);
        ASSERT_EQ(Read(file), 0u);
        // Fetched again because the second read replaced the descriptors; the earlier copy belongs
        // to the file before the change.
        descriptor = device->Descriptor(0);
        EXPECT_EQ(device->ReadFirmwareImageForDevice(record, descriptor), 6u);
        char message[96];
        std::snprintf(message, sizeof message,
                      "Version %d image file error reading UI protocol configuration\n", c.version);
        EXPECT_TRUE(TraceHas(message));
    }
}

// An image may not exceed the device's area, and it must reach into every block, though the last
// one may be partly filled. Firmware of 50 bytes fills 4 blocks of 16 when rounded up and passes;
// 48 bytes fill only 3 and are refused, as are 65, which exceed the 64 available.
TEST_F(ImageReaderTest, SizesAgainstTheDevice) {
    struct Case {
        const char* label;
        std::size_t firmware;
        std::size_t config;
        BYTE version;
        DWORD result;
        const char* message;
    };
    const Case cases[] = {
        {"exactly the device's areas", 64, 32, 5, 0, "  FW size: \t0x40\n"},
        {"last blocks partly filled", 50, 20, 5, 0, "  Config size: \t0x14\n"},
        {"a firmware block left empty", 48, 32, 5, 6,
         "  The device has 4 blocks of 16 bytes, the image fills 3\n"},
        {"a configuration block left empty", 64, 16, 5, 6,
         "Configuration size verfication failed, size in image 16 did not match device size "
         "32\n"},
        {"no configuration for the device's blocks", 64, 0, 5, 6,
         "  The device has 2 blocks of 16 bytes, the image fills 0\n"},
        {"one firmware byte more", 65, 32, 5, 6,
         "Firmware image size verfication failed, size in image 65 did not match device size "
         "64\n"},
        {"one configuration byte more", 64, 33, 5, 6,
         "Configuration size verfication failed, size in image 33 did not match device size "
         "32\n"},
        {"version 0", 64, 32, 0, 6,
         "Version 0 image files not support by this version of Flashmere which supports\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearTrace();
        ImageSpec imageSpec = LayoutFor(c.version);
        imageSpec.firmware.assign(c.firmware, 1);
        imageSpec.config.assign(c.config, 2);
        // All these files pass the first step, even the plain image of version 0, which is turned
        // down only for the device. The built file is a temporary that is gone after this
        // statement, so the reader must hold its own copy of the bytes.
        ASSERT_EQ(Read(ImageBuilder::Build(imageSpec)), 0u);
        ImageDescriptor descriptor = device->Descriptor(0);
        EXPECT_EQ(device->ReadFirmwareImageForDevice(record, descriptor), c.result);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
    }
}

// What a damaged device may report, against an image of 4 firmware and 2
// configuration blocks of 16 bytes.
TEST_F(ImageReaderTest, DeviceGeometryThatTheImageDoesNotFill) {
    // The same two rules seen from the device's side. Blocks of 48 bytes are filled by 64 bytes of
    // firmware as ceil(64 / 48) = 2, which matches a count of 2. An area of 65535 blocks of 57360
    // bytes is 3759087600 bytes, too much for a signed 32-bit number. A block size of 0 must count
    // as 0 blocks filled, without a division by it.
    struct Case {
        const char* label;
        WORD firmwareBlockSize, firmwareBlockCount, configBlockSize, configBlockCount;
        DWORD result;
        const char* message;
    };
    const Case cases[] = {
        {"the image's geometry", 16, 4, 16, 2, 0, "  FW size: \t0x40\n"},
        {"larger blocks, the last partly filled", 48, 2, 20, 2, 0, "  FW size: \t0x40\n"},
        {"huge firmware block count", 16, 0xFFFF, 16, 2, 6,
         "  The device has 65535 blocks of 16 bytes, the image fills 4\n"},
        {"huge configuration area", 16, 4, 0xE010, 0xFFFF, 6,
         "  The device has 65535 blocks of 57360 bytes, the image fills 1\n"},
        {"firmware block size 0", 0, 4, 16, 2, 6,
         "  The device has 4 blocks of 0 bytes, the image fills 0\n"},
        {"nothing read", 0, 0, 0, 0, 6,
         "Firmware image size verfication failed, size in image 64 did not match device size "
         "0\n"},
        {"one configuration block of 64 KiB", 16, 4, 0xFFFF, 1, 0, "  FW size: \t0x40\n"},
    };
    ASSERT_EQ(Read(ImageBuilder::Build(LayoutFor())), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearTrace();
        record.firmwareBlockSize = c.firmwareBlockSize;
        record.firmwareBlockCount = c.firmwareBlockCount;
        record.configBlockSize = c.configBlockSize;
        record.configBlockCount = c.configBlockCount;
        // A new copy for each case: the file is read once, and only the record changes between
        // cases.
        ImageDescriptor descriptor = device->Descriptor(0);
        EXPECT_EQ(device->ReadFirmwareImageForDevice(record, descriptor), c.result);
        EXPECT_TRUE(TraceHas(c.message)) << Trace();
    }
}

// A transport that sends each block with its command in one transfer cannot
// carry a block of 0xFFFF bytes: the length would wrap to 0.
TEST_F(ImageReaderTest, BlocksTooLongForACombinedWriteAreRefused) {
    face.combinedWrite = true;
    // Built anew because SetUp made the first device before combinedWrite was set.
    device = std::make_unique<sim::RegisterReflashDevice>(registers, face);
    ASSERT_EQ(Read(ImageBuilder::Build(LayoutFor())), 0u);
    for (WORD blockSize : {WORD{0xFFFE}, WORD{0xFFFF}}) {
        SCOPED_TRACE(blockSize);
        ClearTrace();
        record.configBlockSize = blockSize;
        record.configBlockCount = 1;
        ImageDescriptor descriptor = device->Descriptor(0);
        // One command byte travels with the block: 0xFFFE + 1 = 0xFFFF still fits a 16-bit length,
        // while 0xFFFF + 1 does not.
        EXPECT_EQ(device->ReadFirmwareImageForDevice(record, descriptor),
                  blockSize == 0xFFFF ? 6u : 0u);
        EXPECT_EQ(TraceHas("Blocks of 65535 bytes are too long for one transfer\n"),
                  blockSize == 0xFFFF)
            << Trace();
    }
}

// The whole trace is compared, so the blank line that closes the entry counts too.
TEST_F(ImageReaderTest, LogImageInfoWritesThreeLines) {
    CReflashDevice::LogImageInfo(u"VR42.img", 1234, u"08/13/13");
    EXPECT_EQ(Trace(), "File: VR42.img\n  Size:     1234\n  Date: 08/13/13\n\n");
}

TEST_F(ImageReaderTest, LogFileInfoAtDetailLevel) {
    testsupport::WriteFile(File("VR7.img"), std::string(300, 'x'));
    // Set before the calls, since these lines are written at the detail level only.
    ulTraceMask = 7;
    CReflashDevice::LogFileInfo(kortext::Utf8ToUtf16(File("VR7.img")));
    CReflashDevice::LogFileInfo(kortext::Utf8ToUtf16(File("missing.img")));
    const std::vector<std::string> lines = Lines(Trace());
    // All four lines belong to the existing file; the missing one adds none. The name is logged
    // without its folder, and the two times are checked by label only because they differ from run
    // to run.
    ASSERT_EQ(lines.size(), 4u) << Trace();
    EXPECT_EQ(lines[0], " LogFileInfo: File: VR7.img");
    EXPECT_EQ(lines[1], " LogFileInfo:   Size:      300");
    EXPECT_NE(lines[2].find("  Create: "), std::string::npos);
    EXPECT_NE(lines[3].find("  Modify: "), std::string::npos);
}

}  // namespace
}  // namespace enginetest
