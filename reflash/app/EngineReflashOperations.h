// The application's reflash operations carried out by the reflash engine.
#pragma once

#include "reflash/app/ReflashOperations.h"

class EngineReflashOperations : public ReflashOperations {
public:
    DWORD Reflash(CReflashDevice& device, const ReflashRequest& request,
                  DWORD& newFirmwareId) override;
    LONG QueryInfo(CReflashDevice& device, DWORD& firmwareId) override;
    BOOL PrepareHandOver(CReflashDevice& device) override;
};
