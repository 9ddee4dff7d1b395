/*
 * Drives an emulated SMBus register face over an in-memory register device and checks status
 * codes, counters and register contents. A test first sends a map record that ties a window to a
 * run of registers, then block reads and writes name that window as their command. Send passes a
 * request to the face and keeps the answered copy in m_last for checks on count and data. The
 * remaining tests cover refusals, injected faults, exclusive opening and the virtual time a
 * transfer takes.
 */
#include "sim/smb/SmbFace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/fake/VirtualClock.h"
#include "tests/smb/MemoryRegisterDevice.h"

namespace {

using platform::SmbRequest;
using sim::SmbFace;

// The count comes from the data, so a read goes out with count 0 and the answer sets it. The data
// must fit the request's fixed buffer, as nothing here checks its length.
SmbRequest Request(std::uint8_t operation, std::uint8_t command,
                   std::vector<std::uint8_t> data = {},
                   std::uint8_t address = SmbFace::kDefaultBusAddress) {
    SmbRequest r;
    r.operation = operation;
    r.address = address;
    r.command = command;
    r.count = static_cast<std::uint8_t>(data.size());
    if (!data.empty())  // an empty vector may hold no buffer at all
        std::memcpy(r.data, data.data(), data.size());
    return r;
}

// Command 0x80 plus the window number selects the window, and the address goes low byte first.
// Window 3 at 0x0310 with length 4 becomes command 0x83 with bytes 0x10, 0x03, 4, 0.
SmbRequest MapRecord(std::uint8_t window, std::uint16_t address, std::uint8_t length) {
    return Request(platform::kSmbBlockWrite, static_cast<std::uint8_t>(0x80 + window),
                   {static_cast<std::uint8_t>(address & 0xFF),
                    static_cast<std::uint8_t>(address >> 8), length, 0});
}

class SmbFaceTest : public ::testing::Test {
protected:
    // Works on a copy, so the caller's request keeps its old status and the answer is read from
    // m_last. A refusal still counts as an answered call; only the status tells it apart.
    std::uint8_t Send(SmbRequest request) {
        EXPECT_TRUE(m_face.Answer(request));
        m_last = request;
        return request.status;
    }

    // Declared before m_face, which is constructed from it.
    smbtest::MemoryRegisterDevice m_registers;
    SmbFace m_face{m_registers};
    SmbRequest m_last;
};

TEST_F(SmbFaceTest, WindowsCarryBlocksToAndFromTheirRegisters) {
    // Offset 2 of the window mapped at 0x0310, hence data[2] in the read below.
    m_registers.registers[0x0312] = 0x77;
    ASSERT_EQ(Send(MapRecord(3, 0x0310, 4)), 0);
    EXPECT_EQ(Send(Request(platform::kSmbBlockWrite, 3, {1, 2})), SmbFace::kStatusBadRequest)
        << "a write must fill the window";
    ASSERT_EQ(Send(Request(platform::kSmbBlockRead, 3)), 0);
    EXPECT_EQ(m_last.count, 4);
    EXPECT_EQ(m_last.data[2], 0x77);
    ASSERT_EQ(Send(Request(platform::kSmbBlockWrite, 3, {9, 8, 7, 6})), 0);
    EXPECT_EQ(m_registers.registers[0x0310], 9);
    EXPECT_EQ(m_registers.registers[0x0313], 6);
    EXPECT_EQ(m_face.Counts().mapRecords, 1u);
    EXPECT_EQ(m_face.Counts().blockReads, 1u);
    EXPECT_EQ(m_face.Counts().blockWrites, 1u);
    // Map record, refused write, read and full write: the refused one counts as a transfer but not
    // as a block write.
    EXPECT_EQ(m_face.Counts().transfers, 4u);
}

struct RefusalCase {
    const char* name;
    SmbRequest request;
    std::uint8_t expectedStatus;
};

class SmbFaceRefusalTest : public SmbFaceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SmbFaceRefusalTest, RefusedRequestsReachNoRegister) {
    ASSERT_EQ(Send(MapRecord(1, 0x20, 2)), 0);  // window 1 mapped, window 2 not
    EXPECT_EQ(Send(GetParam().request), GetParam().expectedStatus);
    // Still zero although window 1 covers it; a write let through by mistake would have left 5
    // here.
    EXPECT_EQ(m_registers.registers[0x20], 0);
    EXPECT_EQ(m_face.Counts().failures, 1u);
}

// OtherAddress aims at the mapped window 1, so only the address can cause its refusal. Length 33
// is one more than an SMBus block of 32 bytes holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmbFaceRefusalTest,
    ::testing::Values(
        RefusalCase{"OtherAddress", Request(platform::kSmbBlockWrite, 1, {5, 5}, 0x33),
                    SmbFace::kStatusNoAcknowledge},
        RefusalCase{"UnmappedWindowRead", Request(platform::kSmbBlockRead, 2),
                    SmbFace::kStatusBadRequest},
        RefusalCase{"UnmappedWindowWrite", Request(platform::kSmbBlockWrite, 2, {5, 5}),
                    SmbFace::kStatusBadRequest},
        RefusalCase{"UnknownCommand", Request(platform::kSmbBlockWrite, 0x40, {5, 5}),
                    SmbFace::kStatusBadRequest},
        RefusalCase{"UnknownOperation", Request(3, 1, {5, 5}), SmbFace::kStatusBadRequest},
        RefusalCase{"MapRecordTooShort", Request(platform::kSmbBlockWrite, 0x82, {0x20, 0, 2}),
                    SmbFace::kStatusBadRequest},
        RefusalCase{"WindowLongerThanABlock", MapRecord(2, 0x20, 33), SmbFace::kStatusBadRequest},
        RefusalCase{"EmptyWindow", MapRecord(2, 0x20, 0), SmbFace::kStatusBadRequest}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmbFaceTest, RefusedMapRecordUnmapsTheWindow) {
    ASSERT_EQ(Send(MapRecord(1, 0x20, 2)), 0);
    EXPECT_NE(Send(MapRecord(1, 0x20, 40)), 0);
    // The earlier valid mapping is dropped too, so the read below is refused instead of using the
    // old two bytes.
    EXPECT_FALSE(m_face.Window(1).mapped);
    EXPECT_EQ(Send(Request(platform::kSmbBlockRead, 1)), SmbFace::kStatusBadRequest);
}

TEST_F(SmbFaceTest, InjectedFaults) {
    m_registers.registers[0x20] = 0x11;
    ASSERT_EQ(Send(MapRecord(0, 0x20, 2)), 0);

    m_face.FailNext(1, sim::SmbFault::Status);
    EXPECT_EQ(Send(Request(platform::kSmbBlockWrite, 0, {5, 5})), SmbFace::kStatusInjected);
    EXPECT_EQ(m_registers.registers[0x20], 0x11) << "a failed status reaches no register";

    // A short answer still reports status 0; only the count, 1 instead of 2, gives it away.
    m_face.FailNext(1, sim::SmbFault::Short);
    EXPECT_EQ(Send(Request(platform::kSmbBlockRead, 0)), 0);
    EXPECT_EQ(m_last.count, 1);

    m_face.FailNext(1, sim::SmbFault::CallFails);
    // Calls Answer directly because Send expects the call itself to succeed.
    SmbRequest r = Request(platform::kSmbBlockRead, 0);
    EXPECT_FALSE(m_face.Answer(r));

    m_face.SetFaultRule([](const SmbRequest& request, std::uint64_t) {
        return request.operation == platform::kSmbBlockRead ? sim::SmbFault::Status
                                                            : sim::SmbFault::None;
    });
    EXPECT_EQ(Send(Request(platform::kSmbBlockRead, 0)), SmbFace::kStatusInjected);
    EXPECT_EQ(Send(Request(platform::kSmbBlockWrite, 0, {1, 2})), 0);

    m_registers.failing = true;
    // With the rule still set, the read would report the injected status and hide the device
    // failure.
    m_face.SetFaultRule(nullptr);
    EXPECT_EQ(Send(Request(platform::kSmbBlockRead, 0)), SmbFace::kStatusDeviceFailed);
}

TEST_F(SmbFaceTest, OneChannelAtATimeAndEachTransferCostsTime) {
    auto first = m_face.Open();
    ASSERT_TRUE(first);
    EXPECT_FALSE(m_face.Open()) << "the driver is opened without sharing";
    // Frees the single channel, so the next refusal can only come from SetOpenFails.
    first.reset();
    m_face.SetOpenFails(true);
    EXPECT_FALSE(m_face.Open());
    m_face.SetOpenFails(false);

    platform::VirtualClock clock;
    m_face.SetTransferTime(&clock, 250);
    auto channel = m_face.Open();
    ASSERT_TRUE(channel);
    SmbRequest r = MapRecord(0, 0x20, 1);
    EXPECT_TRUE(channel->Transfer(r));
    EXPECT_EQ(r.status, 0);
    // One transfer at 250 microseconds moves the clock by 250,000 ns.
    EXPECT_EQ(clock.NowNanoseconds(), 250'000);
}

}  // namespace
