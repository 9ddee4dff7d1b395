/*
 * Creates a component object through the loader, first initialising the calling thread if its
 * thread-local flag is not yet set. A null loader or a failed creation gives null.
 */
#include "reflash/transport/api/KorComBinding.h"

namespace {

// Set once this thread has been initialised for components.
thread_local bool t_threadInitialized = false;

}  // namespace

void* CreateKorObject(platform::ComponentLoader* loader, const char* progId,
                      const platform::Guid& iid) {
    if (!loader)
        return nullptr;
    if (!t_threadInitialized) {
        loader->InitializeThread();
        t_threadInitialized = true;
    }
    void* object = nullptr;
    if (platform::FAILED(loader->CreateInstance(progId, iid, &object)))
        return nullptr;
    return object;
}
