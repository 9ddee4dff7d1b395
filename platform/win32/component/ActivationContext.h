// An activation context made from a component's manifest, so that objects are
// found through the manifest beside the program rather than the registry.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

class ActivationContext {
public:
    explicit ActivationContext(const std::wstring& manifestPath);
    ~ActivationContext();
    ActivationContext(const ActivationContext&) = delete;
    ActivationContext& operator=(const ActivationContext&) = delete;

    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // The system's error when the context could not be made.
    DWORD Error() const { return m_error; }

    // The context active on this thread for the scope's life.
    class Scope {
    public:
        explicit Scope(const ActivationContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        bool Active() const { return m_active; }

    private:
        ULONG_PTR m_cookie = 0;
        bool m_active = false;
    };

private:
    HANDLE m_handle;
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace platform
