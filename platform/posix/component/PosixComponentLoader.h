// Creates the driver's component objects from its shared library, libKorCom.so.
// The library is taken from beside the program when it comes with its manifest
// file there (a private copy shipped with the program), else from the library path.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/Component.h"

namespace platform {

class PosixComponentLoader : public ComponentLoader {
public:
    static constexpr char kLibraryName[] = "libKorCom.so";
    static constexpr char kManifestSuffix[] = ".manifest";

    // Follows the rule above for the running program.
    PosixComponentLoader();
    // Loads exactly this library file, or by name from the library path.
    explicit PosixComponentLoader(std::string library);
    ~PosixComponentLoader() override;
    PosixComponentLoader(const PosixComponentLoader&) = delete;
    PosixComponentLoader& operator=(const PosixComponentLoader&) = delete;

    HRESULT InitializeThread() override;
    HRESULT CreateInstance(const char* progId, const Guid& iid, void** object) override;

    // The library beside the program in `programDir` when it and its manifest
    // are both there, else empty.
    static std::string LibraryBesideProgram(const std::string& programDir);
    // The same for the running program, found once per process.
    static const std::string& ManifestLibraryPath();
    // In emulation mode: the emulated component built into the lib folder
    // beside the program's bin folder, when it is there; else empty.
    static std::string EmulatedLibrary(const std::string& programDir);

    const std::string& Library() const { return m_library; }

private:
    KorComCreateInstanceFn Factory();

    std::string m_library;
    std::once_flag m_loadOnce;
    void* m_handle = nullptr;
    KorComCreateInstanceFn m_factory = nullptr;
};

// The Linux backend the program's start-up wires into Platform::components:
// with KORVANTEL_EMULATE set, the emulated component of the build when there
// is one; otherwise the driver's library by the rule above.
std::unique_ptr<ComponentLoader> MakePosixComponentLoader();

}  // namespace platform
