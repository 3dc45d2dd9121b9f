/*
 * Computes how many bytes the frame codec would write for a value, without writing it. Numbers are
 * sized by magnitude band and strings by length. A table is its header plus the sizes of each
 * non-nil key and value, computed recursively. kRefused sticks once it appears: Add carries it up
 * through every enclosing table, so FitsOneFrame fails for the whole value.
 */
#include "game/core/gate/frame_size.h"

#include <limits>

#include "framework/runtime/net/frame_cutter.h"

namespace {

// The codec's item sizes: numbers take 2, 3 or 4 bytes by magnitude, 9 past 2^27 - 1;
// strings one length byte up to 62 bytes, else a mark and a closing 0; tables a one-byte
// header up to 31 pairs, two bytes up to 8,191.
constexpr uint64_t kCompactMax = 134217727;
constexpr uint64_t kTwoByteMax = 2047;
constexpr uint64_t kThreeByteMax = 524287;
constexpr uint64_t kShortStringMax = 62;
constexpr uint64_t kSmallTableMax = 31;
constexpr uint64_t kTableMax = 8191;
constexpr uint64_t kRefused = std::numeric_limits<uint64_t>::max();

uint64_t NumberSize(int64_t number) {
    const uint64_t magnitude =
        number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    // For example, 2047 takes 2 bytes, 2048 takes 3, 524288 takes 4 and 134217728 takes 9.
    if (magnitude > kCompactMax)
        return 9;
    if (magnitude <= kTwoByteMax)
        return 2;
    return magnitude <= kThreeByteMax ? 3 : 4;
}

uint64_t Add(uint64_t a, uint64_t b) {
    return a == kRefused || b == kRefused ? kRefused : a + b;
}

}  // namespace

uint64_t BinarySize(const Talvik::Data& value) {
    switch (value.GetType()) {
        case Talvik::DATA_NUMBER:
            return NumberSize(value.ToNumber());
        case Talvik::DATA_STRING: {
            const uint64_t length = value.Text().size();
            // A 62-byte string takes 63 bytes and a 63-byte string takes 65.
            return length + (length <= kShortStringMax ? 1 : 2);
        }
        case Talvik::DATA_TABLE: {
            uint64_t pairs = 0;
            uint64_t size = 0;
            for (const Talvik::Data::Entry& entry : value.Entries()) {
                // Nil values are neither written nor counted toward the pair limit.
                if (entry.value->IsNil())
                    continue;
                ++pairs;
                size = Add(size, Add(BinarySize(*entry.key), BinarySize(*entry.value)));
            }
            if (pairs > kTableMax)
                return kRefused;
            return Add(size, pairs <= kSmallTableMax ? 1 : 2);
        }
        default:
            // Any other type adds no bytes.
            return 0;
    }
}

bool FitsOneFrame(const Talvik::Data& value) {
    return BinarySize(value) <= Talvik::kMaxFramePayload;
}
