// The byte-level helpers of Tools: the string hash, the scrambler, bit packing and
// big-endian access. Arithmetic that wraps is done in unsigned types and converted at
// the end, so every input gives the same result as 32-bit two's complement wrap-around.

#include <cstdint>

#include "framework/foundation/tools.h"

namespace Talvik {

int Tools::HashString(const char* text) {
    if (text == nullptr)
        return 0;
    uint32_t h = 0;
    for (const char* p = text; *p != 0; ++p) {
        // Each byte counts as a signed value from -128 to 127.
        const auto c = static_cast<int32_t>(static_cast<signed char>(*p));
        h = h * 131u + static_cast<uint32_t>(c);
    }
    return static_cast<int>(h & 0x7FFFFFFFu);
}

int Tools::Scramble(unsigned char* buffer, int len) {
    if (len <= 0)
        return 0;
    // NOT(b ^ k) with bits 3 and 4 flipped is b ^ k ^ 0xFF ^ 0x18.
    const auto mask = static_cast<unsigned char>((static_cast<unsigned>(len) & 0xFFu) ^ 0xE7u);
    for (int i = 0; i < len; ++i)
        buffer[i] ^= mask;
    return len;
}

namespace {

unsigned BitShift(int i, int lowFirst) {
    const auto s = static_cast<unsigned>(i % 8);
    return lowFirst != 0 ? s : 7u - s;
}

}  // namespace

int Tools::BitsToBytes(const int* bits, int count, unsigned char* bytes, int lowFirst) {
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        bytes[i / 8] |=
            static_cast<unsigned char>(static_cast<unsigned>(bits[i]) << BitShift(i, lowFirst));
    }
    return count;
}

int Tools::BytesToBits(const unsigned char* bytes, int count, int* bits, int lowFirst) {
    if (count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        bits[i] = (bytes[i / 8] >> BitShift(i, lowFirst)) & 1;
    }
    return count;
}

namespace {

uint64_t ReadBE(const unsigned char* in, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | in[i];
    return v;
}

void WriteBE(uint64_t value, unsigned char* out, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xFFu);
        value >>= 8;
    }
}

}  // namespace

int Tools::ReadBE16(const unsigned char* in) {
    return static_cast<int>(ReadBE(in, 2));
}

int Tools::ReadBE24(const unsigned char* in) {
    return static_cast<int>(ReadBE(in, 3));
}

int Tools::ReadBE32(const unsigned char* in) {
    return static_cast<int>(static_cast<uint32_t>(ReadBE(in, 4)));
}

int64_t Tools::ReadBE64(const unsigned char* in) {
    return static_cast<int64_t>(ReadBE(in, 8));
}

void Tools::WriteBE16(int value, unsigned char* out) {
    WriteBE(static_cast<uint32_t>(value), out, 2);
}

void Tools::WriteBE24(int value, unsigned char* out) {
    WriteBE(static_cast<uint32_t>(value), out, 3);
}

void Tools::WriteBE32(int value, unsigned char* out) {
    WriteBE(static_cast<uint32_t>(value), out, 4);
}

void Tools::WriteBE64(int64_t value, unsigned char* out) {
    WriteBE(static_cast<uint64_t>(value), out, 8);
}

}  // namespace Talvik
