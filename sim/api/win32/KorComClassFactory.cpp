/*
 * Hands out objects of one served class under COM's reference counting, while two static counters
 * record the live factories and the held locks.
 */
#include "sim/api/win32/KorComClassFactory.h"

namespace korcom {

KorComClassFactory::KorComClassFactory(ServedClass served) : m_class(served) {
    ++s_factories;
}

KorComClassFactory::~KorComClassFactory() {
    --s_factories;
}

HRESULT KorComClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
}

ULONG KorComClassFactory::AddRef() {
    return ++m_refs;
}

ULONG KorComClassFactory::Release() {
    // The result is kept in a local because the object, and m_refs with it, is gone after the
    // delete.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT KorComClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The driver's objects are never part of another object.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return korcom::CreateObject(m_class, &iid, object);
}

HRESULT KorComClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ++s_locks;
        return S_OK;
    }
    // An unlock without its lock must not let the count run below zero.
    long held = s_locks.load();
    // A failed exchange reloads held, a successful one leaves the old value in it. With one lock,
    // the first unlock sees 1 and returns S_OK; a second sees 0, skips the loop and returns
    // E_UNEXPECTED.
    while (held > 0 && !s_locks.compare_exchange_weak(held, held - 1)) {
    }
    return held > 0 ? S_OK : E_UNEXPECTED;
}

}  // namespace korcom
