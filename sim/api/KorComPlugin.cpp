// The emulated driver's component library, libKorCom.so. It reaches the
// emulated touchpad kept in the state file that KORVANTEL_EMULATE names; with
// no such file it has no driver to offer and every creation fails, as on a
// machine whose driver is not installed.
#include <type_traits>

#include "platform/Platform.h"
#include "sim/TouchpadState.h"
#include "sim/api/EmulatedKorObjects.h"
#include "sim/api/StateFileDriver.h"

namespace {

std::shared_ptr<sim::EmulatedDriver> CurrentDriver() {
    platform::Clock* clock = platform::DefaultPlatform().clock;
    if (!clock)
        return nullptr;
    return sim::StateFileDriver(sim::TouchpadState::EmulationPath(), *clock);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT KorComCreateInstance(
    const char* progId, const platform::Guid* iid, void** object) {
    if (!iid)
        return platform::E_POINTER;
    return sim::CreateEmulatedKorObject(CurrentDriver(), progId, *iid, object);
}
static_assert(std::is_same_v<decltype(&KorComCreateInstance), KorComCreateInstanceFn>,
              "the exported factory must match the loader's signature");
