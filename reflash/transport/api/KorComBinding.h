// Creates one of the driver's component objects for a wrapper, initialising the
// calling thread for components on its first creation.
#pragma once

#include "platform/Component.h"

// The interface pointer holding one reference, or null when the object cannot
// be created (no loader, no component, or the component refused).
void* CreateKorObject(platform::ComponentLoader* loader, const char* progId,
                      const platform::Guid& iid);
