#include "EmulatedComponentLoader.h"

#include "EmulatedKorObjects.h"

namespace sim {

EmulatedComponentLoader::EmulatedComponentLoader(std::shared_ptr<EmulatedDriver> driver)
    : m_driver(std::move(driver)) {}

HRESULT EmulatedComponentLoader::CreateInstance(const char* progId, const platform::Guid& iid,
                                                void** object) {
    return CreateEmulatedKorObject(m_driver, progId, iid, object);
}

}  // namespace sim
