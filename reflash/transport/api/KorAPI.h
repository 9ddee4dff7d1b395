// The driver's "KorCom.KorAPI" object, which walks and refreshes its devices.
#pragma once

#include "reflash/transport/api/DummyKorObjects.h"
#include "reflash/transport/api/KorWrap.h"

class KorAPI : public KorWrap<platform::IKorAPI, CDummyKorAPI> {
public:
    explicit KorAPI(platform::ComponentLoader* loader)
        : KorWrap(loader, platform::kProgIdKorAPI, platform::IID_IKorAPI) {}
};
