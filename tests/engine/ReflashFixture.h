// A whole reflash against the emulated touchpad in virtual time.
#pragma once

#include <memory>

#include "sim/RegisterReflashDevice.h"
#include "sim/Touchpad.h"
#include "tests/engine/EngineTestSupport.h"

namespace enginetest {

class ReflashFixture : public VirtualTimeTest {
protected:
    ReflashFixture() {
        // Gives a firmware area of 4 * 16 = 64 bytes and a configuration area of 2 * 16 = 32
        // bytes; tests with literal sizes and sleep counts rely on this geometry.
        params.blockSize = 16;
        params.firmwareBlockCount = 4;
        params.configBlockCount = 2;
        params.buildId = 1000;
    }

    // Builds the touchpad and its register face from `params` and `face`.
    void Build(BOOL erase = TRUE) {
        touchpad = std::make_unique<sim::Touchpad>(params, clock);
        device = std::make_unique<sim::RegisterReflashDevice>(*touchpad, face, erase);
    }
    std::vector<BYTE> Image(std::uint32_t buildId, BYTE version = 5) const {
        return ImageBuilder::Build(SpecFor(params, buildId, version));
    }
    DWORD Run(const std::vector<BYTE>& image, BOOL force = FALSE) {
        // Preset to a value no test expects, so that a 0 or a build id found afterwards must have
        // been stored by Reflash.
        newId = 0xDEADBEEF;
        return device->Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                               u"VR2000.img", u"08/13/13", force);
    }

    sim::TouchpadParams params;
    sim::RegisterFaceOptions face;
    std::unique_ptr<sim::Touchpad> touchpad;
    // Declared after the touchpad it is built on, so it is destroyed first.
    std::unique_ptr<sim::RegisterReflashDevice> device;
    DWORD newId = 0;
};

}  // namespace enginetest
