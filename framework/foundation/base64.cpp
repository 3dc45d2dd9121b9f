#include "framework/foundation/base64.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Talvik {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned Value(char c) {
    return Base64DecodeMap[static_cast<unsigned char>(c)];
}

// The pads must sit only at the end of the last group: "xx==" or "xxx=". Checked before
// anything is written, so a refused text leaves the output untouched.
bool PadsWellPlaced(const char* text, size_t len) {
    const char* pad = static_cast<const char*>(std::memchr(text, '=', len));
    if (pad == nullptr)
        return true;
    size_t at = static_cast<size_t>(pad - text);
    if (at < len - 2)
        return false;
    return at == len - 1 || text[len - 1] == '=';
}

}  // namespace

std::string Base64Encode(const char* data, int len) {
    std::string out;
    if (data == nullptr || len <= 0)
        return out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    out.reserve((static_cast<size_t>(len) + 2) / 3 * 4);
    for (int at = 0; at < len; at += 3) {
        int remaining = len - at;
        uint32_t group = static_cast<uint32_t>(bytes[at]) << 16;
        if (remaining > 1)
            group |= static_cast<uint32_t>(bytes[at + 1]) << 8;
        if (remaining > 2)
            group |= bytes[at + 2];
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += remaining > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += remaining > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string Base64Encode(const char* text) {
    if (text == nullptr)
        return std::string();
    size_t len = std::strlen(text);
    // Texts beyond int range are not base64-encoded anywhere in the system.
    if (len > static_cast<size_t>(INT32_MAX))
        return std::string();
    return Base64Encode(text, static_cast<int>(len));
}

int Base64Decode(const char* text, unsigned char* out, int capacity) {
    if (text == nullptr || out == nullptr || capacity <= 0)
        return 0;
    // Never look further than the capacity: a longer text is refused anyway.
    size_t len = strnlen(text, static_cast<size_t>(capacity) + 1);
    if (len == 0 || len > static_cast<size_t>(capacity) || len % 4 != 0)
        return 0;
    if (!PadsWellPlaced(text, len))
        return 0;

    std::memset(out, 0, len);
    const int whole = static_cast<int>(len / 4 * 3);
    unsigned char* to = out;
    for (size_t at = 0; at < len; at += 4, to += 3) {
        const char* g = text + at;
        uint32_t bits = Value(g[0]) << 18 | Value(g[1]) << 12;
        if (g[2] == '=') {
            // 12 bits: one whole byte and the top four bits of the next.
            to[0] = static_cast<unsigned char>(bits >> 16);
            to[1] = static_cast<unsigned char>((bits >> 8) & 0xF0);
            return whole - 2;
        }
        bits |= Value(g[2]) << 6;
        if (g[3] == '=') {
            // 18 bits: two whole bytes and the top two bits of the next.
            to[0] = static_cast<unsigned char>(bits >> 16);
            to[1] = static_cast<unsigned char>(bits >> 8);
            to[2] = static_cast<unsigned char>(bits & 0xC0);
            return whole - 1;
        }
        bits |= Value(g[3]);
        to[0] = static_cast<unsigned char>(bits >> 16);
        to[1] = static_cast<unsigned char>(bits >> 8);
        to[2] = static_cast<unsigned char>(bits);
    }
    return whole;
}

std::string Base64Decode(const char* text) {
    if (text == nullptr)
        return std::string();
    size_t len = std::strlen(text);
    if (len == 0 || len > static_cast<size_t>(INT32_MAX) - 1)
        return std::string();
    std::vector<unsigned char> scratch(len + 1, 0);
    int n = Base64Decode(text, scratch.data(), static_cast<int>(scratch.size()));
    // Up to the first zero byte: the decoded bytes are read as text.
    size_t end = 0;
    while (end < static_cast<size_t>(n) && scratch[end] != 0)
        ++end;
    return std::string(reinterpret_cast<const char*>(scratch.data()), end);
}

int Base64DecodeSize(int n) {
    return static_cast<int>(static_cast<int64_t>(n) * 3 / 4);
}

}  // namespace Talvik
