/*
 * Loads a manifest into an activation context and, through Scope, makes it current on the calling
 * thread; if loading fails, the handle stays invalid and both Scope and the destructor leave the
 * system alone.
 */
#include "platform/win32/component/ActivationContext.h"

namespace platform {

ActivationContext::ActivationContext(const std::wstring& manifestPath) {
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.lpSource = manifestPath.c_str();
    m_handle = ::CreateActCtxW(&request);
    if (m_handle == INVALID_HANDLE_VALUE)
        m_error = ::GetLastError();
}

ActivationContext::~ActivationContext() {
    if (Valid())
        ::ReleaseActCtx(m_handle);
}

ActivationContext::Scope::Scope(const ActivationContext& context) {
    if (context.Valid())
        m_active = ::ActivateActCtx(context.m_handle, &m_cookie) != FALSE;
}

// The cookie belongs to the thread that activated the context, so a Scope must end on that same
// thread.
ActivationContext::Scope::~Scope() {
    if (m_active)
        ::DeactivateActCtx(0, m_cookie);
}

}  // namespace platform
