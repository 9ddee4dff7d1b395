// The driver's "KorCom.PointingDevice" object. Besides the calls through the
// arrow, the shortcuts answer 0, false or an empty text without a server and
// then make no call at all.
#pragma once

#include <string>

#include "reflash/transport/api/DummyKorObjects.h"
#include "reflash/transport/api/KorWrap.h"

class KorDevice : public KorWrap<platform::IKorDevice, CDummyKorDevice> {
public:
    explicit KorDevice(platform::ComponentLoader* loader)
        : KorWrap(loader, platform::kProgIdPointingDevice, platform::IID_IKorDevice) {}

    // The property's value; 0 without a server or when the read fails.
    DWORD ReadPropertyShortcut(DWORD id) const;
    // Whether the write succeeded; false without a server.
    bool WritePropertyShortcut(DWORD id, DWORD value) const;
    // The text property (narrow, UTF-8); empty without a server or on failure.
    std::string ReadStringPropertyShortcut(DWORD id) const;
};
