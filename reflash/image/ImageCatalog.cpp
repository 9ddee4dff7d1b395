/*
 * Gathers firmware images from files and from the program's resources into entries the catalogue
 * owns. Both routes pass through ValidateFwImage, which also extracts the board ID text, before an
 * entry is kept; a refused image is reported through the host and left out. One built-in image is
 * held apart as the current image, the others share a list with the files. FilterFwImages hands
 * out plain pointers to these entries, and since each entry has its own allocation, they stay good
 * when the list grows.
 */
#include "reflash/image/ImageCatalog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Lib/Trace.h"
#include "platform/RegularFile.h"
#include "platform/TextConvert.h"
#include "platform/Utf8Path.h"
#include "reflash/image/ImageChecksum.h"
#include "reflash/image/ImageFileTime.h"
#include "reflash/image/ImageLayout.h"

namespace {

constexpr DWORD kHeaderSize = 256;
constexpr std::size_t kBoardIdOffset = 0x10;
constexpr std::size_t kBoardIdChars = 10;
constexpr WORD kRcData = 10;
constexpr WORD kStringType = 6;
// Texts are copied into a zeroed buffer of 520 bytes: 259 characters and the terminator.
constexpr std::size_t kMaxTextUnits = 259;

constexpr UINT kCaptionImageFile = 1160;
constexpr UINT kErrorOpening = 1161;
constexpr UINT kErrorHeader = 1162;
constexpr UINT kErrorChecksum = 1163;
constexpr UINT kErrorVersion0 = 1164;

// Puts the value together byte by byte, lowest first, so the pointer needs no alignment: 01 02 00
// 00 reads as 0x0201.
DWORD ReadDword(const BYTE* bytes) {
    return bytes[0] | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
           (static_cast<DWORD>(bytes[3]) << 24);
}

std::string FormatText(const std::string& format, const std::string& a, const std::string& b) {
    char buffer[2048];
    // The format may take at most two texts, a first and then b. A result over 2047 bytes is cut.
    std::snprintf(buffer, sizeof buffer, format.c_str(), a.c_str(), b.c_str());
    return buffer;
}

bool HasImageExtension(const std::filesystem::path& file) {
    std::string extension = platform::Utf8FromPath(file.extension());
    // The parameter is unsigned char because tolower is undefined for negative values, which UTF-8
    // bytes can be as plain char. Lowering the case lets ".IMG" match too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".img";
}

}  // namespace

BOOL CImageCatalog::ValidateFwImage(const BYTE* bytes, DWORD size, std::string& boardIdText,
                                    OwnerWindow owner) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::ValidateFwImage");
    // This must come first: the reads below, up to the end of the board ID at 0x19, rely on a full
    // header being there.
    if (!bytes || size < kHeaderSize) {
        m_host.ShowError(owner, m_host.LoadString(kErrorHeader), kCaptionImageFile);
        return FALSE;
    }
    if (ImageFileChecksum(bytes, size) != ReadDword(bytes)) {
        m_host.ShowError(owner, m_host.LoadString(kErrorChecksum), kCaptionImageFile);
        return FALSE;
    }
    if (bytes[7] == 0) {
        m_host.ShowError(owner, m_host.LoadString(kErrorVersion0), kCaptionImageFile);
        return FALSE;
    }
    const char* id = reinterpret_cast<const char*>(bytes + kBoardIdOffset);
    // An ID of the full 10 characters has no terminator, so the search for one stops there.
    boardIdText.assign(id, strnlen(id, kBoardIdChars));
    return TRUE;
}

ImageCatalogEntry* CImageCatalog::AddFwImage(const std::string& path, BOOL userAdded,
                                             OwnerWindow owner) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashDevice::AddFwImage");
    if (path.empty())
        return nullptr;
    // Only a regular file is read, and only up to the largest image there can be.
    platform::RegularFile file(path);
    if (!file.IsOpen()) {
        ShowOpenError(owner, path,
                      platform::SystemErrorText(file.Failure(), m_host.TextLanguage()));
        return nullptr;
    }
    // The file name without its folder is the key. A second file of the same name returns the
    // entry already listed, unchanged and without reading the new file. As the file is opened
    // before this, one that cannot be opened is reported even when its name is listed.
    const std::string name = platform::Utf8FileName(path);
    if (ImageCatalogEntry* existing = FindByName(name))
        return existing;

    platform::FileReadResult read = file.ReadAll(imageformat::kMaxImageFileSize);
    if (!read.Ok()) {
        ShowOpenError(owner, path, platform::SystemErrorText(read, m_host.TextLanguage()));
        return nullptr;
    }
    auto entry = std::make_unique<ImageCatalogEntry>();
    entry->data = std::move(read.bytes);
    // ValidateFwImage has shown its own message by the time it refuses, so nothing more is
    // reported here.
    if (!ValidateFwImage(entry->data.data(), static_cast<DWORD>(entry->data.size()),
                         entry->boardIdText, owner))
        return nullptr;
    entry->name = name;
    entry->size = static_cast<DWORD>(entry->data.size());
    entry->userAdded = userAdded;
    entry->created = ImageFileCreationTime(path);
    entry->versionText = VersionText(entry->created);
    m_entries.push_back(std::move(entry));
    // The move has emptied entry, so the pointer comes from the list.
    return m_entries.back().get();
}

void CImageCatalog::ScanImageFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no files instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(".", error)) {
        std::error_code typeError;
        if (item.is_regular_file(typeError) && HasImageExtension(item.path()))
            files.push_back(platform::Utf8FromPath(item.path().filename()));
    }
    // Listed by name, as the system lists a folder, so the catalogue's order is stable.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        AddFwImage(file, FALSE, nullptr);
}

void CImageCatalog::LoadBuiltInImages() {
    m_currentImage = LoadBuiltInImage(kCurrentImageResource);
    // An image takes its data from id and its texts from id + 1 and id + 2. The next one starts at
    // id + 2, which does not clash because data and texts are looked up under different resource
    // types. The bound keeps id + 2 within a WORD, and the first image that fails to load ends the
    // series.
    for (DWORD id = kFirstBuiltInResource; id + 2 <= 0xFFFF; id += 2) {
        auto entry = LoadBuiltInImage(static_cast<WORD>(id));
        if (!entry)
            break;
        m_entries.push_back(std::move(entry));
    }
}

std::vector<ImageCatalogEntry*> CImageCatalog::FilterFwImages(DWORD boardId, BOOL includeCurrent,
                                                              BOOL includeUserAdded) const {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::FilterFwImages");
    const std::string boardText = std::to_string(boardId);
    // A board number at the very start of the text is a part number, not a board ID.
    const auto matches = [&](const ImageCatalogEntry& image) {
        // Board 0 matches every image. Otherwise the number is searched from the second character
        // on: 4417 is found in "TM4417-001" but not in "4417-001".
        return boardId == 0 || image.boardIdText.find(boardText, 1) != std::string::npos;
    };
    std::vector<ImageCatalogEntry*> result;
    // The current image comes first in the result when it is asked for and matches.
    if (includeCurrent && m_currentImage && matches(*m_currentImage))
        result.push_back(m_currentImage.get());
    for (const auto& entry : m_entries) {
        // With includeUserAdded, images the user added are listed whatever board they name.
        if (matches(*entry) || (includeUserAdded && entry->userAdded))
            result.push_back(entry.get());
    }
    return result;
}

std::string CImageCatalog::VersionText(const CatalogTime& created) {
    char buffer[32];
    // 5 March 2024 becomes "03/05/24".
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", created.month, created.day,
                  created.year - 2000);
    return buffer;
}

std::unique_ptr<ImageCatalogEntry> CImageCatalog::LoadBuiltInImage(WORD id) {
    auto bytes = m_host.LoadRawResource(kRcData, id);
    auto name = LoadResourceText(static_cast<WORD>(id + 1));
    auto version = LoadResourceText(static_cast<WORD>(id + 2));
    // Data, name and version must all be present. A missing one returns null without a message,
    // which is how the series of built-in images normally ends.
    if (!bytes || !name || !version)
        return nullptr;
    auto entry = std::make_unique<ImageCatalogEntry>();
    if (!ValidateFwImage(bytes->data(), static_cast<DWORD>(bytes->size()), entry->boardIdText,
                         nullptr))
        return nullptr;
    entry->name = std::move(*name);
    entry->versionText = std::move(*version);
    // The size has to be read before the next line moves the bytes away.
    entry->size = static_cast<DWORD>(bytes->size());
    entry->data = std::move(*bytes);
    return entry;
}

std::optional<std::string> CImageCatalog::LoadResourceText(WORD id) {
    auto raw = m_host.LoadRawResource(kStringType, id);
    if (!raw)
        return std::nullopt;
    std::u16string text;
    // Each character is two bytes, low byte first, so 41 00 gives "A". An odd last byte is
    // ignored, and a zero character ends the text early.
    for (std::size_t i = 0; i + 1 < raw->size() && text.size() < kMaxTextUnits; i += 2) {
        const char16_t unit = static_cast<char16_t>((*raw)[i] | ((*raw)[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return kortext::Utf16ToUtf8(text);
}

ImageCatalogEntry* CImageCatalog::FindByName(const std::string& name) const {
    // Compares names exactly, case included, and does not look at the current image, which is
    // outside this list.
    for (const auto& entry : m_entries) {
        if (entry->name == name)
            return entry.get();
    }
    return nullptr;
}

void CImageCatalog::ShowOpenError(OwnerWindow owner, const std::string& path,
                                  const std::string& reason) {
    m_host.ShowError(owner, FormatText(m_host.LoadString(kErrorOpening), path, reason),
                     kCaptionImageFile);
}
