// Reference counting and interface lookup for the emulator's component
// objects: created holding one reference, deleted by the last Release.
#pragma once

#include <atomic>

#include "platform/Component.h"

namespace sim {

// Objects of this module alive now: a component server may be unloaded only
// when none is left.
inline std::atomic<long> g_liveComponentObjects{0};

template <typename Interface>
class ComponentObject : public Interface {
public:
    explicit ComponentObject(const platform::Guid& iid) : m_iid(iid) { ++g_liveComponentObjects; }
    ComponentObject(const ComponentObject&) = delete;
    ComponentObject& operator=(const ComponentObject&) = delete;

    HRESULT QueryInterface(const platform::Guid& iid, void** object) override {
        if (!object)
            return platform::E_POINTER;
        if (iid != m_iid && iid != platform::IID_IUnknown) {
            *object = nullptr;
            return platform::E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<Interface*>(this);
        return platform::S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~ComponentObject() { --g_liveComponentObjects; }

private:
    const platform::Guid m_iid;
    std::atomic<ULONG> m_refs{1};
};

}  // namespace sim
