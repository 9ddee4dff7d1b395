// Holds one of the driver's component objects for its life. Calls through the
// arrow reach the object, or the do-nothing object when it could not be created.
#pragma once

#include "platform/Component.h"
#include "reflash/transport/api/KorComBinding.h"

template <typename Interface, typename Dummy>
class KorWrap {
public:
    KorWrap(platform::ComponentLoader* loader, const char* progId, const platform::Guid& iid)
        : m_pObject(static_cast<Interface*>(CreateKorObject(loader, progId, iid))) {}
    ~KorWrap() {
        if (m_pObject)
            m_pObject->Release();
    }
    KorWrap(const KorWrap&) = delete;
    KorWrap& operator=(const KorWrap&) = delete;

    Interface* operator->() {
        if (m_pObject)
            return m_pObject;
        return &m_dummy;
    }
    // The object itself; null without a server.
    Interface* Raw() const { return m_pObject; }

private:
    Interface* m_pObject;
    Dummy m_dummy;
};
