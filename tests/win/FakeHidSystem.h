// The system's HID class and set-up services played over a collection host:
// each top-level collection is a device interface of its own, as Windows lists
// them, and overlapped transfers complete when the test's devices answer.
// Faults on demand; every handle, event, set and parsed descriptor given out
// is counted until it is given back. The header names no system type, so that
// tests of the portable transport code can use it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Hid.h"

namespace platform {
class Win32HidApi;
}

namespace wintest {

using Bytes = std::vector<std::uint8_t>;

// The system's codes the tests hand in and look for.
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorCrc = 23;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
constexpr std::int32_t kHidpInvalidPreparsedData = static_cast<std::int32_t>(0xC0110001);
constexpr std::int32_t kHidpInvalidReportType = static_cast<std::int32_t>(0xC0110002);

struct FakeHidFaults {
    bool noDeviceSet = false;
    std::map<std::uint32_t, std::uint32_t> enumErrors;  // interface index -> its error
    std::set<std::uint32_t> detailFails;  // interface indexes whose detail cannot be fetched
    std::map<std::string, std::uint32_t> refusedOpens;  // path -> CreateFileW's error
    bool noPreparsedData = false;
    bool noAttributes = false;
    std::int32_t capsStatus = 0;  // an error status of HidP_GetCaps, 0 for none
    std::int32_t buttonCapsStatus = 0;
    std::int32_t valueCapsStatus = 0;
    bool noEvent = false;
    std::uint32_t startError = 0;  // ReadFile and WriteFile fail at once with it
    bool completeAtOnce = false;   // a transfer that can complete does so before the call returns
    bool waitFails = false;
    std::uint32_t completionError = 0;  // a transfer ends with this error
    bool featureRefused = false;
};

struct FakeHidLog {
    bool listedHidClass = false;  // the set asked for was the HID interface class
    std::uint32_t classFlags = 0;
    std::vector<std::uint32_t> detailSizeFields;  // the record's size field at each fetch
    std::vector<std::string> opened;              // paths in the order opened
    // Opens not for shared overlapped reading and writing of an existing device.
    int opensWithOtherModes = 0;
    std::vector<std::uint32_t> waits;  // each wait's time limit
    int cancels = 0;
    int flushes = 0;
    std::vector<Bytes> features;
    // Given out and not yet given back.
    int liveSets = 0, liveHandles = 0, liveEvents = 0, livePreparsed = 0;
    // A transfer whose buffer was given up before the transfer had ended.
    int abandonedTransfers = 0;
    // GetOverlappedResult asked to wait for a transfer that will never end.
    int waitsForever = 0;
};

class FakeHidSystem {
public:
    // `collections` lists and opens the collections; it outlives the system.
    explicit FakeHidSystem(platform::HidHost& collections);
    ~FakeHidSystem();
    FakeHidSystem(const FakeHidSystem&) = delete;
    FakeHidSystem& operator=(const FakeHidSystem&) = delete;

    // The calls, for the backend.
    platform::Win32HidApi& Api();

    FakeHidFaults faults;
    FakeHidLog log;

private:
    class Calls;
    std::unique_ptr<Calls> m_calls;
};

}  // namespace wintest
