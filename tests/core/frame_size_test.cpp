/*
 * Checks that BinarySize predicts to the byte what the serializer's binary encoder writes, for
 * pairs of neighbouring integers, text lengths and table sizes plus a nested table. It also checks
 * that FitsOneFrame accepts exactly what fits kMaxFramePayload. A table of 8192 pairs is sized as
 * the uint64 maximum, so it can never fit.
 */
#include "game/core/gate/frame_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/foundation/serialize.h"
#include "framework/runtime/net/frame_cutter.h"

namespace {

using Talvik::Data;

// Keys 1..pairs, each mapped to itself; SetType keeps Table(0) a table rather than an untyped
// value.
Data Table(int pairs) {
    Data table;
    table.SetType(Talvik::DATA_TABLE);
    for (int i = 1; i <= pairs; ++i) {
        table[i] = i;
    }
    return table;
}

// The size must be the codec's to the byte, or a reply just under the limit would be
// refused or one just over it would reach the codec's assertion.
TEST(FrameSizeTest, MatchesWhatTheCodecWrites) {
    Data nested;
    nested["name"] = std::string(70, 'n');
    nested["list"] = Table(3);
    // Replaces the value at key 2 with a 40-pair table, so sizing must recurse.
    nested["list"][2] = Table(40);
    struct Row {
        const char* name;
        Data value;
    };
    const std::vector<Row> rows = {
        {"zero", Data(0)},
        {"2047", Data(2047)},
        {"2048", Data(2048)},
        {"524287", Data(524287)},
        {"524288", Data(524288)},
        {"2^27-1", Data(134217727)},
        {"2^27", Data(134217728)},
        {"-2^27", Data(-134217728)},
        {"INT64_MIN", Data(std::numeric_limits<int64_t>::min())},
        {"empty text", Data(std::string())},
        {"62 bytes", Data(std::string(62, 'a'))},
        {"63 bytes", Data(std::string(63, 'a'))},
        {"empty table", Table(0)},
        {"31 pairs", Table(31)},
        {"32 pairs", Table(32)},
        {"8191 pairs", Table(8191)},
        {"nested", nested},
    };
    // A full payload buffer, so every row must encode within one frame; ToBinary_Helper returns
    // the byte count written.
    std::vector<char> buffer(Talvik::kMaxFramePayload);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int written = Talvik::SSerialize::ToBinary_Helper(
            row.value, buffer.data(), static_cast<unsigned>(buffer.size()));
        EXPECT_EQ(BinarySize(row.value), static_cast<uint64_t>(written));
    }
    // A pair whose value is nil is left out (copies drop it, so it is checked in place).
    Data withNil;
    // Indexing without assignment leaves a nil-valued pair in place, which neither side may count.
    withNil["gone"];
    withNil["kept"] = 1;
    EXPECT_EQ(BinarySize(withNil), static_cast<uint64_t>(Talvik::SSerialize::ToBinary_Helper(
                                       withNil, buffer.data(), 64)));
}

TEST(FrameSizeTest, WhatTheCodecWouldRefuseDoesNotFit) {
    const uint64_t limit = Talvik::kMaxFramePayload;
    struct Row {
        const char* name;
        Data value;
        bool fits;
    };
    const std::vector<Row> rows = {
        {"text filling the payload", Data(std::string(limit - 2, 'a')), true},
        {"one byte more", Data(std::string(limit - 1, 'a')), false},
        {"8192 pairs", Table(8192), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FitsOneFrame(row.value), row.fits);
    }
    // The maximum value works as a size that exceeds any limit.
    EXPECT_EQ(BinarySize(Table(8192)), std::numeric_limits<uint64_t>::max());
}

}  // namespace
