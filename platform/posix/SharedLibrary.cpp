/*
 * Loads a library with dlopen and looks up its symbols through an owning object, whose destructor
 * gives the handle back with dlclose.
 */
#include "platform/posix/SharedLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace platform {

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::string& path, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror clears its message once read, so one call's result is kept; a null would
        // otherwise be assigned to the string.
        const char* why = ::dlerror();
        error = why ? why : "cannot load " + path;
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() {
    ::dlclose(m_handle);
}

void* SharedLibrary::Symbol(const char* name) const {
    return ::dlsym(m_handle, name);
}

std::string SharedLibrary::ProgramDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

}  // namespace platform
