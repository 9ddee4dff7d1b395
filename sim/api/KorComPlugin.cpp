// The emulated driver's component library, libKorCom.so. It reaches the
// emulated touchpad kept in the state file that KORVANTEL_EMULATE names; with
// no such file it has no driver to offer and every creation fails, as on a
// machine whose driver is not installed.
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>

#include "EmulatedKorObjects.h"
#include "EmulationSession.h"

namespace {

std::shared_ptr<sim::EmulatedDriver> CurrentDriver() {
    static std::mutex mutex;
    static std::string openPath;
    static std::unique_ptr<sim::EmulationSession> session;
    std::lock_guard<std::mutex> lock(mutex);
    const char* path = std::getenv(sim::EmulationSession::kEnvironmentVariable);
    const std::string wanted = path ? path : "";
    if (!session || wanted != openPath) {
        session = wanted.empty() ? nullptr : sim::EmulationSession::Open(wanted);
        openPath = wanted;
    }
    return session ? session->Driver() : nullptr;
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
