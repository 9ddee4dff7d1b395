// KorCom.dll as COM sees it: its class objects, the objects they make, their
// reference counts and interface answers, and when the server may be unloaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/win/ProgramRun.h"

#include <objbase.h>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

GUID FromText(const wchar_t* text) {
    GUID guid{};
    EXPECT_EQ(::IIDFromString(text, &guid), S_OK) << "bad identifier in the test";
    return guid;
}

const GUID kClassKorAPI = FromText(L"{0E1C85FD-9A4D-4AE0-B060-C0937B75AF4A}");
const GUID kClassPointingDevice = FromText(L"{D43BCA83-E916-4407-9EF8-2560EED4B984}");
const GUID kIKorAPI = FromText(L"{6D2B1F40-93C8-4E57-A1D6-3F8E0B7C2A95}");
const GUID kIKorDevice = FromText(L"{A3C7E912-5B04-4F6D-8E21-C49D7F60B318}");

std::wstring ServerPath() {
    return (fs::path(wintest::ProgramFolder()) / "KorCom.dll").wstring();
}

// The server loaded into the test, its exports, and an emulated touchpad for
// its objects.
class KorComServerTest : public ::testing::Test {
protected:
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

    // The state file must exist and be named in the environment before a test asks for an object,
    // so the simulator runs to its end here first.
    void SetUp() override {
        m_module = ::LoadLibraryW(ServerPath().c_str());
        ASSERT_NE(m_module, nullptr) << "KorCom.dll not built beside the programs";
        // The step through void* keeps compilers from warning about a cast between unrelated
        // function types.
        m_getClassObject = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(::GetProcAddress(m_module, "DllGetClassObject")));
        m_canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
            reinterpret_cast<void*>(::GetProcAddress(m_module, "DllCanUnloadNow")));
        ASSERT_TRUE(m_getClassObject && m_canUnloadNow);
        const wintest::Outcome made = wintest::Run(
            {"\"" + (fs::path(wintest::ProgramFolder()) / "korvantel-sim.exe").string() +
                 "\" create touchpad.state --force",
             m_dir.Path(),
             {}});
        ASSERT_EQ(made.status, 0) << made.err;
        Emulate((fs::path(m_dir.Path()) / "touchpad.state").wstring());
    }
    // The creation attempt is expected to fail and give no object, so only the factory is
    // released. That must come before FreeLibrary, since the factory's code lies in the module.
    void TearDown() override {
        // One creation without a state file lets the server drop its touchpad.
        Emulate(L"");
        IClassFactory* factory = ClassObject(kClassKorAPI);
        if (factory) {
            void* object = nullptr;
            factory->CreateInstance(nullptr, kIKorAPI, &object);
            factory->Release();
        }
        if (m_module)
            ::FreeLibrary(m_module);
    }

    // An empty path removes the variable instead of setting it to an empty text. The server runs
    // inside the test's process and so shares this environment.
    static void Emulate(const std::wstring& statePath) {
        ::SetEnvironmentVariableW(L"KORVANTEL_EMULATE",
                                  statePath.empty() ? nullptr : statePath.c_str());
    }
    // The caller owns the reference returned and must release it, or the server stays in use. A
    // failure is reported without stopping the test, as ASSERT cannot be used in a function that
    // returns a value; callers therefore check for null.
    IClassFactory* ClassObject(REFCLSID clsid) {
        void* factory = nullptr;
        EXPECT_EQ(m_getClassObject(clsid, IID_IClassFactory, &factory), S_OK);
        return static_cast<IClassFactory*>(factory);
    }
    HRESULT CanUnloadNow() { return m_canUnloadNow(); }

    HMODULE m_module = nullptr;
    GetClassObjectFn m_getClassObject = nullptr;
    CanUnloadNowFn m_canUnloadNow = nullptr;

private:
    // Destroyed with the fixture, after TearDown has made the server let go of the state file in
    // it.
    testsupport::TempDir m_dir;
};

TEST_F(KorComServerTest, OnlyItsOwnClassesAreServed) {
    const GUID other = FromText(L"{00000000-1111-2222-3333-444444444444}");
    // Starts as a non-null pointer, so the null check below proves that the server cleared it on
    // failure.
    void* factory = &factory;
    EXPECT_EQ(m_getClassObject(other, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(m_getClassObject(kClassKorAPI, IID_IClassFactory, nullptr), E_POINTER);
    // The refused requests must not have left anything counted as alive.
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(KorComServerTest, ClassObjectAnswersItsOwnInterfacesOnly) {
    IClassFactory* factory = ClassObject(kClassPointingDevice);
    ASSERT_NE(factory, nullptr);
    void* answer = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &answer), S_OK);
    EXPECT_EQ(answer, static_cast<IUnknown*>(factory));
    // Gives back the reference QueryInterface added, so that the factory's last Release below can
    // reach 0.
    static_cast<IUnknown*>(answer)->Release();
    answer = &answer;
    EXPECT_EQ(factory->QueryInterface(kIKorDevice, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    // The driver's objects are never part of another.
    answer = &answer;
    // Any non-null outer object asks for aggregation; the factory itself serves as one here.
    EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &answer), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// Follows the count through each step: 1 from CreateInstance, 2 after QueryInterface, 3 after
// AddRef, then 2, 1 and at last 0. The refused queries in between must not change it, which the
// final 0 shows.
TEST_F(KorComServerTest, ObjectsCountTheirReferencesAndKeepOneIdentity) {
    struct Case {
        const GUID* clsid;
        const GUID* iid;
        const GUID* otherIid;
    };
    for (const Case& c : {Case{&kClassKorAPI, &kIKorAPI, &kIKorDevice},
                          Case{&kClassPointingDevice, &kIKorDevice, &kIKorAPI}}) {
        IClassFactory* factory = ClassObject(*c.clsid);
        ASSERT_NE(factory, nullptr);
        IUnknown* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, *c.iid, reinterpret_cast<void**>(&object)),
                  S_OK);
        // With the factory gone, the S_FALSE further down can come only from the object.
        factory->Release();

        IUnknown* identity = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // COM tells whether two pointers mean the same object by comparing their IUnknown
        // pointers.
        EXPECT_EQ(identity, object);
        EXPECT_EQ(object->AddRef(), 3u);
        EXPECT_EQ(identity->Release(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        void* other = &other;
        EXPECT_EQ(object->QueryInterface(*c.otherIid, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(object->QueryInterface(*c.iid, nullptr), E_POINTER);

        EXPECT_EQ(CanUnloadNow(), S_FALSE) << "an object is alive";
        EXPECT_EQ(object->Release(), 0u);
        EXPECT_EQ(CanUnloadNow(), S_OK);
    }
}

// Takes the lock through one class's factory and undoes it through the other's, which works only
// if the lock count belongs to the whole server and outlives the factory that raised it.
TEST_F(KorComServerTest, ClassObjectsAndLocksKeepTheServerLoaded) {
    IClassFactory* factory = ClassObject(kClassKorAPI);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a class object is alive";
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the server is locked";

    factory = ClassObject(kClassPointingDevice);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // An unlock without its lock leaves the count where it is.
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(factory->Release(), 0u);
    // Had the surplus unlock lowered the count below zero, the server would not be back at its
    // resting state here.
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// The class object is still handed out without a state file; the refusal comes only when an object
// is asked for.
TEST_F(KorComServerTest, WithoutAStateFileNoObjectIsMade) {
    Emulate(L"");
    IClassFactory* factory = ClassObject(kClassKorAPI);
    ASSERT_NE(factory, nullptr);
    void* object = &object;
    EXPECT_EQ(factory->CreateInstance(nullptr, kIKorAPI, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    factory->Release();
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

// Genuine activation: COM finds the server through its manifest, loads it and
// hands out its objects; when they are released it may go again.
TEST_F(KorComServerTest, ActivatedThroughItsManifestAndFreedAfterwards) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // The manifest lies beside the server as KorCom.dll.manifest.
    const std::wstring manifest = ServerPath() + L".manifest";
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.lpSource = manifest.c_str();
    HANDLE context = ::CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE);
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(::ActivateActCtx(context, &cookie));
    CLSID clsid{};
    // The ProgID is looked up while the context is active, so the manifest can answer without the
    // class being registered on the machine.
    EXPECT_EQ(::CLSIDFromProgID(L"KorCom.PointingDevice", &clsid), S_OK);
    // The context may answer an identifier of its own for the class: only
    // creating through it tells.
    IUnknown* device = nullptr;
    // Checked with EXPECT so that a failure still reaches the two calls that deactivate and
    // release the context; the ASSERT on the pointer waits until after them.
    EXPECT_EQ(::CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, kIKorDevice,
                                 reinterpret_cast<void**>(&device)),
              S_OK);
    ::DeactivateActCtx(0, cookie);
    ::ReleaseActCtx(context);
    ASSERT_NE(device, nullptr);
    // COM loaded the same file this test holds: one module, one count.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(device->Release(), 0u);
    // Only the server's count is back to nothing. The module itself stays mapped through the
    // fixture's own LoadLibraryW reference, so calling the export here is still valid, and
    // TearDown frees it.
    EXPECT_EQ(CanUnloadNow(), S_OK);
    ::CoFreeUnusedLibraries();
    ::CoUninitialize();
}

}  // namespace
