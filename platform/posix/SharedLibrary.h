// A shared library loaded at run time. Every symbol is bound at load, so a
// library that does not fit the program fails there and not in the middle of
// a run; it is never unmapped, since toolkits leave handlers behind.
#pragma once

#include <memory>
#include <string>

namespace platform {

class SharedLibrary {
public:
    // Null with `error` set when the library cannot be loaded.
    static std::unique_ptr<SharedLibrary> Open(const std::string& path, std::string& error);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Null when the library has no such symbol.
    void* Symbol(const char* name) const;

    // The folder of the running program; empty when it cannot be read.
    static std::string ProgramDirectory();

private:
    explicit SharedLibrary(void* handle) : m_handle(handle) {}
    void* m_handle;
};

}  // namespace platform
