// The driver API reflash device with arbitrary property answers. The driver's
// objects are the emulated driver's; each property read takes one byte from
// the input: below 0x80 the emulated driver answers, anything else is followed
// by a result byte (odd fails) and a made-up value or text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzDevice.h"
#include "platform/Component.h"
#include "reflash/transport/api/APIReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/api/EmulatedComponentLoader.h"
#include "sim/api/EmulatedDriver.h"

namespace {

using namespace platform;

// Stands in front of the emulated device object and answers in its place.
class FuzzKorDevice final : public KorDeviceReservedSlots<E_NOTIMPL> {
public:
    FuzzKorDevice(platform::IKorDevice& inner, fuzz::FuzzInput& input)
        : m_inner(inner), m_input(input) {}

    HRESULT QueryInterface(const Guid&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override { return static_cast<ULONG>(--m_refs); }

    HRESULT ReadProperty(DWORD id, DWORD* value) override {
        if (!MadeUp())
            return m_inner.ReadProperty(id, value);
        const HRESULT result = Result();
        std::uint8_t bytes[4] = {};
        m_input.Bytes(bytes, sizeof bytes);
        std::memcpy(value, bytes, sizeof bytes);
        return result;
    }
    HRESULT ReadStringProperty(DWORD id, char* buffer, DWORD* length) override {
        if (!MadeUp())
            return m_inner.ReadStringProperty(id, buffer, length);
        const HRESULT result = Result();
        const DWORD wanted = m_input.Byte();
        const std::size_t got =
            m_input.Bytes(reinterpret_cast<std::uint8_t*>(buffer), wanted < *length ? wanted : 0);
        // The driver may claim any length, whatever it wrote.
        *length = m_input.Byte() & 1 ? wanted : static_cast<DWORD>(got);
        return result;
    }
    HRESULT WriteProperty(DWORD id, DWORD value) override {
        return MadeUp() ? Result() : m_inner.WriteProperty(id, value);
    }
    HRESULT AttachDevice(DWORD handle) override { return m_inner.AttachDevice(handle); }
    HRESULT WritePropertyBlock(DWORD id, WORD address, const BYTE* data, WORD length) override {
        return MadeUp() ? Result() : m_inner.WritePropertyBlock(id, address, data, length);
    }

private:
    bool MadeUp() { return m_input.Byte() >= 0x80; }
    HRESULT Result() { return m_input.Byte() & 1 ? E_FAIL : S_OK; }

    platform::IKorDevice& m_inner;
    fuzz::FuzzInput& m_input;
    int m_refs = 0;
};

// The emulated driver's loader, with the device object behind the fuzzer's.
class FuzzLoader : public platform::ComponentLoader {
public:
    FuzzLoader(std::shared_ptr<sim::EmulatedDriver> driver, fuzz::FuzzInput& input)
        : m_inner(std::move(driver)), m_input(input) {}
    ~FuzzLoader() override {
        if (m_device)
            m_device->Release();
    }
    HRESULT InitializeThread() override { return m_inner.InitializeThread(); }
    HRESULT CreateInstance(const char* progId, const Guid& iid, void** object) override {
        if (std::string(progId) != platform::kProgIdPointingDevice)
            return m_inner.CreateInstance(progId, iid, object);
        if (!m_device) {
            void* inner = nullptr;
            if (m_inner.CreateInstance(progId, iid, &inner) != S_OK || !inner)
                return REGDB_E_CLASSNOTREG;
            m_device = static_cast<platform::IKorDevice*>(inner);
            m_front = std::make_unique<FuzzKorDevice>(*m_device, m_input);
        }
        m_front->AddRef();
        *object = static_cast<platform::IKorDevice*>(m_front.get());
        return S_OK;
    }

private:
    sim::EmulatedComponentLoader m_inner;
    fuzz::FuzzInput& m_input;
    platform::IKorDevice* m_device = nullptr;
    std::unique_ptr<FuzzKorDevice> m_front;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzRun run(data, size);
    FuzzLoader loader(std::make_shared<sim::EmulatedDriver>(run.touchpad), run.input);
    platform::Platform platform = platform::DefaultPlatform();
    platform.components = &loader;
    CAPIReflashDevice device(TRUE, platform);
    fuzz::ConnectAndReflash(device, run.params, "SPB");
    return 0;
}
