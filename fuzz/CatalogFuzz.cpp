// The image catalogue's vetting of a file (AddFwImage) on arbitrary bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "reflash/image/ImageCatalog.h"

namespace {

class SilentHost : public ImageCatalogHost {
public:
    std::string LoadString(UINT) override { return "%s %d"; }
    void ShowError(OwnerWindow, const std::string&, UINT) override {}
    std::optional<std::vector<BYTE>> LoadRawResource(WORD, WORD) override { return std::nullopt; }
};

std::string ImagePath() {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("korvantel-fuzz-catalog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return (folder / "fuzz.img").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ImagePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SilentHost host;
    CImageCatalog catalog(host);
    catalog.AddFwImage(path, TRUE, nullptr);
    catalog.FilterFwImages(0, TRUE, TRUE);
    return 0;
}
