#pragma once
// Base64 text for binary data: the standard alphabet with "=" pads and no line breaks.
// Stored values (enciphered GM passwords) are kept in this form, so both directions
// must reproduce them exactly. Pure functions over a constant table: any thread.

#include <array>
#include <string>

namespace Talvik {

// Character to 6-bit value; a character outside the alphabet maps to 0.
constexpr std::array<unsigned char, 256> MakeBase64DecodeMap() {
    std::array<unsigned char, 256> map{};
    for (int c = 'A'; c <= 'Z'; ++c)
        map[c] = static_cast<unsigned char>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        map[c] = static_cast<unsigned char>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        map[c] = static_cast<unsigned char>(c - '0' + 52);
    map['+'] = 62;
    map['/'] = 63;
    return map;
}

// Built at compile time, so it is complete before any code runs.
inline constexpr std::array<unsigned char, 256> Base64DecodeMap = MakeBase64DecodeMap();

// The base64 text of len bytes; empty when data is null or len <= 0.
std::string Base64Encode(const char* data, int len);
// The base64 text of a NUL-terminated text's bytes; empty for null.
std::string Base64Encode(const char* text);

// Decodes text into out, which holds capacity bytes, and returns the number of bytes
// decoded. On success the first strlen(text) bytes of out are zeroed before decoding, so
// the bytes after the decoded ones are zero except for leftover bits of a padded last
// group. Returns 0 and writes nothing when text or out is null, the text is empty, its
// length is not a multiple of 4 or exceeds capacity, or a pad is misplaced (a pad in the
// first two places of a group, a third-place pad without a fourth, or any pad outside the
// last group). Characters outside the alphabet are taken as 0.
int Base64Decode(const char* text, unsigned char* out, int capacity);
// The decoded bytes up to the first zero byte (so for text only); empty when refused.
std::string Base64Decode(const char* text);

// The decoded size of n base64 characters without pads: n * 3 / 4.
int Base64DecodeSize(int n);

}  // namespace Talvik
