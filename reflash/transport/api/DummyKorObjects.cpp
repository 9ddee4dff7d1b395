/*
 * QueryInterface of the do-nothing objects nulls the caller's pointer, if one is given, and fails,
 * so no stale pointer remains.
 */
#include "reflash/transport/api/DummyKorObjects.h"

namespace {

HRESULT NoInterface(void** object) {
    if (object)
        *object = nullptr;
    return platform::E_UNEXPECTED;
}

}  // namespace

HRESULT CDummyKorAPI::QueryInterface(const platform::Guid&, void** object) {
    return NoInterface(object);
}

HRESULT CDummyKorDevice::QueryInterface(const platform::Guid&, void** object) {
    return NoInterface(object);
}
