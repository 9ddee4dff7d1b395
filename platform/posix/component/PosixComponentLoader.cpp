#include "platform/posix/component/PosixComponentLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Lib/Trace.h"

namespace platform {

namespace {

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string ProgramDirectory() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

}  // namespace

PosixComponentLoader::PosixComponentLoader()
    : PosixComponentLoader(ManifestLibraryPath().empty() ? std::string(kLibraryName)
                                                         : ManifestLibraryPath()) {}

PosixComponentLoader::PosixComponentLoader(std::string library) : m_library(std::move(library)) {}

PosixComponentLoader::~PosixComponentLoader() {
    if (m_handle)
        ::dlclose(m_handle);
}

std::string PosixComponentLoader::LibraryBesideProgram(const std::string& programDir) {
    if (programDir.empty())
        return {};
    std::filesystem::path library = std::filesystem::path(programDir) / kLibraryName;
    std::filesystem::path manifest = library;
    manifest += kManifestSuffix;
    return IsFile(library) && IsFile(manifest) ? library.string() : std::string();
}

const std::string& PosixComponentLoader::ManifestLibraryPath() {
    static const std::string path = LibraryBesideProgram(ProgramDirectory());
    return path;
}

std::string PosixComponentLoader::EmulatedLibrary(const std::string& programDir) {
    if (programDir.empty())
        return {};
    std::filesystem::path library =
        std::filesystem::path(programDir).parent_path() / "lib" / kLibraryName;
    return IsFile(library) ? library.string() : std::string();
}

HRESULT PosixComponentLoader::InitializeThread() {
    // A shared library's objects need no per-thread set-up; the call keeps the
    // place where a threaded component model would initialise.
    return S_OK;
}

KorComCreateInstanceFn PosixComponentLoader::Factory() {
    std::call_once(m_loadOnce, [this] {
        // Never unmapped: objects the library made, and the state its own
        // statics hold, may outlive this loader; unloading would leave them
        // pointing into code that is gone.
        m_handle = ::dlopen(m_library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle) {
            const char* why = ::dlerror();
            m_loadError = why ? why : "cannot load " + m_library;
            return;
        }
        ::dlerror();  // only the lookup's own failure is to be read below
        m_factory =
            reinterpret_cast<KorComCreateInstanceFn>(::dlsym(m_handle, KORCOM_FACTORY_SYMBOL));
        if (!m_factory) {
            const char* why = ::dlerror();
            m_loadError = why ? why : m_library + " has no " KORCOM_FACTORY_SYMBOL;
        }
    });
    // Said on every attempt, so each failed creation in the log shows its cause.
    if (!m_factory)
        TRACE_LINE(TRACE_ERROR, "Cannot load the driver component: %s\n", m_loadError.c_str());
    return m_factory;
}

HRESULT PosixComponentLoader::CreateInstance(const char* progId, const Guid& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!progId)
        return E_INVALIDARG;
    KorComCreateInstanceFn factory = Factory();
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    return factory(progId, &iid, object);
}

std::unique_ptr<ComponentLoader> MakePosixComponentLoader() {
    const char* emulate = std::getenv("KORVANTEL_EMULATE");
    if (emulate && *emulate) {
        std::string emulated = PosixComponentLoader::EmulatedLibrary(ProgramDirectory());
        if (!emulated.empty())
            return std::make_unique<PosixComponentLoader>(emulated);
    }
    return std::make_unique<PosixComponentLoader>();
}

}  // namespace platform
