/*
 * Computes SHA-1 digests. Reset loads the initial chaining values. Update gathers input in the
 * 64-byte buffer_ and gives each full block to Transform, which mixes it into state_. Final pads
 * the message, stores the big-endian digest in digest_ and wipes the working state. ReportHash and
 * GetHash only read digest_, so they belong after Final, while HashFile and SHA1Base64 are Update
 * loops over a file and a text.
 */
#include "framework/foundation/sha1.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "framework/foundation/base64.h"

namespace Talvik {

namespace {

// Files are read in chunks of this size.
constexpr size_t kFileChunk = 524800;

// Rotates the 32 bits left by n; the rounds use n of 1, 5 and 30.
uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void SHA1::Reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    bits_ = 0;
    std::memset(buffer_, 0, sizeof(buffer_));
    std::memset(work_, 0, sizeof(work_));
}

void SHA1::Transform(const unsigned char* block) {
    for (int i = 0; i < 16; ++i) {
        // Words are read big-endian: bytes 0x61 0x62 0x63 0x80 give 0x61626380.
        work_[i] = static_cast<uint32_t>(block[i * 4]) << 24 |
                   static_cast<uint32_t>(block[i * 4 + 1]) << 16 |
                   static_cast<uint32_t>(block[i * 4 + 2]) << 8 | block[i * 4 + 3];
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
        // The message schedule kept in a 16-word ring, as the standard's alternate method.
        uint32_t w;
        if (t < 16) {
            w = work_[t];
        } else {
            // Modulo 16, slot (t+13)&15 holds W[t-3], (t+8)&15 holds W[t-8], (t+2)&15 holds
            // W[t-14] and t&15 holds W[t-16]; at t = 16 these are slots 13, 8, 2 and 0. The new
            // word overwrites W[t-16], which no later round reads.
            w = RotateLeft(
                work_[(t + 13) & 15] ^ work_[(t + 8) & 15] ^ work_[(t + 2) & 15] ^ work_[t & 15],
                1);
            work_[t & 15] = w;
        }
        uint32_t f;
        uint32_t k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            // Majority: each bit takes the value held by at least two of b, c and d.
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = RotateLeft(a, 5) + f + e + w + k;
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void SHA1::Update(const unsigned char* data, unsigned len) {
    if (data == nullptr)
        return;
    // Bytes already waiting in buffer_, found from the old bit count: after 70 bytes bits_ is 560,
    // 560 >> 3 is 70, and 70 & 63 leaves 6.
    size_t used = static_cast<size_t>((bits_ >> 3) & 63);
    bits_ += static_cast<uint64_t>(len) << 3;
    size_t at = 0;
    // With 6 bytes waiting and len 130, 58 bytes complete the buffer, one block is taken straight
    // from data + 58, and the last 8 bytes start a new buffer, since 6 + 130 is 2 * 64 + 8.
    if (used + len >= 64) {
        at = 64 - used;
        std::memcpy(buffer_ + used, data, at);
        Transform(buffer_);
        // Whole blocks straight from the input.
        for (; at + 63 < len; at += 64)
            Transform(data + at);
        used = 0;
    }
    // Without a full block, at stays 0 and all len bytes go after the waiting ones.
    std::memcpy(buffer_ + used, data + at, len - at);
}

bool SHA1::HashFile(const char* path) {
    if (path == nullptr)
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return false;
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kFileChunk]);
    if (!chunk)
        return false;
    for (;;) {
        const size_t got = std::fread(chunk.get(), 1, kFileChunk, file.get());
        if (got > 0)
            Update(chunk.get(), static_cast<unsigned>(got));
        // A file whose size is a whole number of chunks takes one more read, which returns 0 and
        // ends the loop.
        if (got < kFileChunk)
            break;
    }
    // A short chunk ends the reading: at the end of the file, or on a read error.
    return std::feof(file.get()) != 0 && std::ferror(file.get()) == 0;
}

void SHA1::Final() {
    // The length is taken before padding, because the padding Updates advance bits_.
    unsigned char count[8];
    for (int i = 0; i < 8; ++i)
        count[i] = static_cast<unsigned char>(bits_ >> (56 - 8 * i));
    static const unsigned char kPad = 0x80;
    static const unsigned char kZero = 0;
    Update(&kPad, 1);
    // A 3-byte message has 24 bits, 32 after 0x80; 52 zero bytes then reach 448, and the 8-byte
    // length completes one 512-bit block.
    while ((bits_ & 511) != 448)
        Update(&kZero, 1);
    Update(count, 8);
    for (int i = 0; i < kDigestSize; ++i) {
        // Each state word gives four bytes, high byte first: i = 5 takes state_[1] >> 16.
        digest_[i] = static_cast<unsigned char>(state_[i >> 2] >> ((3 - (i & 3)) * 8));
    }
    // Wipe the working state; one more pass over the zeroed buffer clears the schedule.
    std::memset(buffer_, 0, sizeof(buffer_));
    std::memset(state_, 0, sizeof(state_));
    bits_ = 0;
    std::memset(count, 0, sizeof(count));
    Transform(buffer_);
}

bool SHA1::ReportHash(char* out, int size, int kind) const {
    if (out == nullptr || size <= 0)
        return false;
    const char* first;
    const char* next;
    switch (kind) {
        case kReportHex:
            first = "%02X";
            next = " %02X";
            break;
        case kReportDigits:
            first = "%u";
            next = " %u";
            break;
        case kReportHexPlain:
            first = "%02X";
            next = "%02X";
            break;
        default:
            return false;
    }
    char text[kReportBufferSize];
    int length = 0;
    for (int i = 0; i < kDigestSize; ++i) {
        length += std::snprintf(text + length, sizeof(text) - static_cast<size_t>(length),
                                i == 0 ? first : next, static_cast<unsigned>(digest_[i]));
    }
    // The text needs its length plus a terminator; the longest, kind digits, is 20 numbers up to
    // 255 with 19 spaces, 79 characters in 80 bytes.
    if (length >= size)
        return false;
    std::memcpy(out, text, static_cast<size_t>(length) + 1);
    return true;
}

bool SHA1::ReportHash(std::string& out, int kind) const {
    char text[kReportBufferSize];
    // This buffer of kReportBufferSize bytes fits every kind, so only an unknown kind fails here.
    if (!ReportHash(text, sizeof(text), kind))
        return false;
    out = text;
    return true;
}

bool SHA1::GetHash(unsigned char* out) const {
    if (out == nullptr)
        return false;
    // Reset leaves digest_ alone, so this copies the last Final's digest, or all zeros when no
    // Final has run.
    std::memcpy(out, digest_, sizeof(digest_));
    return true;
}

std::string SHA1Base64(const char* text) {
    if (text == nullptr)
        return std::string();
    SHA1 context;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
    // Update takes an unsigned count: add very long texts in pieces.
    while (left > 0) {
        // Pieces of 2^30 bytes always fit in unsigned.
        const unsigned piece = left > 0x40000000u ? 0x40000000u : static_cast<unsigned>(left);
        context.Update(bytes, piece);
        bytes += piece;
        left -= piece;
    }
    context.Final();
    unsigned char digest[SHA1::kDigestSize];
    context.GetHash(digest);
    return Base64Encode(reinterpret_cast<const char*>(digest), SHA1::kDigestSize);
}

}  // namespace Talvik
