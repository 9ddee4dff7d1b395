// The emulated driver's component library, libKorCom.so. It reaches the
// emulated touchpad kept in the state file that KORVANTEL_EMULATE names; with
// no such file it has no driver to offer and every creation fails, as on a
// machine whose driver is not installed.
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/Platform.h"
#include "sim/TouchpadState.h"
#include "sim/api/EmulatedKorObjects.h"

namespace {

// The driver over the state file KORVANTEL_EMULATE names now. Objects made
// earlier keep their own driver (and its file) alive until they are released.
std::shared_ptr<sim::EmulatedDriver> CurrentDriver() {
    static std::mutex mutex;
    static std::string openPath;
    static std::shared_ptr<sim::EmulatedDriver> driver;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string wanted = sim::TouchpadState::EmulationPath();
    if (wanted != openPath || (!driver && !wanted.empty())) {
        driver.reset();
        platform::Clock* clock = platform::DefaultPlatform().clock;
        if (!wanted.empty() && clock)
            driver = sim::EmulatedDriver::OpenStateFile(wanted, *clock);
        openPath = wanted;
    }
    return driver;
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
