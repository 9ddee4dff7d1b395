/*
 * Feeds HID report descriptors as raw bytes to the parser and checks the capabilities and report
 * lengths that come out. The well-formed ones, from a keyboard to the emulated touchpad, go
 * through Parse and are compared by button caps, value caps and byte length for each report type.
 * Lengths count a report ID byte even where the descriptor declares no IDs. A table of malformed
 * descriptors then checks that a refusal gives an error text and leaves no input capabilities
 * behind.
 */
#include "platform/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include "sim/hid/TouchpadHidDescriptor.h"
#include "tests/hid/HidDescriptors.h"

namespace {

using hidtest::Bytes;
using platform::HidReportDescriptor;
using platform::HidReportType;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a refusal the
// test therefore goes on with a descriptor that has no usable caps.
HidReportDescriptor Parsed(const Bytes& bytes) {
    HidReportDescriptor descriptor;
    EXPECT_TRUE(descriptor.Parse(bytes.data(), bytes.size())) << descriptor.Error();
    return descriptor;
}

struct Shape {
    std::size_t buttons;
    std::size_t values;
    std::uint32_t length;
};

// The what label names the report type in a failure, as all calls fail on the same lines here.
void ExpectShape(const HidReportDescriptor& d, HidReportType type, Shape want, const char* what) {
    const auto& caps = d.Caps().Of(type);
    EXPECT_EQ(caps.buttonCaps.size(), want.buttons) << what;
    EXPECT_EQ(caps.valueCaps.size(), want.values) << what;
    EXPECT_EQ(caps.reportByteLength, want.length) << what;
}

TEST(HidReportDescriptorTest, KeyboardWithoutReportIdsCountsThePhantomIdByte) {
    const HidReportDescriptor d = Parsed(hidtest::KeyboardDescriptor());
    EXPECT_EQ(d.Caps().usagePage, 0x01);
    EXPECT_EQ(d.Caps().usage, 0x06);
    EXPECT_FALSE(d.UsesReportIds());
    // Modifier bits and the key array are buttons; the reserved byte is padding.
    ExpectShape(d, HidReportType::Input, {2, 0, 9}, "input");
    // One byte of output data plus the ID byte gives 2, just as eight bytes of input give 9.
    ExpectShape(d, HidReportType::Output, {1, 0, 2}, "output");
    // A type without any report has length 0, not 1: the ID byte is added only where there is a
    // report.
    ExpectShape(d, HidReportType::Feature, {0, 0, 0}, "feature");
    // Index 1, as the modifier bits come first. The key array is a single cap that covers its
    // whole usage range.
    const auto& keys = d.Caps().Of(HidReportType::Input).buttonCaps[1];
    EXPECT_EQ(keys.usagePage, 0x07);
    EXPECT_EQ(keys.usageMin, 0x00);
    EXPECT_EQ(keys.usageMax, 0x65);
    EXPECT_EQ(d.Caps().Of(HidReportType::Output).buttonCaps[0].usagePage, 0x08);
}

TEST(HidReportDescriptorTest, MouseGivesOneValueCapPerAxis) {
    const HidReportDescriptor d = Parsed(hidtest::MouseDescriptor());
    // The buttons form one cap, while the three axes get one each although they may be declared
    // together. Four data bytes and the ID byte make 5.
    ExpectShape(d, HidReportType::Input, {1, 3, 5}, "input");
    const auto& values = d.Caps().Of(HidReportType::Input).valueCaps;
    EXPECT_EQ(values[0].usageMin, 0x30);
    EXPECT_EQ(values[2].usageMin, 0x38);
    // Logical limits are signed; read as unsigned, the minimum would come out above zero.
    EXPECT_EQ(values[2].logicalMin, -127);
    EXPECT_EQ(values[2].logicalMax, 127);
    EXPECT_EQ(values[2].bitSize, 8);
}

TEST(HidReportDescriptorTest, MultitouchTouchpadSizesEachReportByTypeAndId) {
    const HidReportDescriptor d = Parsed(hidtest::MultitouchTouchpadDescriptor());
    EXPECT_EQ(d.Caps().usagePage, 0x0D);
    EXPECT_EQ(d.Caps().usage, 0x05);
    ExpectShape(d, HidReportType::Input, {5, 8, 17}, "input");
    ExpectShape(d, HidReportType::Output, {0, 0, 0}, "output");
    // The largest feature report, the 256-byte blob, sets the feature length.
    ExpectShape(d, HidReportType::Feature, {0, 3, 257}, "feature");
    EXPECT_EQ(d.ReportByteLength(HidReportType::Feature, 2), 2u);
    EXPECT_EQ(d.ReportByteLength(HidReportType::Feature, 3), 257u);
    // ID 2 exists as a feature report only. Lengths are kept by type and ID together, so the same
    // ID asked as input gives 0.
    EXPECT_EQ(d.ReportByteLength(HidReportType::Input, 2), 0u);
    // Push and pop keep the contact's usage page around the 16-bit axes.
    const auto& values = d.Caps().Of(HidReportType::Input).valueCaps;
    EXPECT_EQ(values[0].usagePage, 0x0D);  // contact ID
    EXPECT_EQ(values[1].usagePage, 0x01);  // X
    EXPECT_EQ(values[1].bitSize, 16);
    EXPECT_EQ(values[1].logicalMax, 0x0B40);
    EXPECT_EQ(values[3].usagePage, 0x0D);  // second contact ID after the pop
    EXPECT_EQ(values[3].bitSize, 8);
}

TEST(HidReportDescriptorTest, EmulatedTouchpadDeclaresTheRegisterReports) {
    HidReportDescriptor d;
    ASSERT_TRUE(d.Parse(sim::kTouchpadHidDescriptor, sim::kTouchpadHidDescriptorSize)) << d.Error();
    EXPECT_TRUE(d.UsesReportIds());
    EXPECT_EQ(d.Caps().Of(HidReportType::Output).reportByteLength, 64u);
    EXPECT_EQ(d.Caps().Of(HidReportType::Input).reportByteLength, 64u);
    EXPECT_EQ(d.Caps().Of(HidReportType::Feature).reportByteLength, 2u);
    // The 64 above is the longest report of its type; a single report can be much shorter, here an
    // ID and three bytes.
    EXPECT_EQ(d.ReportByteLength(HidReportType::Output, 0x0A), 4u);
    EXPECT_EQ(d.ReportByteLength(HidReportType::Input, 0x0C), 2u);
    EXPECT_EQ(d.ReportByteLength(HidReportType::Input, 0x02), 5u);
    for (const auto& cap : d.Caps().Of(HidReportType::Output).valueCaps)
        EXPECT_EQ(cap.usagePage, 0xFF00);
}

TEST(HidReportDescriptorTest, FourByteUsageCarriesItsOwnPage) {
    // The item 0x0B carries four bytes, lowest first: 01 00 00 FF is 0xFF000001, that is page
    // 0xFF00 and usage 1. It must win over the page 0x01 set by the first item.
    const Bytes bytes = {0x05, 0x01, 0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0x85, 0x05, 0x0B,
                         0x02, 0x00, 0x00, 0xFF, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02, 0xC0};
    const HidReportDescriptor d = Parsed(bytes);
    EXPECT_EQ(d.Caps().usagePage, 0xFF00);
    const auto& cap = d.Caps().Of(HidReportType::Output).valueCaps.at(0);
    EXPECT_EQ(cap.usagePage, 0xFF00);
    EXPECT_EQ(cap.reportId, 0x05);
    // Two fields share one usage, so they stay one cap with a count of 2.
    EXPECT_EQ(cap.reportCount, 2);
}

TEST(HidReportDescriptorTest, LongItemsAreSkipped) {
    // 0xFE starts a long item: size 2, tag 0x10, then AA and BB. Skipping all five bytes lands on
    // 05 01; a wrong skip would read data as items. One 8-bit input field plus the ID byte gives
    // the length 2.
    const Bytes bytes = {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x02, 0xA1,
                         0x01, 0x75, 0x08, 0x95, 0x01, 0x09, 0x30, 0x81, 0x02, 0xC0};
    EXPECT_EQ(Parsed(bytes).Caps().Of(HidReportType::Input).reportByteLength, 2u);
}

struct RefusedCase {
    const char* label;
    Bytes bytes;
};

class RefusedDescriptorTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDescriptorTest, IsRefusedWithoutCaps) {
    const RefusedCase& c = GetParam();
    HidReportDescriptor d;
    EXPECT_FALSE(d.Parse(c.bytes.data(), c.bytes.size())) << c.label;
    EXPECT_FALSE(d.Error().empty()) << c.label;
    // Nothing gathered before the error may remain, or a caller that ignores the result could use
    // half a descriptor.
    EXPECT_EQ(d.Caps().Of(HidReportType::Input).reportByteLength, 0u) << c.label;
    EXPECT_TRUE(d.Caps().Of(HidReportType::Input).valueCaps.empty()) << c.label;
}

// The tail closes what the units open: 40 collection starts followed by 40 ends are balanced,
// which leaves the depth as the only reason to refuse.
Bytes Repeat(Bytes unit, std::size_t times, Bytes tail = {}) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// keep must be less than the mouse descriptor's size, since resize would otherwise add zero bytes
// instead of cutting.
Bytes Truncated(std::size_t keep) {
    Bytes whole = hidtest::MouseDescriptor();
    whole.resize(keep);
    return whole;
}

// Some cases sit just past a limit or far over it: 0x21 is a size of 33 bits, and 97 00 00 01 00
// is a count of 65536. In the 4096-byte case each unit adds 1024 fields of 32 bits, which is 4096
// bytes, and five units make 20480.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RefusedDescriptorTest,
    ::testing::Values(RefusedCase{"item data cut off", {0x05, 0x01, 0x26, 0xFF}},
                      RefusedCase{"long item cut off", {0xFE, 0x10, 0x00, 0x01}},
                      RefusedCase{"collection left open", Truncated(30)},
                      RefusedCase{"end without collection", {0xC0}},
                      RefusedCase{"collections nest too deep",
                                  Repeat({0xA1, 0x00}, 40, Repeat({0xC0}, 40))},
                      RefusedCase{"push nests too deep", Repeat({0xA4}, 17)},
                      RefusedCase{"pop without push", {0xB4}},
                      RefusedCase{"report size above 32 bits", {0x75, 0x21}},
                      RefusedCase{"report count absurd", {0x97, 0x00, 0x00, 0x01, 0x00}},
                      RefusedCase{"report longer than 4096 bytes",
                                  Repeat({0x75, 0x20, 0x96, 0x00, 0x04, 0x81, 0x02}, 5)},
                      RefusedCase{"report ID zero", {0x85, 0x00}},
                      RefusedCase{"reserved item type", {0x0C}},
                      RefusedCase{"usages after the last main item", {0x09, 0x01}}));

TEST(HidReportDescriptorTest, EmptyDescriptorDeclaresNothing) {
    HidReportDescriptor d;
    // A null pointer is accepted together with length 0, and the result is success rather than an
    // error.
    EXPECT_TRUE(d.Parse(nullptr, 0));
    EXPECT_EQ(d.Caps().Of(HidReportType::Output).reportByteLength, 0u);
}

}  // namespace
