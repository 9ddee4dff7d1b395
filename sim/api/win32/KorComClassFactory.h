// The class object COM asks the server for: makes the objects of one class and
// keeps the server loaded while it lives or a client locks it.
#pragma once

#include <objbase.h>

#include <atomic>

#include "sim/api/win32/KorComObjects.h"

namespace korcom {

class KorComClassFactory final : public IClassFactory {
public:
    // Holds one reference, as DllGetClassObject hands it out.
    explicit KorComClassFactory(ServedClass served);
    KorComClassFactory(const KorComClassFactory&) = delete;
    KorComClassFactory& operator=(const KorComClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    // Class objects alive and locks held now: the server stays loaded while
    // either, or one of its objects, remains.
    static long LiveFactories() { return s_factories.load(); }
    static long ServerLocks() { return s_locks.load(); }

private:
    ~KorComClassFactory();

    const ServedClass m_class;
    std::atomic<ULONG> m_refs{1};

    static inline std::atomic<long> s_factories{0};
    static inline std::atomic<long> s_locks{0};
};

}  // namespace korcom
