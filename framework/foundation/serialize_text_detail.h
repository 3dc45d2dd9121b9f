#pragma once
// Small pieces shared by the text readers of SSerialize (not part of its interface).
// Stateless; any thread.

#include <cstdint>

namespace Talvik::text_detail {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Text is GBK: a byte of 0x80 or above leads a two-byte character.
inline bool IsLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// The readers' decimal conversion over [begin, end): an optional minus sign, then the
// digits up to the first byte that is not one; no digit gives 0. False when the value
// lies outside the signed 64-bit range (the writers never produce one, so such a text
// is foreign and must not wrap around into some other number).
inline bool DecimalValue(const char* begin, const char* end, int64_t* out) {
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; p < end && IsDigit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    *out = static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
    return true;
}

}  // namespace Talvik::text_detail
