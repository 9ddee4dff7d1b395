// Builds firmware image files, plain or container, with a correct checksum:
// the image tool writes them and the tests feed them to the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Lib/KorTypes.h"

struct ImageSpec {
    BYTE version = 5;
    std::string productId = "TM4417-001";  // at most 10 characters (FieldRefusal)
    BYTE family = 0;
    BYTE revision = 0;
    std::string bootloaderProtocol = "I2C";  // 16 bytes in the file, zero padded
    std::string uiProtocol = "I2C";
    std::vector<BYTE> lockdown;  // cut to what the version's area holds
    std::vector<BYTE> firmware;
    std::vector<BYTE> config;
};

class ImageBuilder {
public:
    // One plain image.
    static std::vector<BYTE> Build(const ImageSpec& imageSpec);
    // A container of one sub-image per image layout (at most 10), its table at 0xA0.
    static std::vector<BYTE> BuildContainer(const std::vector<ImageSpec>& specs,
                                            const std::string& productId);
    // Why the header cannot carry a text of `imageSpec` whole (a product ID
    // over 10 characters, a protocol name over 16): the reader would take
    // only the part that fits. Empty when every text fits.
    static std::string FieldRefusal(const ImageSpec& imageSpec);
    // The size of the file Build makes, computed without making it.
    static std::uint64_t FileSize(std::uint64_t firmwareSize, std::uint64_t configSize);
    // The size of the file BuildContainer makes of sub-images of these file sizes.
    static std::uint64_t ContainerFileSize(const std::vector<std::uint64_t>& imageSizes);
    // Recomputes the checksum at offset 0.
    static void SetChecksum(std::vector<BYTE>& file);

private:
    static void WriteHeader(std::vector<BYTE>& out, std::size_t base, const ImageSpec& imageSpec);
};
