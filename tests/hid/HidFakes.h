// Doubles for the HID tests: a port that plays a script of input reports, a
// host listing such ports, raw devices playing a stream of input reports, a
// plain register array, and a trace capture.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Lib/Trace.h"
#include "platform/Hid.h"
#include "platform/HidRaw.h"
#include "platform/HidReportDescriptor.h"
#include "platform/TextConvert.h"
#include "sim/RegisterDevice.h"
#include "tests/hid/HidDescriptors.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"

namespace hidtest {

// What one scripted read gives: a report (padded by the port like the real
// backends) or another outcome.
struct ScriptedRead {
    platform::HidTransferStatus status = platform::HidTransferStatus::Completed;
    Bytes report;
    // Passed on only when status is not Completed; a completed read reports error 0.
    std::uint32_t error = 0;
};

// Everything the port saw, shared with the test after the port is handed over.
struct PortLog {
    std::vector<Bytes> written;
    std::vector<Bytes> features;
    std::deque<ScriptedRead> reads;
    std::vector<std::uint32_t> readTimeouts;
    // The status and error of every write. For a completed one WriteReport works out the byte
    // count itself, so the count set here matters only for other outcomes.
    platform::HidTransfer writeOutcome{platform::HidTransferStatus::Completed, 0, 0};
    // Makes a completed write report one byte less than asked, for example 63 of 64.
    bool writeShort = false;
    bool featureAccepted = true;
};

// Answers reads from the log's queue and records what is written. The descriptor is parsed once,
// at construction; one that is refused does not stop the port from being built but makes GetCaps
// return false.
class ScriptedHidPort : public platform::HidPort {
public:
    ScriptedHidPort(const Bytes& descriptor, std::shared_ptr<PortLog> log) : m_log(std::move(log)) {
        m_parsed = m_descriptor.Parse(descriptor.data(), descriptor.size());
    }

    bool GetAttributes(platform::HidAttributes& attributes) override {
        attributes.vendorId = 0x1234;
        return true;
    }
    bool GetCaps(platform::HidCaps& caps) override {
        caps = m_descriptor.Caps();
        return m_parsed;
    }
    platform::HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t timeoutMs) override {
        // Recorded before the queue is checked, so reads that time out on an empty script are
        // counted too.
        m_log->readTimeouts.push_back(timeoutMs);
        if (m_log->reads.empty())
            return {platform::HidTransferStatus::TimedOut, 0, 0};
        ScriptedRead read = m_log->reads.front();
        m_log->reads.pop_front();
        if (read.status != platform::HidTransferStatus::Completed)
            return {read.status, 0, read.error};
        std::memset(buffer, 0, length);
        std::memcpy(buffer, read.report.data(), std::min<std::size_t>(read.report.size(), length));
        const auto size = static_cast<std::uint32_t>(read.report.size());
        // A short report counts as the full buffer, like a padded one. A longer one is copied only
        // up to length but returns its own size: 70 bytes into a 64-byte buffer copies 64 and
        // returns 70, so callers can be tested against oversized input.
        return {platform::HidTransferStatus::Completed, size <= length ? length : size, 0};
    }
    platform::HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t) override {
        // Logged before the outcome is looked at, so writes scripted to fail appear in the log as
        // well.
        m_log->written.emplace_back(buffer, buffer + length);
        platform::HidTransfer outcome = m_log->writeOutcome;
        if (outcome.status == platform::HidTransferStatus::Completed)
            outcome.bytes = m_log->writeShort ? length - 1 : length;
        return outcome;
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        // Kept even when featureAccepted is false, so a test can see what was refused.
        m_log->features.emplace_back(buffer, buffer + length);
        return m_log->featureAccepted;
    }

private:
    platform::HidReportDescriptor m_descriptor;
    bool m_parsed = false;
    std::shared_ptr<PortLog> m_log;
};

// Devices by path in listing order; a device without a descriptor fails to open.
class ScriptedHidHost : public platform::HidHost {
public:
    // The returned log is shared with every port opened for this path. A test can fill it before
    // Open and still read it after the port is gone.
    std::shared_ptr<PortLog> Add(const std::string& path, Bytes descriptor) {
        auto log = std::make_shared<PortLog>();
        m_devices.push_back({path, std::move(descriptor), log});
        return log;
    }
    // The null log is the mark that Open checks to refuse the device, while EnumerateDevices still
    // lists it.
    void AddUnopenable(const std::string& path) { m_devices.push_back({path, {}, nullptr}); }
    void SetListable(bool listable) { m_listable = listable; }

    bool EnumerateDevices(std::vector<std::string>& paths) override {
        // Appends without clearing the caller's list, and fills it even when the host is set to
        // report failure.
        for (const auto& device : m_devices)
            paths.push_back(device.path);
        return m_listable;
    }
    std::unique_ptr<platform::HidPort> Open(const std::string& path) override {
        // Every attempt is noted, including those that return nullptr.
        opened.push_back(path);
        for (const auto& device : m_devices)
            if (device.path == path && device.log)
                return std::make_unique<ScriptedHidPort>(device.descriptor, device.log);
        return nullptr;
    }

    std::vector<std::string> opened;

private:
    struct Device {
        std::string path;
        Bytes descriptor;
        std::shared_ptr<PortLog> log;
    };
    std::vector<Device> m_devices;
    bool m_listable = true;
};

// A raw device playing a stream of input reports; each read costs 1 ms and a
// read that finds nothing its whole limit.
class StreamDevice : public platform::HidRawDevice {
public:
    // The device's script, its record and its clock in one place. The test owns it, and every
    // device opened on the same node works on the same one.
    struct Log {
        std::deque<Bytes> input;
        std::vector<Bytes> written;
        std::vector<Bytes> features;
        // Moves only in ReadInput, so elapsed times can be checked to the millisecond.
        std::int64_t nowMs = 0;
    };
    // Keeps a reference to the log, which must outlive the device.
    StreamDevice(Bytes descriptor, Log& log) : m_descriptor(std::move(descriptor)), m_log(log) {}

    bool GetAttributes(platform::HidAttributes&) override { return true; }
    bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
        descriptor = m_descriptor;
        return true;
    }
    platform::HidTransfer ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) override {
        if (m_log.input.empty()) {
            m_log.nowMs += timeoutMs;
            return {platform::HidTransferStatus::TimedOut, 0, 0};
        }
        ++m_log.nowMs;
        // Copied out, as pop_front destroys the queued report.
        const Bytes report = m_log.input.front();
        m_log.input.pop_front();
        // Unlike ScriptedHidPort this pads nothing: bytes past the report keep their old values
        // and the true report size is returned, even when it exceeds length. Padding and ID
        // handling are left to the layer under test.
        std::copy_n(report.begin(), std::min<std::size_t>(report.size(), length), buffer);
        return {platform::HidTransferStatus::Completed, static_cast<std::uint32_t>(report.size()),
                0};
    }
    platform::HidTransfer WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t) override {
        m_log.written.emplace_back(buffer, buffer + length);
        return {platform::HidTransferStatus::Completed, length, 0};
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        m_log.features.emplace_back(buffer, buffer + length);
        return true;
    }
    std::int64_t NowMs() override { return m_log.nowMs; }

private:
    Bytes m_descriptor;
    Log& m_log;
};

// Stream devices by node name, in the order they were added.
class StreamBus : public platform::HidRawBus {
public:
    StreamBus() = default;
    // One device named "raw".
    StreamBus(Bytes descriptor, StreamDevice::Log& log) { Add("raw", std::move(descriptor), log); }

    // Stores only the address of the log, so the caller must keep it alive as long as the bus and
    // its devices.
    void Add(std::string node, Bytes descriptor, StreamDevice::Log& log) {
        m_nodes.push_back({std::move(node), std::move(descriptor), &log});
    }
    bool EnumerateNodes(std::vector<std::string>& nodes) override {
        nodes.clear();
        for (const Node& node : m_nodes)
            nodes.push_back(node.name);
        return true;
    }
    // Each call makes a new device on the node's existing log, so a reopened node goes on with the
    // input still queued. The error is written only when no node has the name.
    std::unique_ptr<platform::HidRawDevice> OpenNode(const std::string& name,
                                                     platform::DeviceAccessError& error) override {
        for (const Node& node : m_nodes)
            if (node.name == name)
                return std::make_unique<StreamDevice>(node.descriptor, *node.log);
        error.call = "open";
        error.error = ENOENT;
        return nullptr;
    }

private:
    struct Node {
        std::string name;
        Bytes descriptor;
        StreamDevice::Log* log;
    };
    std::vector<Node> m_nodes;
};

// 64 KiB of registers with a settable attention line.
class RegisterArray : public sim::RegisterDevice {
public:
    bool ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        // Counted before the failure check, so failed calls show up in reads; writes works the
        // same way.
        ++reads;
        if (failReads)
            return false;
        // Addresses wrap at 64 KiB: two bytes from 0xFFFF come from 0xFFFF and 0x0000.
        for (std::size_t i = 0; i < length; ++i)
            data[i] = registers[(address + i) & 0xFFFF];
        return true;
    }
    bool WriteRegisters(std::uint16_t address, const std::uint8_t* data,
                        std::size_t length) override {
        ++writes;
        // A failed write changes no register and raises no attention.
        if (failWrites)
            return false;
        for (std::size_t i = 0; i < length; ++i)
            registers[(address + i) & 0xFFFF] = data[i];
        if (raiseOnWrite)
            attention = true;
        return true;
    }
    // Reported from register 0xFF but not applied: reads and writes use the full 16-bit address as
    // it is given.
    std::uint8_t CurrentPage() const override { return registers[0xFF]; }
    bool WaitForAttention(std::uint32_t) override {
        // Returns at once whatever the limit, and clears the line, so one raised attention
        // satisfies one wait. AttentionPending looks without clearing.
        const bool was = attention;
        attention = false;
        return was;
    }
    bool AttentionPending() const override { return attention; }
    std::size_t SubDeviceCount() const override { return 1; }

    // Must keep all 0x10000 entries, since the masked addresses index it without a further check.
    std::vector<std::uint8_t> registers = std::vector<std::uint8_t>(0x10000, 0);
    bool attention = false;
    bool raiseOnWrite = false;
    bool failReads = false;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
};

// Sends the trace, levels 1, 2 and 4, to a file for one test.
using TraceCapture = testsupport::TraceCapture;

}  // namespace hidtest
