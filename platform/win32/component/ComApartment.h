// A thread's membership of a COM apartment, left again when the object goes.
#pragma once

#include <objbase.h>

namespace platform {

class ComApartment {
public:
    // Joins a single-threaded apartment, the model the driver's objects expect.
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // What joining answered: S_OK, S_FALSE when the thread was in one already,
    // or a failure (then nothing is left at destruction).
    HRESULT Result() const { return m_result; }

    // Joins the calling thread on its first call; it stays joined until the
    // thread ends. Later calls answer what the first one did.
    static HRESULT EnterForThisThread();

private:
    HRESULT m_result;
};

}  // namespace platform
