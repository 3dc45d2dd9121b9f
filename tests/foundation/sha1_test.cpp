/*
 * Checks the SHA1 class against known digests, fed whole, repeated, or in pieces. It also checks
 * the three text report forms, the raw 20-byte digest, the refusals that leave output untouched,
 * Reset after Final, the Base64 helper and hashing of files. Every test follows the order Update,
 * then Final, then ReportHash or GetHash. File cases use a fixture that makes a separate temporary
 * folder per test and removes it afterwards, so files of zeros can be written at sizes around a
 * chunk boundary.
 */
#include "framework/foundation/sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using Talvik::SHA1;
using Talvik::SHA1Base64;

// Asks for 40 uppercase hex digits with no separators. A refused report is recorded as a failure
// and the still-empty string is returned, so the caller's comparison fails as well.
std::string Hex(SHA1& sha1) {
    std::string hex;
    EXPECT_TRUE(sha1.ReportHash(hex, SHA1::kReportHexPlain));
    return hex;
}

// Passes the string's bytes as unsigned data, with the length narrowed to unsigned; every message
// fed here is far below that limit.
void Add(SHA1& sha1, const std::string& bytes) {
    sha1.Update(reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<unsigned>(bytes.size()));
}

// Each case hashes its text repeat times into one object before Final, so the million single bytes
// and the ten 64-byte blocks build one message out of many Update calls.
TEST(SHA1Test, Rfc3174Vectors) {
    struct Case {
        const char* text;
        int repeat;
        const char* digest;
    } cases[] = {
        {"abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
    };
    for (const Case& c : cases) {
        SHA1 sha1;
        for (int i = 0; i < c.repeat; ++i)
            Add(sha1, c.text);
        sha1.Final();
        EXPECT_EQ(Hex(sha1), c.digest) << c.text;
    }
}

// With a 64-byte block and an 8-byte length field, 55 bytes plus one padding byte plus 8 is
// exactly 64, so 55, 56 and 57 straddle the point where padding needs an extra block; 63, 64, 65
// and 128 straddle block edges.
TEST(SHA1Test, LengthsAroundThePaddingInOneCallAndInPieces) {
    struct Case {
        size_t length;
        const char* digest;
    } cases[] = {
        {0, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {55, "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {56, "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {57, "F08F24908D682555111BE7FF6F004E78283D989A"},
        {63, "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5"},
        {64, "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        {65, "11655326C708D70319BE2610E8A57D9A5B959D3B"},
        {128, "AD5B3FDBCB526778C2839D2F151EA753995E26A0"},
    };
    for (const Case& c : cases) {
        const std::string message(c.length, 'a');
        // A piece of size()+1 feeds the whole message in one call. For length 0 the loop below
        // makes no call at all, so that digest comes from Final alone.
        for (size_t piece : {message.size() + 1, size_t{1}, size_t{7}, size_t{64}}) {
            SHA1 sha1;
            // substr clips the last piece: 57 bytes by 7 gives eight pieces of 7 and one of 1.
            for (size_t at = 0; at < message.size(); at += piece)
                Add(sha1, message.substr(at, piece));
            sha1.Final();
            EXPECT_EQ(Hex(sha1), c.digest) << c.length << " bytes by " << piece;
        }
    }
}

TEST(SHA1Test, ReportKinds) {
    SHA1 sha1;
    Add(sha1, "abc");
    sha1.Final();
    std::string text;
    // kReportHex separates the bytes with single spaces, kReportDigits writes each byte in
    // decimal, and kReportHexPlain joins the hex digits with nothing between them.
    ASSERT_TRUE(sha1.ReportHash(text, SHA1::kReportHex));
    EXPECT_EQ(text, "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
    ASSERT_TRUE(sha1.ReportHash(text, SHA1::kReportDigits));
    EXPECT_EQ(text, "169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157");
    ASSERT_TRUE(sha1.ReportHash(text, SHA1::kReportHexPlain));
    EXPECT_EQ(text, "A9993E364706816ABA3E25717850C26C9CD0D89D");

    unsigned char digest[20];
    ASSERT_TRUE(sha1.GetHash(digest));
    EXPECT_EQ(digest[0], 0xA9);
    EXPECT_EQ(digest[19], 0x9D);
    // GetHash refuses a null destination by returning false.
    EXPECT_FALSE(sha1.GetHash(nullptr));
}

TEST(SHA1Test, ReportRefusalsLeaveTheOutputUnchanged) {
    SHA1 sha1;
    Add(sha1, "abc");
    sha1.Final();
    std::string text = "old";
    // Kinds 3 and -1 lie outside the three report constants used above.
    EXPECT_FALSE(sha1.ReportHash(text, 3));
    EXPECT_FALSE(sha1.ReportHash(text, -1));
    EXPECT_EQ(text, "old");

    char buffer[64];
    std::strcpy(buffer, "old");
    EXPECT_FALSE(sha1.ReportHash(buffer, sizeof(buffer), 3));
    EXPECT_FALSE(sha1.ReportHash(nullptr, 84, SHA1::kReportHex));
    // 59 characters need 60 bytes: one byte short is refused, the exact size is enough.
    EXPECT_FALSE(sha1.ReportHash(buffer, 59, SHA1::kReportHex));
    EXPECT_STREQ(buffer, "old");
    EXPECT_TRUE(sha1.ReportHash(buffer, 60, SHA1::kReportHex));
    // Twenty bytes as two hex digits each plus 19 separating spaces gives 40 + 19 = 59.
    EXPECT_EQ(std::strlen(buffer), 59u);
}

TEST(SHA1Test, ResetAfterFinalStartsAgain) {
    SHA1 sha1;
    Add(sha1, "abc");
    sha1.Final();
    // Reset must return the object to its starting state. If any of the first message remained,
    // the second digest of "abc" would not match.
    sha1.Reset();
    Add(sha1, "abc");
    sha1.Final();
    EXPECT_EQ(Hex(sha1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(SHA1Test, Base64OfTextDigest) {
    // The helper hashes the text and encodes the 20-byte digest, which gives 28 Base64 characters
    // ending in one '='. A null text gives an empty result, not the empty text's digest.
    EXPECT_EQ(SHA1Base64(""), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
    EXPECT_EQ(SHA1Base64("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    EXPECT_EQ(SHA1Base64(nullptr), "");
}

class SHA1FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the test name and process id, so runs in separate processes never
        // share files.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               (std::string("sha1_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, size_t zeros) {
        std::filesystem::path path = dir_ / name;
        // The unnamed stream is destroyed at the end of this statement, closing the file before
        // HashFile reads it.
        std::ofstream(path, std::ios::binary) << std::string(zeros, '\0');
        return path.string();
    }

    std::filesystem::path dir_;
};

// 1049600 is twice 524800, and 524801 leaves one byte past the first chunk; size 0 reaches Final
// without any data.
TEST_F(SHA1FileTest, HashesFilesAcrossChunkBoundaries) {
    struct Case {
        size_t size;
        const char* digest;
    } cases[] = {
        {0, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {524800, "60C36EEF151DD1363CCD67BC16670EB9F4F7A273"},  // one full chunk, then an empty one
        {524801, "629B11FD8D4DE752BD630E28BD1AEB364BD47F0A"},
        {1049600, "B8930B94F05C8CE5CC628813DCF3D88D2DA75E8A"},
    };
    for (const Case& c : cases) {
        std::string path = Write("f" + std::to_string(c.size), c.size);
        SHA1 sha1;
        EXPECT_TRUE(sha1.HashFile(path.c_str())) << c.size;
        sha1.Final();
        EXPECT_EQ(Hex(sha1), c.digest) << c.size;
    }
}

// Each call must return false without crashing, whether the path is null, absent, or names a
// folder.
TEST_F(SHA1FileTest, UnreadableFilesReportFalse) {
    SHA1 sha1;
    EXPECT_FALSE(sha1.HashFile(nullptr));
    EXPECT_FALSE(sha1.HashFile((dir_ / "missing").string().c_str()));
    EXPECT_FALSE(sha1.HashFile(dir_.string().c_str()));  // a folder cannot be read
}

}  // namespace
