// The image catalogue's vetting of a file (AddFwImage) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/InputFile.h"
#include "reflash/image/ImageCatalog.h"

namespace {

// Supplies the catalogue's strings without a resource table, discards its error boxes and reports
// every raw resource as absent.
class SilentHost : public ImageCatalogHost {
public:
    std::string LoadString(UINT) override { return "%s %d"; }
    void ShowError(OwnerWindow, const std::string&, UINT) override {}
    std::optional<std::vector<BYTE>> LoadRawResource(WORD, WORD) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the folder is made once and each input overwrites the same file.
    static const fuzzsupport::InputFile file("catalog", "fuzz.img");
    const std::string& path = file.Write(data, size);
    SilentHost host;
    CImageCatalog catalog(host);
    catalog.AddFwImage(path, TRUE, nullptr);
    // Runs whatever AddFwImage returned, so filtering also follows a refused file.
    catalog.FilterFwImages(0, TRUE, TRUE);
    return 0;
}
