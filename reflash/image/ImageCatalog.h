// The firmware images the program can offer: built-in images, image files of
// the current folder, the file named on the command line and files the user
// picks. Each is vetted when it enters; the dialogs then ask for the images
// that fit a device's board ID.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lib/KorTypes.h"

// Calendar time, all zero for built-in images.
struct CatalogTime {
    WORD year = 0;
    WORD month = 0;
    WORD dayOfWeek = 0;
    WORD day = 0;
    WORD hour = 0;
    WORD minute = 0;
    WORD second = 0;
    WORD milliseconds = 0;
};

struct ImageCatalogEntry {
    std::string name;         // file name without folder, or the built-in image's name
    std::string boardIdText;  // the header's 10 product ID characters
    std::string versionText;  // "MM/DD/YY" of the file's creation, or the built-in text
    CatalogTime created;
    DWORD size = 0;
    std::vector<BYTE> data;
    BOOL userAdded = FALSE;
};

// A window that owns a message box; null for none.
using OwnerWindow = void*;

// What the catalogue needs of the program round it.
class ImageCatalogHost {
public:
    virtual ~ImageCatalogHost() = default;
    // A localized string by number.
    virtual std::string LoadString(UINT id) = 0;
    // The language of those strings, for the system's own texts (0: the user's).
    virtual LANGID TextLanguage() { return 0; }
    virtual void ShowError(OwnerWindow owner, const std::string& text, UINT captionId) = 0;
    // A raw resource of the program (type 10 for image bytes, 6 for texts); none when missing.
    virtual std::optional<std::vector<BYTE>> LoadRawResource(WORD type, WORD id) = 0;
};

class CImageCatalog {
public:
    static constexpr WORD kCurrentImageResource = 1997;
    static constexpr WORD kFirstBuiltInResource = 2000;

    explicit CImageCatalog(ImageCatalogHost& host) : m_host(host) {}
    CImageCatalog(const CImageCatalog&) = delete;
    CImageCatalog& operator=(const CImageCatalog&) = delete;

    // Header checks; shows its own message and gives the board ID text on success.
    BOOL ValidateFwImage(const BYTE* bytes, DWORD size, std::string& boardIdText,
                         OwnerWindow owner);
    // The entry for the file, added when new; an entry of the same name is
    // returned as it stands. Null when the file is missing or rejected.
    ImageCatalogEntry* AddFwImage(const std::string& path, BOOL userAdded, OwnerWindow owner);
    // Adds every "*.img" file of the current folder.
    void ScanImageFiles();
    // Sets the current image and adds the built-in images.
    void LoadBuiltInImages();
    // The images that fit a board ID (0 fits every image).
    std::vector<ImageCatalogEntry*> FilterFwImages(DWORD boardId, BOOL includeCurrent,
                                                   BOOL includeUserAdded) const;

    const std::vector<std::unique_ptr<ImageCatalogEntry>>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    ImageCatalogEntry* CurrentImage() const { return m_currentImage.get(); }

    // The entry's version text: the creation date as month/day/two-digit year.
    static std::string VersionText(const CatalogTime& created);

private:
    std::unique_ptr<ImageCatalogEntry> LoadBuiltInImage(WORD id);
    std::optional<std::string> LoadResourceText(WORD id);
    ImageCatalogEntry* FindByName(const std::string& name) const;
    void ShowOpenError(OwnerWindow owner, const std::string& path, const std::string& reason);

    ImageCatalogHost& m_host;
    std::vector<std::unique_ptr<ImageCatalogEntry>> m_entries;
    std::unique_ptr<ImageCatalogEntry> m_currentImage;
};
