/*
 * Checks MD5 against published digests in two ways: through the one-shot MD5Digest, and through an
 * MD5 object fed in pieces of several sizes. It also checks how Final and Reset clear the state,
 * and that empty, negative-length and null input add nothing. The lengths around 64 matter because
 * MD5 appends a 0x80 byte and an 8-byte length. So 55 bytes is the longest message that still fits
 * in one 64-byte block, and 56 needs a second block.
 */
#include "framework/foundation/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Talvik::MD5;
using Talvik::MD5Digest;

// Pairs a message with its expected digest in lowercase hex.
struct Case {
    std::string message;
    const char* digest;
};

// RFC 1321's test suite, then lengths around the padding limits.
const Case kCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456"
     "7890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
};

TEST(MD5Test, PublishedDigestsInOneCall) {
    for (const Case& c : kCases) {
        EXPECT_EQ(MD5Digest(c.message.data(), static_cast<int>(c.message.size())), c.digest)
            << c.message.size() << " bytes";
    }
}

TEST(MD5Test, PublishedDigestsInPieces) {
    for (const Case& c : kCases) {
        // The piece sizes make Update calls end before, at and across the 64-byte block boundary.
        for (size_t piece : {1u, 7u, 63u, 64u}) {
            MD5 md5;
            for (size_t at = 0; at < c.message.size(); at += piece) {
                // The last piece may be shorter. For example, 65 bytes fed by 63 go in as 63 and
                // then 2.
                size_t n = std::min(piece, c.message.size() - at);
                md5.Update(c.message.data() + at, static_cast<int>(n));
            }
            EXPECT_EQ(md5.Final(), c.digest) << c.message.size() << " bytes by " << piece;
        }
    }
}

// One million 'a' bytes are fed as 1000 calls of 1000 bytes each, which crosses many block
// boundaries within single calls.
TEST(MD5Test, MillionTimesA) {
    MD5 md5;
    const std::string thousand(1000, 'a');
    for (int i = 0; i < 1000; ++i)
        md5.Update(thousand.data(), 1000);
    EXPECT_EQ(md5.Final(), "7707d6ae4e027c70eea2a935c2296f21");
}

// Final returns the digest and resets the object.
TEST(MD5Test, FinalResetsTheContext) {
    MD5 md5;
    md5.Update("abc", 3);
    EXPECT_EQ(md5.Final(), "900150983cd24fb0d6963f7d28e17f72");
    // With nothing added since the last Final, the result is the digest of empty input.
    EXPECT_EQ(md5.Final(), "d41d8cd98f00b204e9800998ecf8427e");
    md5.Update("abc", 3);
    // Reset drops the "abc" added before it, so only "a" is hashed.
    md5.Reset();
    md5.Update("a", 1);
    EXPECT_EQ(md5.Final(), "0cc175b9c0f1b6a831c399e269772661");
}

// A zero length, a negative length and a null pointer each add nothing. MD5Digest with a null
// pointer likewise gives the empty-input digest.
TEST(MD5Test, NothingToAdd) {
    MD5 md5;
    md5.Update("abc", 0);
    md5.Update("abc", -3);
    md5.Update(nullptr, 3);
    EXPECT_EQ(md5.Final(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5Digest(nullptr, 5), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
