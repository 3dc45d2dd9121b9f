/*
 * Computes MD5 in steps. Update fills the 64-byte block_ and calls Compress each time the block is
 * full; Compress mixes the block into state_ and zeroes it. Final appends the 0x80 marker and the
 * bit length, compresses, prints state_ as hex and resets. count_ counts every byte taken, so
 * count_ % 64 is the fill level of block_.
 */
#include "framework/foundation/md5.h"

#include <cstdio>
#include <cstring>

namespace Talvik {

namespace {

// Per-round shift amounts and the sine-derived constants of the standard.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Every amount in kShift lies between 4 and 23, so neither shift here reaches 32.
uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

}  // namespace

void MD5::Reset() {
    std::memset(block_, 0, sizeof(block_));
    count_ = 0;
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
}

void MD5::Compress() {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<uint32_t>(block_[i * 4]) |
               static_cast<uint32_t>(block_[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block_[i * 4 + 2]) << 16 |
               static_cast<uint32_t>(block_[i * 4 + 3]) << 24;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Round two steps through the words by 5: i = 16 gives word 1, and i = 17 gives word
            // 6.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Each step computes a new b and moves the other words along one place.
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding the starting values back chains this block onto all earlier ones.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    // The padding in Final relies on a zeroed block after every compression.
    std::memset(block_, 0, sizeof(block_));
}

void MD5::Update(const void* data, int len) {
    if (data == nullptr || len <= 0)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t left = static_cast<size_t>(len);
    while (left > 0) {
        // used bytes are already waiting, and take fills at most the rest. With count_ = 60 and
        // len = 10, it takes 4, compresses, then starts the next block with 6.
        const size_t used = static_cast<size_t>(count_ % 64);
        const size_t take = left < 64 - used ? left : 64 - used;
        std::memcpy(block_ + used, bytes, take);
        count_ += take;
        bytes += take;
        left -= take;
        if (used + take == 64)
            Compress();
    }
}

std::string MD5::Final() {
    const uint64_t bits = count_ * 8;
    size_t used = static_cast<size_t>(count_ % 64);
    // A full block is compressed at once, so used is below 64 and the marker always fits; the rest
    // of the block is already zero.
    block_[used++] = 0x80;
    // The length needs bytes 56 to 63. With count_ % 64 = 60, used becomes 61, so this block is
    // flushed and the length goes into the fresh zeroed one.
    if (used > 56)
        Compress();  // no room for the length: one more block
    for (int i = 0; i < 8; ++i)
        block_[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
    Compress();

    char text[33];
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) {
            // Each word is printed lowest byte first, as the standard's digest order requires.
            std::snprintf(text + w * 8 + b * 2, 3, "%02x",
                          static_cast<unsigned>((state_[w] >> (8 * b)) & 0xFF));
        }
    }
    Reset();
    return std::string(text, 32);
}

std::string MD5Digest(const void* data, int len) {
    MD5 context;
    context.Update(data, len);
    return context.Final();
}

}  // namespace Talvik
