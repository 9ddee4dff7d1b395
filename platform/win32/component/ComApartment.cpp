#include "platform/win32/component/ComApartment.h"

namespace platform {

ComApartment::ComApartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
    // Every successful join, S_FALSE included, is balanced by one leave.
    if (SUCCEEDED(m_result))
        ::CoUninitialize();
}

HRESULT ComApartment::EnterForThisThread() {
    thread_local ComApartment apartment;
    return apartment.Result();
}

}  // namespace platform
