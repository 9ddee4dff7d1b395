/*
 * Carries out the application's reflash operations by forwarding them to the device it is given.
 * It keeps no state; request text goes from UTF-8 to UTF-16 on the way, and results come back as
 * the device's own codes.
 */
#include "reflash/app/EngineReflashOperations.h"

#include "platform/TextConvert.h"

DWORD EngineReflashOperations::Reflash(CReflashDevice& device, const ReflashRequest& request,
                                       DWORD& newFirmwareId) {
    return device.Reflash(kortext::Utf8ToUtf16(request.imagePath), &newFirmwareId,
                          request.imageBytes, request.imageSize,
                          kortext::Utf8ToUtf16(request.imageName),
                          kortext::Utf8ToUtf16(request.imageDate), request.force);
}

LONG EngineReflashOperations::QueryInfo(CReflashDevice& device, DWORD& firmwareId) {
    return device.QueryInfo(&firmwareId);
}

BOOL EngineReflashOperations::PrepareHandOver(CReflashDevice& device) {
    // Raw register access is left on: the other transport takes the device
    // over in its bootloader.
    if (!device.BeginRMIBackdoor())
        return FALSE;
    RMIDeviceInfo record;
    // QueryDeviceInfo must fill the record first, because EnableFlash works from it; a failed
    // query skips the flash step.
    return device.QueryDeviceInfo(record) && device.EnableFlash(record, FALSE, FALSE);
}
