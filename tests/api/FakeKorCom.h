// Scriptable stand-ins for the driver's component objects and their loader.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace testsupport {

using namespace platform;

// Counts references; never deletes itself (the test owns it).
template <typename Interface>
class FakeRefCounted : public Interface {
public:
    // Clears the result and refuses whatever is asked; FakeComponentLoader hands out the typed
    // pointers instead.
    HRESULT QueryInterface(const Guid&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    // Starts at 0 and the loader adds one per object handed out, so balanced use ends at 0 again.
    int refs = 0;
};

// Answers from tables the test fills. Property reads and writes, attaches and block writes are
// logged before their outcome is decided, so refused calls appear in the logs too.
class FakeKorDevice : public FakeRefCounted<KorDeviceReservedSlots<E_NOTIMPL>> {
public:
    struct Write {
        DWORD id;
        DWORD value;
        friend bool operator==(const Write&, const Write&) = default;
    };
    struct BlockWrite {
        DWORD id;
        WORD address;
        std::vector<BYTE> data;
    };

    // Per-device properties by handle; the attached device answers.
    std::map<DWORD, std::map<DWORD, DWORD>> devices;
    // Attaching to one of these fails and leaves the earlier attachment in place.
    std::set<DWORD> refusedHandles;
    // No device yet. Props() then looks under this key, which is empty unless a test fills it, so
    // property reads fail.
    DWORD attached = 0xFFFFFFFF;
    std::vector<DWORD> attachCalls;
    std::string name = "Korvantel TouchPad";

    // Register traffic: outcomes consumed one per call, true = the call fails.
    std::vector<BYTE> registers = std::vector<BYTE>(0x10000);
    // An empty script means success: {false, true} passes the first call, fails the second and
    // passes the rest.
    std::deque<bool> registerReadFailures;
    std::deque<bool> registerWriteFailures;
    bool blockWriteFails = false;
    // Applies to plain properties; register writes follow registerWriteFailures instead.
    std::set<DWORD> refusedWrites;

    std::vector<DWORD> propertyReads;  // every id read, register reads included
    std::vector<Write> writes;
    std::vector<BlockWrite> blockWrites;

    // Creates an empty table for a handle that has none, so a lookup fails instead of throwing.
    std::map<DWORD, DWORD>& Props() { return devices[attached]; }

    HRESULT ReadProperty(DWORD id, DWORD* value) override {
        propertyReads.push_back(id);
        if (id == korprop::kRmiRegister) {
            // Decided before *value changes: it carries the register address in and the content
            // out, so after a failure the address is still there for a retry.
            if (Take(registerReadFailures))
                return E_FAIL;
            *value = registers[*value & 0xFFFF];
            return S_OK;
        }
        auto& props = Props();
        auto found = props.find(id);
        if (found == props.end())
            return E_FAIL;
        *value = found->second;
        return S_OK;
    }
    HRESULT ReadStringProperty(DWORD id, char* buffer, DWORD* length) override {
        // *length is the buffer size on entry and must leave room for the final zero: the default
        // name has 18 characters and needs 19. On return it is the length without that zero.
        if (id != korprop::kDeviceName || name.size() + 1 > *length)
            return E_FAIL;
        name.copy(buffer, name.size());
        buffer[name.size()] = 0;
        *length = static_cast<DWORD>(name.size());
        return S_OK;
    }
    HRESULT WriteProperty(DWORD id, DWORD value) override {
        writes.push_back({id, value});
        if (id == korprop::kRmiRegister || id == korprop::kRmiCommandRegister) {
            if (Take(registerWriteFailures))
                return E_FAIL;
            // The address sits in the high 16 bits and the byte in the low 8: 0x00E90012 stores
            // 0x12 at 0x00E9.
            registers[value >> 16] = static_cast<BYTE>(value);
            return S_OK;
        }
        return refusedWrites.count(id) ? E_FAIL : S_OK;
    }
    HRESULT AttachDevice(DWORD handle) override {
        attachCalls.push_back(handle);
        if (refusedHandles.count(handle))
            return E_INVALIDARG;
        attached = handle;
        return S_OK;
    }
    HRESULT WritePropertyBlock(DWORD id, WORD address, const BYTE* data, WORD length) override {
        // Copies the data, so the log outlives the caller's buffer. The registers stay as they
        // were, so a later read does not show this write.
        blockWrites.push_back({id, address, std::vector<BYTE>(data, data + length)});
        return blockWriteFails ? E_FAIL : S_OK;
    }

private:
    static bool Take(std::deque<bool>& script) {
        if (script.empty())
            return false;
        bool fail = script.front();
        script.pop_front();
        return fail;
    }
};

class FakeKorAPI : public FakeRefCounted<KorAPIReservedSlots<E_NOTIMPL>> {
public:
    std::vector<DWORD> handles;
    bool connectFails = false;
    std::vector<LONG> refreshCalls;

    HRESULT ConnectDriver() override { return connectFails ? E_FAIL : S_OK; }
    HRESULT NextDevice(DWORD, DWORD, DWORD* handle) override {
        // The handle is the cursor and 0xFFFFFFFF starts the walk: with {5, 9} the calls give 5,
        // then 9, then E_FAIL. Handles must be distinct, since Index finds the first match and {5,
        // 5} would never end.
        size_t next = *handle == 0xFFFFFFFF ? 0 : Index(*handle) + 1;
        if (next >= handles.size())
            return E_FAIL;
        *handle = handles[next];
        return S_OK;
    }
    HRESULT RefreshDevices(LONG redetect) override {
        refreshCalls.push_back(redetect);
        return S_OK;
    }

private:
    size_t Index(DWORD handle) const {
        for (size_t i = 0; i < handles.size(); ++i) {
            if (handles[i] == handle)
                return i;
        }
        // One past the end, so NextDevice fails for an unknown handle.
        return handles.size();
    }
};

// Hands out the two fakes (or nothing when they are null).
class FakeComponentLoader : public ComponentLoader {
public:
    // Not owned; the test keeps both fakes alive while the loader is in use.
    FakeKorAPI* api = nullptr;
    FakeKorDevice* device = nullptr;
    int threadInitializations = 0;

    HRESULT InitializeThread() override {
        ++threadInitializations;
        return S_OK;
    }
    HRESULT CreateInstance(const char* progId, const Guid& iid, void** object) override {
        *object = nullptr;
        if (std::string(progId) == kProgIdKorAPI && iid == IID_IKorAPI && api) {
            // The caller gets a reference of its own to release. The cast to the interface comes
            // before the pointer becomes void*, because the caller turns it back into that
            // interface.
            api->AddRef();
            *object = static_cast<IKorAPI*>(api);
        } else if (std::string(progId) == kProgIdPointingDevice && iid == IID_IKorDevice &&
                   device) {
            device->AddRef();
            *object = static_cast<IKorDevice*>(device);
        }
        // An unknown ID, a wrong interface and a null fake all end in this same code.
        return *object ? S_OK : REGDB_E_CLASSNOTREG;
    }
};

}  // namespace testsupport
