/*
 * Tests the library's Base64 encoder, decoder, decoded-size helper and decode map. Encoding is
 * checked against the published vectors, edge inputs and random round trips. Decoding is checked
 * against the same vectors, against inputs it must refuse without touching the buffer or printing,
 * and against characters outside the alphabet and leftover bits in padded groups. The text forms
 * stop at the first zero byte; the pointer-and-length forms take every byte.
 */
#include "framework/foundation/base64.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/output_capture.h"

namespace {

using Talvik::Base64Decode;
using Talvik::Base64DecodeMap;
using Talvik::Base64DecodeSize;
using Talvik::Base64Encode;

// A plain text and its encoding, both C strings, so no vector holds a zero byte.
struct Vector {
    const char* plain;
    const char* encoded;
};

// RFC 4648, section 10.
const Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

// The text form measures its input up to the terminator, and the length form is given strlen, so
// both must give the same encoding.
TEST(Base64Test, EncodesPublishedVectors) {
    for (const Vector& v : kRfc4648) {
        EXPECT_EQ(Base64Encode(v.plain), v.encoded) << v.plain;
        EXPECT_EQ(Base64Encode(v.plain, static_cast<int>(std::strlen(v.plain))), v.encoded);
    }
}

TEST(Base64Test, DecodesPublishedVectors) {
    for (const Vector& v : kRfc4648) {
        if (*v.encoded == '\0')
            continue;  // an empty text is refused
        // Sixteen bytes hold the longest vector's six decoded bytes plus the zeroing, which runs
        // up to the text's length of eight characters.
        unsigned char out[16];
        int n = Base64Decode(v.encoded, out, sizeof(out));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), v.plain) << v.encoded;
        EXPECT_EQ(Base64Decode(v.encoded), v.plain);
    }
}

// Null input and zero or negative lengths give an empty string rather than failing.
TEST(Base64Test, EncoderEdges) {
    EXPECT_EQ(Base64Encode(nullptr), "");
    EXPECT_EQ(Base64Encode(nullptr, 3), "");
    EXPECT_EQ(Base64Encode("abc", 0), "");
    EXPECT_EQ(Base64Encode("abc", -1), "");
    // Bytes above 0x7F and zero bytes are taken as they are.
    const char bytes[] = {'\xFF', '\0', '\xFB'};
    EXPECT_EQ(Base64Encode(bytes, 3), "/wD7");
    EXPECT_EQ(Base64Encode(bytes, 1), "/w==");
    EXPECT_EQ(Base64Encode(bytes, 2), "/wA=");
    // The text form stops at the terminator.
    EXPECT_EQ(Base64Encode("ab\0cd"), "YWI=");
}

TEST(Base64Test, RoundTripsAnyBytes) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(20240305);
    for (int len = 1; len <= 70; ++len) {
        std::string bytes(static_cast<size_t>(len), '\0');
        for (char& c : bytes)
            c = static_cast<char>(gen());
        std::string text = Base64Encode(bytes.data(), len);
        // Each group of three bytes, or a shorter last group, gives four characters: len 4 gives
        // (4+2)/3*4 = 8.
        ASSERT_EQ(text.size(), static_cast<size_t>((len + 2) / 3 * 4));
        // The 0xAA fill shows which bytes the decoder overwrote or zeroed; the buffer is exactly
        // as long as the text.
        std::vector<unsigned char> out(text.size(), 0xAA);
        int n = Base64Decode(text.c_str(), out.data(), static_cast<int>(out.size()));
        ASSERT_EQ(n, len);
        EXPECT_EQ(std::memcmp(out.data(), bytes.data(), static_cast<size_t>(len)), 0);
        // The rest of the first strlen(text) bytes is zeroed.
        for (size_t i = static_cast<size_t>(len); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0);
    }
    // Encodes every byte value from 0 to 255 at least once.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    std::string text = Base64Encode(all.data(), 256);
    std::vector<unsigned char> out(text.size());
    ASSERT_EQ(Base64Decode(text.c_str(), out.data(), static_cast<int>(out.size())), 256);
    EXPECT_EQ(std::memcmp(out.data(), all.data(), 256), 0);
}

struct Refusal {
    const char* text;
    int capacity;
    const char* why;
};

// A refusal returns 0, leaves all 16 bytes at 0xAA and prints nothing; one capture spans every
// case.
TEST(Base64Test, RefusesWithoutWritingOrPrinting) {
    const Refusal cases[] = {
        {"", 16, "empty"},
        {"Zm9", 16, "length not a multiple of 4"},
        {"Zm9vY", 16, "length not a multiple of 4"},
        {"=m9v", 16, "pad first"},
        {"Z=9v", 16, "pad second"},
        {"Zm=v", 16, "pad third only"},
        {"Zm9vZ===", 16, "pad second in the last group"},
        {"Zg==Zm9v", 16, "pad before the last group"},
        {"Zm8=Zm8=", 16, "pad before the last group"},
        {"Zm9vYmFy", 7, "longer than the capacity"},
        {"Zm9v", 0, "no capacity"},
        {"Zm9v", -4, "negative capacity"},
    };
    korvath_test::OutputCapture capture;
    for (const Refusal& c : cases) {
        unsigned char out[16];
        std::memset(out, 0xAA, sizeof(out));
        EXPECT_EQ(Base64Decode(c.text, out, c.capacity), 0) << c.text << ": " << c.why;
        for (unsigned char b : out) {
            ASSERT_EQ(b, 0xAA) << c.text << ": " << c.why;
        }
        // Rows with a capacity other than 16 are refused for their buffer, not their text, so only
        // the 16-byte rows also test the text form.
        if (c.capacity == 16) {
            EXPECT_EQ(Base64Decode(c.text), "") << c.text;
        }
    }
    // A null text or a null buffer is refused like a bad text.
    unsigned char out[4];
    EXPECT_EQ(Base64Decode(nullptr, out, 4), 0);
    EXPECT_EQ(Base64Decode("Zm9v", nullptr, 4), 0);
    EXPECT_EQ(Base64Decode(nullptr), "");
    EXPECT_TRUE(capture.ConsoleLines().empty());
    EXPECT_TRUE(capture.LogLines().empty());
}

TEST(Base64Test, TextOfExactlyTheCapacityDecodes) {
    // Eight characters into eight bytes: the zeroing stays inside the buffer.
    std::vector<unsigned char> out(8, 0xAA);
    // "Zm9vYg==" gives four bytes, and zeroing bytes 4 to 7 reaches exactly the end of the buffer.
    ASSERT_EQ(Base64Decode("Zm9vYg==", out.data(), 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 4), "foob");
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(out[i], 0);
}

// Characters outside the alphabet read as 0: in "Zm*v", Z=25, m=38, *=0 and v=47 give the bytes
// 0x66, 0x60 and 0x2F.
TEST(Base64Test, DecoderTakesOutsideCharactersAsZero) {
    unsigned char out[8];
    EXPECT_EQ(Base64Decode("!!!!", out, 8), 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(Base64Decode("Zm*v", out, 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), std::string("f\x60/", 3));
}

TEST(Base64Test, PaddedGroupKeepsLeftoverBits) {
    // "QR==" carries four bits beyond its one byte: they land in the next byte.
    unsigned char out[8];
    // Q=16 and R=17 give 'A' with the bits 0001 left over, which become 0x10 in the next byte.
    ASSERT_EQ(Base64Decode("QR==", out, 8), 1);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], 0x10);
    // "QUF=" leaves the bits 01 after two bytes, so the third byte is 0x40.
    ASSERT_EQ(Base64Decode("QUF=", out, 8), 2);
    EXPECT_EQ(out[2], 0x40);
    // The text form ends at the decoded bytes.
    EXPECT_EQ(Base64Decode("QR=="), "A");
}

TEST(Base64Test, TextFormStopsAtFirstZeroByte) {
    EXPECT_EQ(Base64Decode(Base64Encode("ab\0cd", 5).c_str()), "ab");
    // "AEE=" decodes to a zero byte followed by 'A', so the text form is empty.
    EXPECT_EQ(Base64Decode("AEE="), "");
    // GBK text survives unchanged.
    EXPECT_EQ(Base64Decode(Base64Encode("完毕").c_str()), "完毕");
}

// Each expected size is three quarters of the length, rounded down: 3 gives 2 and 500 gives 375.
TEST(Base64Test, DecodedSize) {
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 1},     {3, 2},
                            {4, 3}, {8, 6}, {500, 375}, {INT_MAX, 1610612735}};
    for (const auto& c : cases)
        EXPECT_EQ(Base64DecodeSize(c[0]), c[1]) << c[0];
}

// The pad, '-' and 0xFF all map to 0, the same value as 'A', so the map alone cannot tell them
// apart.
TEST(Base64Test, DecodeMap) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Base64DecodeMap[static_cast<unsigned char>(alphabet[i])], i) << alphabet[i];
    }
    EXPECT_EQ(Base64DecodeMap['='], 0);
    EXPECT_EQ(Base64DecodeMap['-'], 0);
    EXPECT_EQ(Base64DecodeMap[0xFF], 0);
}

}  // namespace
