/*
 * Checks the packing of strings into resource blocks of 16 and the way back. EncodeStringBlocks
 * groups strings by ID into numbered blocks, and DecodeBlockString walks the length prefixes of
 * one block up to the wanted index. An unused index decodes as empty text, while a block too short
 * to reach the string gives no value.
 */
#include "platform/StringBlocks.h"

#include <gtest/gtest.h>

namespace {

using platform::DecodeBlockString;
using platform::EncodeStringBlocks;

TEST(StringBlocksTest, LanguageTagIdsLandInBlockKPlus69AtIndex11) {
    for (std::uint16_t k : {0, 1, 2, 7, 100, 4026}) {
        // For k = 100 the ID is 2699: 2699 / 16 is 168 with 11 left over, so block 169, index 11.
        const auto id = static_cast<std::uint16_t>(1099 + 16 * k);
        EXPECT_EQ(platform::StringBlockNumber(id), k + 69) << id;
        EXPECT_EQ(platform::StringBlockIndex(id), 11u) << id;

        const auto blocks = EncodeStringBlocks({{id, u"tag"}});
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks.begin()->first, k + 69);
        EXPECT_EQ(DecodeBlockString(blocks.begin()->second, 11), u"tag");
        EXPECT_EQ(DecodeBlockString(blocks.begin()->second, 10), u"");
    }
}

TEST(StringBlocksTest, BlockHoldsSixteenLengthPrefixedStringsLittleEndian) {
    // IDs 16 and 18 share block 2 at index 0 and 2; the unused index 1 still takes a zero length
    // unit.
    const auto blocks = EncodeStringBlocks({{16, u"A"}, {18, u"\u05D0\u05D1"}});
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<std::uint8_t>& block = blocks.at(2);
    // 16 length units, plus 1 unit of "A" and 2 of the Hebrew text.
    ASSERT_EQ(block.size(), 2u * (16 + 1 + 2));
    const std::vector<std::uint8_t> head = {1, 0, 'A', 0, 0, 0, 2, 0, 0xD0, 0x05, 0xD1, 0x05};
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 12), head);
    EXPECT_EQ(DecodeBlockString(block, 2), u"\u05D0\u05D1");
    EXPECT_EQ(DecodeBlockString(block, 15), u"");
}

TEST(StringBlocksTest, TruncatedBlockYieldsNothingInsteadOfReadingPastIt) {
    auto block = EncodeStringBlocks({{0, u"first"}, {1, u"second"}}).at(1);
    EXPECT_EQ(DecodeBlockString(block, 1), u"second");
    block.resize(2 + 2 * 5 + 2 + 4);  // the second string claims 6 units, 2 remain
    EXPECT_EQ(DecodeBlockString(block, 0), u"first");
    EXPECT_EQ(DecodeBlockString(block, 1), std::nullopt);
    // Index 15 lies behind the cut string, so its length cannot be reached either.
    EXPECT_EQ(DecodeBlockString(block, 15), std::nullopt);
    EXPECT_EQ(DecodeBlockString({}, 0), std::nullopt);
}

}  // namespace
