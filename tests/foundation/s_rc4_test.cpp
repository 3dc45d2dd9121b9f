/*
 * Tests SRc4 by comparing its output with Reference, a line-by-line rewrite of the same cipher.
 * The comparisons cover fixed vectors and seeded random keys and lengths. Other tests check round
 * trips, that the key stream restarts on every call, that the key repeats and is cut at 256 bytes,
 * and that empty input and empty keys change nothing. Encrypt wraps the form that writes to a
 * separate buffer. Hex, RandomBytes and RandomKey give readable output and repeatable data from
 * fixed seeds.
 */
#include "framework/foundation/s_rc4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "support/output_capture.h"

namespace {

using Talvik::SRc4;

// A line-by-line reference of the cipher as stored values were written: the RC4 key
// schedule, then a key stream that steps j by W[j] and restarts at every call.
std::string Reference(const std::string& key, const std::string& data) {
    // Starts from the identity permutation 0..255.
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    int j = 0;
    // The key schedule takes key byte i % size, so the key repeats from its start. For example,
    // "abc" and "abcabc" give the same byte at every one of the 256 positions, and key bytes past
    // position 255 are never read.
    for (int i = 0; i < 256; ++i) {
        unsigned char k = static_cast<unsigned char>(key[static_cast<size_t>(i) % key.size()]);
        j = (j + s[i] + k) % 256;
        std::swap(s[i], s[j]);
    }
    std::string out = data;
    int i = 0;
    // i and j restart at 0, so each call produces the key stream from its beginning and Reference
    // keeps no state between calls.
    j = 0;
    for (char& c : out) {
        i = (i + 1) % 256;
        j = (j + s[j]) % 256;
        std::swap(s[i], s[j]);
        // Each byte is XORed with a key stream byte, so applying the same stream twice restores
        // the data.
        c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) % 256]);
    }
    return out;
}

// The SRc4 is const here, and the tests expect identical output from repeated calls on the same
// object.
std::string Encrypt(const SRc4& rc4, const std::string& data) {
    std::string out(data.size(), '\0');
    rc4.Encrypt(data.data(), static_cast<int>(data.size()), out.data());
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    char pair[3];
    for (char c : bytes) {
        // Lowercase two-digit pairs, the form of the expected strings in KnownKeyStreams.
        std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

std::string RandomBytes(std::mt19937& gen, size_t n) {
    std::string bytes(n, '\0');
    // Keeps the low 8 bits of each 32-bit draw.
    for (char& c : bytes)
        c = static_cast<char>(gen());
    return bytes;
}

// A key text: random bytes without a terminator inside.
std::string RandomKey(std::mt19937& gen, size_t n) {
    // Any 0 byte becomes 1. This is needed because SRc4 gets key.c_str() while Reference uses
    // key.size(), and an inner 0 would make the two see different keys.
    std::string key = RandomBytes(gen, n);
    for (char& c : key) {
        if (c == '\0')
            c = 1;
    }
    return key;
}

TEST(SRc4Test, KnownKeyStreams) {
    // Published RC4 gives bbf316e8d940af0ad3, 1021bf0420 and 45a01f645fc35b383552544b9bf5
    // for these; the stored values' cipher does not.
    struct Case {
        const char* key;
        const char* plain;
        const char* hex;
    } cases[] = {
        {"Key", "Plaintext", "2b05459a9e0fc0b2c5"},
        {"Wiki", "pedia", "4388992d85"},
        {"Secret", "Attack at dawn", "5297148c63f5dbb0729979bc0b9c"},
    };
    // Each vector is checked against both SRc4 and Reference, so the two are tied to the same
    // fixed bytes.
    for (const Case& c : cases) {
        SRc4 rc4(c.key);
        EXPECT_EQ(Hex(Encrypt(rc4, c.plain)), c.hex) << c.key;
        EXPECT_EQ(Hex(Reference(c.key, c.plain)), c.hex) << c.key;
    }
}

TEST(SRc4Test, MatchesReferenceForManyKeysAndLengths) {
    // A fixed seed gives the same keys and data on every run.
    std::mt19937 gen(1110);
    // The keys cover a single byte, multibyte text, 256 bytes that differ only in the last one,
    // exactly 256 random bytes, and more than 256 bytes.
    const std::string keys[] = {"k",
                                "密钥",
                                RandomKey(gen, 13),
                                std::string(255, 'x') + "y",
                                RandomKey(gen, 256),
                                RandomKey(gen, 300)};
    for (const std::string& key : keys) {
        SRc4 rc4(key.c_str());
        // The lengths go past 256, where the index i wraps around to 0.
        for (size_t len : {1u, 2u, 255u, 256u, 257u, 600u}) {
            std::string data = RandomBytes(gen, len);
            EXPECT_EQ(Encrypt(rc4, data), Reference(key, data)) << Hex(key) << " " << len;
        }
    }
}

// The output must differ from the input and repeat exactly on a second call. The in-place form
// must give the same bytes, and Decrypt must undo Encrypt in both forms.
TEST(SRc4Test, RoundTripsAndRestartsEveryCall) {
    SRc4 rc4("GM password key");
    std::mt19937 gen(7);
    const std::string data = RandomBytes(gen, 1000);
    std::string once = Encrypt(rc4, data);
    EXPECT_NE(once, data);
    EXPECT_EQ(Encrypt(rc4, data), once);  // same input, same output

    std::string buffer = data;
    rc4.Encrypt(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, once);
    rc4.Decrypt(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, data);

    std::string back(data.size(), '\0');
    rc4.Decrypt(once.data(), static_cast<int>(once.size()), back.data());
    EXPECT_EQ(back, data);
}

// A zero or negative length, and a null input, write nothing to either buffer.
TEST(SRc4Test, NothingToDoLeavesBuffersUnchanged) {
    SRc4 rc4("key");
    std::string buffer = "unchanged";
    rc4.Encrypt(buffer.data(), 0);
    rc4.Encrypt(buffer.data(), -5);
    rc4.Decrypt(buffer.data(), 0);
    EXPECT_EQ(buffer, "unchanged");
    std::string out = "untouched";
    rc4.Encrypt(buffer.data(), 0, out.data());
    // With a null input, the output buffer is left untouched.
    rc4.Encrypt(nullptr, 4, out.data());
    EXPECT_EQ(out, "untouched");
}

// "abc" repeated fills the 256 key positions exactly as "abcabc" does. Bytes past the first 256
// are ignored, but one changed byte within them changes the output.
TEST(SRc4Test, KeyIsRepeatedAndCutAt256Bytes) {
    const std::string data(600, 'z');
    EXPECT_EQ(Encrypt(SRc4("abc"), data), Encrypt(SRc4("abcabc"), data));
    std::string long_key(256, 'q');
    // The two keys share their first 256 bytes, so they must give the same output.
    EXPECT_EQ(Encrypt(SRc4(long_key.c_str()), data),
              Encrypt(SRc4((long_key + "tail").c_str()), data));
    EXPECT_NE(Encrypt(SRc4("abc"), data), Encrypt(SRc4("abd"), data));
}

// An empty or null key keeps the previous key state, prints nothing, and a later real key replaces
// the state completely.
TEST(SRc4Test, EmptyOrNullKeyChangesNothing) {
    korvath_test::OutputCapture capture;
    const std::string data = "stored value";
    SRc4 rc4("first");
    const std::string keyed = Encrypt(rc4, data);
    // The output still matches the "first" key afterwards.
    rc4.SetKey("");
    EXPECT_EQ(Encrypt(rc4, data), keyed);
    rc4.SetKey(nullptr);
    EXPECT_EQ(Encrypt(rc4, data), keyed);
    // A later key replaces the state whole.
    rc4.SetKey("second");
    EXPECT_EQ(Encrypt(rc4, data), Encrypt(SRc4("second"), data));
    // Never keyed: an empty key leaves the unkeyed state.
    EXPECT_EQ(Encrypt(SRc4(""), data), Encrypt(SRc4(), data));
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

}  // namespace
