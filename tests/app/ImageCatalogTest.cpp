/*
 * Checks the image catalogue on its own, with a fake host in place of the application. Images come
 * in by three ways: single files through AddFwImage, a folder scan through ScanImageFiles, and
 * built-in resources through LoadBuiltInImages. The tests write files to the temporary folder or
 * fill the host's resource map, call the catalogue, and then look at its entries and at the errors
 * that the host recorded. Relative names work because the fixture's files lie in the current
 * folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "reflash/image/ImageCatalog.h"
#include "tests/app/AppFixture.h"

namespace apptest {
namespace {

// A host with English texts, recorded errors and resources the test sets.
class FakeCatalogHost : public ImageCatalogHost {
public:
    std::string LoadString(UINT id) override { return LoadAppString(id); }
    void ShowError(OwnerWindow owner, const std::string& text, UINT captionId) override {
        errors.push_back(text);
        owners.push_back(owner);
        // Checked on each error, so every test that provokes one also verifies the caption.
        EXPECT_EQ(captionId, 1160u);
    }
    // A missing resource gives nullopt, which is how the catalogue can find the end of the
    // built-in list.
    std::optional<std::vector<BYTE>> LoadRawResource(WORD type, WORD id) override {
        const auto found = resources.find({type, id});
        if (found == resources.end())
            return std::nullopt;
        return found->second;
    }

    // Texts are stored as UTF-16 with the low byte first and no terminator: u"v1" becomes 76 00 31
    // 00.
    void AddText(WORD id, const std::u16string& text) {
        std::vector<BYTE> raw;
        for (char16_t unit : text) {
            raw.push_back(static_cast<BYTE>(unit & 0xFF));
            raw.push_back(static_cast<BYTE>(unit >> 8));
        }
        resources[{6, id}] = raw;
    }
    // An image uses three IDs in a row: its bytes at id under type 10, its name at id + 1 and its
    // version at id + 2 under type 6. The type is part of the key, so the version text of image
    // 2000 and the bytes of image 2002 can share the number 2002.
    void AddImage(WORD id, const std::string& board, const std::u16string& name,
                  const std::u16string& version) {
        const std::string bytes = MakeImage(board);
        resources[{10, id}] = std::vector<BYTE>(bytes.begin(), bytes.end());
        AddText(static_cast<WORD>(id + 1), name);
        AddText(static_cast<WORD>(id + 2), version);
    }

    std::vector<std::string> errors;
    std::vector<OwnerWindow> owners;
    std::map<std::pair<WORD, WORD>, std::vector<BYTE>> resources;
};

class ImageCatalogTest : public AppFixture {
protected:
    ImageCatalogEntry* Add(const std::string& name, const std::string& board) {
        WriteImage(name, board);
        return catalogue.AddFwImage(name, FALSE, nullptr);
    }

    // Declared before the catalogue, which is constructed from it: members are built in this order
    // and destroyed in reverse, so the host outlives its user.
    FakeCatalogHost host;
    CImageCatalog catalogue{host};
};

TEST_F(ImageCatalogTest, VettingRejectsBadHeadersWithTheirMessage) {
    struct Case {
        std::string bytes;
        const char* message;
    };
    std::string badChecksum = MakeImage("XY4417-001");
    // One flipped bit behind the 256-byte header is enough to break the checksum while the header
    // stays intact.
    badChecksum[300] ^= 1;
    std::string version0 = MakeImage("XY4417-001", 512, 0);
    const Case cases[] = {
        {MakeImage("XY4417-001", 255), "Error: Image file does not have a valid header."},
        {badChecksum, "Error: Checksum verification failed."},
        {version0, "Error: Version 0 image format not supported."},
    };
    for (const Case& c : cases) {
        host.errors.clear();
        std::string board;
        // Any address will do as owner; the test only compares it to see that it is handed on to
        // ShowError.
        int owner = 0;
        EXPECT_FALSE(catalogue.ValidateFwImage(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                               static_cast<DWORD>(c.bytes.size()), board, &owner));
        EXPECT_EQ(host.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(host.owners.back(), &owner);
    }
}

TEST_F(ImageCatalogTest, HeaderOfExactly256BytesAndTenCharacterBoardText) {
    // 256 bytes is the smallest size accepted; 255 is refused above. The board text has twelve
    // characters here, of which the first ten are kept.
    const std::string bytes = MakeImage("ABCDEFGHIJKL", 256);
    std::string board;
    EXPECT_TRUE(catalogue.ValidateFwImage(reinterpret_cast<const BYTE*>(bytes.data()), 256, board,
                                          nullptr));
    EXPECT_EQ(board, "ABCDEFGHIJ");
}

TEST_F(ImageCatalogTest, ChecksumCoversOnlyTheFirst64KOfALargeFile) {
    // 64K is 65536 bytes, so the last 4464 bytes of this image, with offset 69000 among them, do
    // not count.
    std::string bytes = MakeImage("XY4417-001", 70000);
    bytes[69000] ^= 0x55;  // beyond the covered words
    std::string board;
    EXPECT_TRUE(catalogue.ValidateFwImage(reinterpret_cast<const BYTE*>(bytes.data()), 70000, board,
                                          nullptr));
}

TEST_F(ImageCatalogTest, AddedFileKeepsNameBoardDateAndBytes) {
    ImageCatalogEntry* entry = Add("fw.img", "XY4417-001");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "fw.img");
    EXPECT_EQ(entry->boardIdText, "XY4417-001");
    EXPECT_EQ(entry->size, 512u);
    EXPECT_EQ(entry->data.size(), 512u);
    // For files the version text is made from the file's date; built-in images bring their own
    // text.
    EXPECT_EQ(entry->versionText, CImageCatalog::VersionText(entry->created));
    // The file was written a moment ago, so an earlier year would mean that the date was converted
    // wrongly.
    EXPECT_GE(entry->created.year, 2024);
    EXPECT_EQ(entry->versionText.size(), 8u);
}

TEST_F(ImageCatalogTest, SameNameYieldsTheExistingEntryWithoutReading) {
    ImageCatalogEntry* first = Add("x.img", "XY4417-001");
    std::filesystem::create_directory(temp.File("fw"));
    // The same last path part is enough for a match, even from another folder. The content is no
    // valid image, so the missing error proves that the file was not read.
    testsupport::WriteFile(temp.File("fw/x.img"), "not an image");
    EXPECT_EQ(catalogue.AddFwImage(temp.File("fw/x.img"), TRUE, nullptr), first);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(catalogue.Entries().size(), 1u);
}

// Names are UTF-8 in the catalogue on every system, however the system keeps them.
TEST_F(ImageCatalogTest, NamesOutsideAsciiAreKeptAsWritten) {
    const std::string bytes = MakeImage("XY4417-001");
    // The file is created through a UTF-8 path object, while the catalogue is asked with plain
    // UTF-8 strings, so the test covers the conversion between them.
    std::ofstream(std::filesystem::path(u8"образ.img"), std::ios::binary) << bytes;
    std::filesystem::create_directory(std::filesystem::path(u8"画像"));
    std::ofstream(std::filesystem::path(u8"画像/ファーム.img"), std::ios::binary) << bytes;
    catalogue.ScanImageFiles();
    // One entry only: the scan does not go down into the subfolder, whose image is added by its
    // path below.
    ASSERT_EQ(catalogue.Entries().size(), 1u) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(catalogue.Entries()[0]->name, "образ.img");
    EXPECT_EQ(catalogue.Entries()[0]->boardIdText, "XY4417-001");
    ImageCatalogEntry* picked = catalogue.AddFwImage("画像/ファーム.img", TRUE, nullptr);
    ASSERT_NE(picked, nullptr) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(picked->name, "ファーム.img");
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(ImageCatalogTest, MissingFileAndEmptyPath) {
    // An empty path gives null without an error box, unlike a file that cannot be found.
    EXPECT_EQ(catalogue.AddFwImage("", FALSE, nullptr), nullptr);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(catalogue.AddFwImage("gone.img", FALSE, nullptr), nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
#ifdef _WIN32
    // The system's own words for its error (the backend's test checks them).
    EXPECT_EQ(host.errors[0].rfind("Error opening image file:\n   gone.img\n", 0), 0u);
    EXPECT_EQ(host.errors[0].find("No such file or directory"), std::string::npos);
#else
    EXPECT_EQ(host.errors[0], "Error opening image file:\n   gone.img\nNo such file or directory");
#endif
}

#ifndef _WIN32  // FIFOs and sparse files of POSIX
TEST_F(ImageCatalogTest, OnlyRegularFilesOfAnImagesSizeAreRead) {
    // A plain open of a FIFO for reading waits until someone writes, so a catalogue that opened it
    // that way would hang here.
    ASSERT_EQ(::mkfifo(temp.File("fifo.img").c_str(), 0644), 0);
    std::filesystem::create_directory(temp.File("folder.img"));
    // A valid image at its start, and a size past 4 GiB that must not be cut to 32 bits.
    WriteImage("huge.img", "XY4417-001");
    // Cut to 32 bits this size would be 512, exactly the size of the valid image at the start, and
    // the file would pass. truncate extends the file without writing the gap.
    ASSERT_EQ(::truncate(temp.File("huge.img").c_str(), (1LL << 32) + 512), 0);
    struct Case {
        std::string path;
        const char* reason;
    };
    // /dev/zero has no end, so reading until the end of the file would not return.
    const Case cases[] = {
        {"fifo.img", "Invalid argument"},
        {"folder.img", "Is a directory"},
        {"/dev/zero", "Invalid argument"},
        {"huge.img", "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        host.errors.clear();
        EXPECT_EQ(catalogue.AddFwImage(c.path, TRUE, nullptr), nullptr);
        EXPECT_EQ(host.errors, std::vector<std::string>{"Error opening image file:\n   " + c.path +
                                                        "\n" + c.reason});
    }
    EXPECT_TRUE(catalogue.Entries().empty());
}
#endif

// The files are written out of order to prove the sorting. The extension matches in either case,
// notes.txt is passed over, and the folder named like an image gives no error; the one message
// comes from short.img.
TEST_F(ImageCatalogTest, ScanAddsImageFilesInNameOrderAndSkipsBadOnes) {
    WriteImage("b.img", "XY0002-001");
    WriteImage("a.IMG", "XY0001-001");
    WriteImage("short.img", "XY0003-001", 255);
    WriteImage("notes.txt", "XY0004-001");
    std::filesystem::create_directory(temp.File("folder.img"));
    catalogue.ScanImageFiles();
    std::vector<std::string> names;
    for (const auto& entry : catalogue.Entries())
        names.push_back(entry->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.IMG", "b.img"}));
    EXPECT_EQ(host.errors,
              std::vector<std::string>{"Error: Image file does not have a valid header."});
}

TEST_F(ImageCatalogTest, MatchingComparesTheBoardIdAfterTheFirstCharacter) {
    ImageCatalogEntry* fits = Add("a.img", "XY4417-001");
    // The number starts at the first character here, which does not count as a match; in
    // XY4417-001 it starts at the third.
    Add("b.img", "4417-00100");
    Add("c.img", "XY4418-001");
    EXPECT_EQ(catalogue.FilterFwImages(4417, FALSE, FALSE), std::vector<ImageCatalogEntry*>{fits});
    // Board ID 0 means no filter, so all three images are listed.
    EXPECT_EQ(catalogue.FilterFwImages(0, FALSE, FALSE).size(), 3u);
}

TEST_F(ImageCatalogTest, UserAddedImagesListedOnlyWhenAsked) {
    WriteImage("picked.img", "XY9999-001");
    ImageCatalogEntry* picked = catalogue.AddFwImage("picked.img", TRUE, nullptr);
    EXPECT_TRUE(catalogue.FilterFwImages(4417, FALSE, FALSE).empty());
    // The last argument lists user-added images whatever their board: 9999 does not match 4417,
    // yet the image is there. The middle one asks for the current image, which does not exist in
    // this test.
    EXPECT_EQ(catalogue.FilterFwImages(4417, TRUE, TRUE), std::vector<ImageCatalogEntry*>{picked});
}

// The current image sits at 1997, the list starts at 2000 and goes on in steps of two. Nothing is
// stored as an image at 2004, so the walk ends there and 2006 is not reached.
TEST_F(ImageCatalogTest, BuiltInImagesFromResources) {
    host.AddImage(1997, "XY4417-000", u"current", u"v1");
    host.AddImage(2000, "XY4417-001", u"first", u"v2");
    host.AddImage(2002, "XY4417-002", u"second", u"v3");
    host.AddImage(2006, "XY4417-003", u"unreached", u"v4");
    catalogue.LoadBuiltInImages();
    ASSERT_NE(catalogue.CurrentImage(), nullptr);
    EXPECT_EQ(catalogue.CurrentImage()->name, "current");
    ASSERT_EQ(catalogue.Entries().size(), 2u);
    EXPECT_EQ(catalogue.Entries()[1]->name, "second");
    EXPECT_EQ(catalogue.Entries()[1]->versionText, "v3");
    // A resource has no file date, so the date stays zero.
    EXPECT_EQ(catalogue.Entries()[1]->created.year, 0);
    // The current image comes first when asked for, and only then.
    EXPECT_EQ(catalogue.FilterFwImages(4417, TRUE, FALSE).front(), catalogue.CurrentImage());
    EXPECT_EQ(catalogue.FilterFwImages(4417, FALSE, FALSE).size(), 2u);
}

TEST_F(ImageCatalogTest, BuiltInTextsAreBoundedAndAnInvalidImageEndsTheList) {
    host.AddImage(2000, "XY4417-001", std::u16string(300, u'n'), u"v1");
    // 100 bytes are too short for a header. Name and version are present, so the image itself is
    // what ends the list.
    host.resources[{10, 2002}] = std::vector<BYTE>(100, 0);
    host.AddText(2003, u"bad");
    host.AddText(2004, u"v2");
    catalogue.LoadBuiltInImages();
    // No image at 1997 leaves the current image null but does not stop the list from loading.
    EXPECT_EQ(catalogue.CurrentImage(), nullptr);
    ASSERT_EQ(catalogue.Entries().size(), 1u);
    // The name of 300 characters is cut to 259.
    EXPECT_EQ(catalogue.Entries()[0]->name.size(), 259u);
}

}  // namespace
}  // namespace apptest
