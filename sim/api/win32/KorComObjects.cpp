/*
 * Bridges the COM server's plain types to the emulator: a served class becomes a ProgID, the raw
 * identifier a Guid, and the current driver backs the new object.
 */
#include "sim/api/win32/KorComObjects.h"

#include <cstring>
#include <type_traits>

#include "platform/Component.h"
#include "platform/Environment.h"
#include "platform/win32/Win32Clock.h"
#include "sim/api/ComponentObject.h"
#include "sim/api/EmulatedKorObjects.h"
#include "sim/api/StateFileDriver.h"

namespace korcom {

// CreateObject copies the caller's identifier byte for byte, which needs exactly this size and a
// trivially copyable type.
static_assert(sizeof(platform::Guid) == 16 && std::is_trivially_copyable_v<platform::Guid>);
static_assert(std::is_same_v<HRESULT, Result>);

namespace {

// The clock is static because it goes by reference to a driver that StateFileDriver keeps after
// this call returns. The variable is looked up on each call, so a changed path counts from the
// next creation.
std::shared_ptr<sim::EmulatedDriver> CurrentDriver() {
    // The emulated device keeps the protocol's times for real, as a driver would.
    static platform::Win32Clock clock;
    const std::string statePath = platform::LookupEnvironment("KORVANTEL_EMULATE").value_or("");
    return sim::StateFileDriver(statePath, clock);
}

}  // namespace

const char* ProgIdOf(ServedClass served) {
    return served == ServedClass::KorAPI ? platform::kProgIdKorAPI
                                         : platform::kProgIdPointingDevice;
}

Result CreateObject(ServedClass served, const void* iid, void** object) {
    platform::Guid wanted;
    std::memcpy(&wanted, iid, sizeof(wanted));
    return sim::CreateEmulatedKorObject(CurrentDriver(), ProgIdOf(served), wanted, object);
}

long LiveObjects() {
    return sim::g_liveComponentObjects.load();
}

}  // namespace korcom
