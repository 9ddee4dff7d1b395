// The engine's whole-device operations as the application calls them. The
// application reaches the engine only through this interface, so its own
// flows can be checked against scripted results.
#pragma once

#include <string>

#include "Lib/KorTypes.h"
#include "reflash/engine/ReflashDevice.h"

struct ReflashRequest {
    std::string imagePath;  // empty when the image is given in memory
    const BYTE* imageBytes = nullptr;
    DWORD imageSize = 0;
    std::string imageName;  // for the log only
    std::string imageDate;  // for the log only
    BOOL force = FALSE;     // the device was put into its bootloader through another object
};

class ReflashOperations {
public:
    virtual ~ReflashOperations() = default;

    // The reflash result code (0 success).
    virtual DWORD Reflash(CReflashDevice& device, const ReflashRequest& request,
                          DWORD& newFirmwareId) = 0;
    // The device's firmware ID; a result code.
    virtual LONG QueryInfo(CReflashDevice& device, DWORD& firmwareId) = 0;
    // Raw register access, query and flash enable on `device`, so that another
    // transport can take the device over in its bootloader. False on any failure.
    virtual BOOL PrepareHandOver(CReflashDevice& device) = 0;
};
