/*
 * Checks the Tools helpers against values worked out independently. Random ranges are compared
 * with a local copy of the generator formula, reseeding both Talvik::srand and ReferenceLcg with
 * the same seed, comparing draw by draw, then checking the next raw value to count the draws used.
 * The GBK cases cover pair validation and the cutting, stripping and masking built on it. Further
 * cases cover format checks, a 32-bit string hash, a self-inverse scramble, number text, header
 * lookup, integer lists, bit packing, big-endian bytes and the adapter address list compared with
 * /sys.
 */
#include "framework/foundation/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/foundation/random.h"
#include "support/expect_assertion.h"

namespace {

using korvath_test::ExpectAssertion;
using Talvik::Tools;

// The generator's formula, written out here so the expected values do not come from
// the code under test.
class ReferenceLcg {
  public:
    explicit ReferenceLcg(uint32_t seed) : state_(seed) {}
    // The state wraps modulo 2^32, and bits 16 to 30 are returned, so each result lies from 0 to
    // 32767.
    int64_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFF;
    }

  private:
    // Unsigned, so the multiply and add wrap instead of overflowing.
    uint32_t state_;
};

// ---- RandomInt ----

TEST(ToolsRandomIntTest, OneDrawRangesFollowTheGenerator) {
    struct Case {
        int a;
        int b;
    };
    const Case cases[] = {
        {0, 9}, {-5, 5}, {1, 100}, {0, 32766}, {INT_MIN, INT_MIN + 1000}, {INT_MAX - 7, INT_MAX}};
    for (const Case& c : cases) {
        Talvik::srand(12345);
        ReferenceLcg ref(12345);
        // Every range here has n of at most 32767, which one draw modulo n covers. For 0..9, n is
        // 10, and a draw of 12345 yields 5.
        const int64_t n = int64_t{c.b} - c.a + 1;
        for (int i = 0; i < 50; ++i) {
            const int64_t expected = c.a + ref.Next() % n;
            ASSERT_EQ(Tools::RandomInt(c.a, c.b), expected) << c.a << ".." << c.b << " #" << i;
        }
        // Exactly one draw per result.
        EXPECT_EQ(Talvik::rand(), ref.Next());
    }
}

TEST(ToolsRandomIntTest, TwoDrawRangesCombineDrawsInOrder) {
    struct Case {
        int a;
        int b;
    };
    const Case cases[] = {{0, 32767}, {-1000000, 1000000}, {0, 327679998}, {7, 100007}};
    for (const Case& c : cases) {
        Talvik::srand(987654321u);
        ReferenceLcg ref(987654321u);
        const int64_t n = int64_t{c.b} - c.a + 1;
        for (int i = 0; i < 50; ++i) {
            const int64_t r1 = ref.Next();
            const int64_t r2 = ref.Next();
            // The combined value runs from 0 to 32767*10000 + 9999 = 327679999. The largest
            // accepted range, 0..327679998, has n = 327679999; one more is refused in the
            // assertion test below.
            const int64_t expected = c.a + (r1 * 10000 + r2 % 10000) % n;
            ASSERT_EQ(Tools::RandomInt(c.a, c.b), expected) << c.a << ".." << c.b << " #" << i;
        }
        EXPECT_EQ(Talvik::rand(), ref.Next());
    }
}

// A draw is taken even when only one result exists, so the generator's position does not depend on
// whether the bounds are equal.
TEST(ToolsRandomIntTest, EqualBoundsStillConsumeOneDraw) {
    Talvik::srand(42);
    ReferenceLcg ref(42);
    EXPECT_EQ(Tools::RandomInt(5, 5), 5);
    ref.Next();
    EXPECT_EQ(Talvik::rand(), ref.Next());
}

// -3..3 takes the one-draw path and 100..200000, with n = 199901, the two-draw path; both are
// checked over 2000 results from one seed.
TEST(ToolsRandomIntTest, ResultsStayInsideTheBounds) {
    Talvik::srand(7);
    for (int i = 0; i < 2000; ++i) {
        const int r = Tools::RandomInt(-3, 3);
        ASSERT_GE(r, -3);
        ASSERT_LE(r, 3);
        const int big = Tools::RandomInt(100, 200000);
        ASSERT_GE(big, 100);
        ASSERT_LE(big, 200000);
    }
}

TEST(ToolsRandomIntTest, BadBoundsRaiseAssertions) {
    // Reversed bounds and ranges wider than two draws can cover are reported through the assertion
    // hook, each with its own message.
    ExpectAssertion([] { Tools::RandomInt(3, 2); }, "Tools::RandomInt 参数错误:a>b");
    ExpectAssertion([] { Tools::RandomInt(0, 327679999); }, "Tools::RandomInt 越界");
    // The full int range counts 2^32 results: refused, without overflow on the way.
    ExpectAssertion([] { Tools::RandomInt(INT_MIN, INT_MAX); }, "Tools::RandomInt 越界");
}

// ---- GBK ----

std::string Pair(int lead, int trail) {
    // Turns the int byte values into the two chars of a candidate pair.
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

// Each pair sits between ASCII x and y. A valid result therefore shows the pair was read as one
// character and the scan went on to y.
TEST(ToolsGbkTest, PairTable) {
    struct Case {
        int pair;
        bool valid;
    };
    const Case cases[] = {
        // Known edge pairs and the rows' first and last admitted pairs.
        {0xA1A2, true},
        {0xB0A1, true},
        {0xD7F9, true},
        {0x8140, true},
        {0xFE40, true},
        {0xA87F, true},
        {0xA1FE, true},
        {0xF7FE, true},
        {0x81FE, true},
        {0xA040, true},
        {0xA0FE, true},
        {0xAA40, true},
        {0xAAA0, true},
        {0xFEA0, true},
        {0xB040, true},
        {0xF7A0, true},
        {0xA2A1, true},
        {0xA2AA, true},
        {0xA2B1, true},
        {0xA2E3, true},
        {0xA2E5, true},
        {0xA2EE, true},
        {0xA2F1, true},
        {0xA2FC, true},
        {0xA3A1, true},
        {0xA3FE, true},
        {0xA4A1, true},
        {0xA4F3, true},
        {0xA5A1, true},
        {0xA5F6, true},
        {0xA6A1, true},
        {0xA6B8, true},
        {0xA6C1, true},
        {0xA6F5, true},
        {0xA7A1, true},
        {0xA7C1, true},
        {0xA7D1, true},
        {0xA7F1, true},
        {0xA840, true},
        {0xA895, true},
        {0xA8A1, true},
        {0xA8C0, true},
        {0xA8C5, true},
        {0xA8E9, true},
        {0xA940, true},
        {0xA95C, true},
        {0xA960, true},
        {0xA97F, true},
        {0xA996, true},
        {0xA9A4, true},
        {0xA9EF, true},
        // Just outside them, the user-defined areas and the bytes that never lead.
        {0xA1A1, false},
        {0xD7FA, false},
        {0xD7FE, false},
        {0xAAA1, false},
        {0xAFFE, false},
        {0xF8A1, false},
        {0xFEFE, false},
        {0xA140, false},
        {0xA1A0, false},
        {0xA2A0, false},
        {0xA2AB, false},
        {0xA2B0, false},
        {0xA2E4, false},
        {0xA2EF, false},
        {0xA2F0, false},
        {0xA2FD, false},
        {0xA4F4, false},
        {0xA5F7, false},
        {0xA6B9, false},
        {0xA6C0, false},
        {0xA6F6, false},
        {0xA7C2, false},
        {0xA7D0, false},
        {0xA7F2, false},
        {0xA83F, false},
        {0xA896, false},
        {0xA8A0, false},
        {0xA8C1, false},
        {0xA8C4, false},
        {0xA8EA, false},
        {0xA93F, false},
        {0xA95D, false},
        {0xA95F, false},
        {0xA997, false},
        {0xA9A3, false},
        {0xA9F0, false},
        {0x813F, false},
        {0x81FF, false},
        {0x8040, false},
        {0xFFA1, false},
        {0xB0FF, false},
        {0x8120, false},
    };
    for (const Case& c : cases) {
        // The high byte of the case value is the lead and the low byte the trail: 0xA1A2 becomes
        // lead 0xA1, trail 0xA2.
        const std::string text = "x" + Pair(c.pair >> 8, c.pair & 0xFF) + "y";
        EXPECT_EQ(Tools::IsGBK(text.c_str()), c.valid ? 1 : 0) << std::hex << c.pair;
    }
}

TEST(ToolsGbkTest, TrailByte7FOnlyInRowsA8AndA9) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        // Each text is exactly two bytes, so the result depends only on whether lead and 0x7F form
        // an admitted pair.
        const std::string text = Pair(lead, 0x7F);
        EXPECT_EQ(Tools::IsGBK(text.c_str()), lead == 0xA8 || lead == 0xA9 ? 1 : 0)
            << std::hex << lead;
    }
}

TEST(ToolsGbkTest, IsGbkEdges) {
    // Null gives 0 while the empty text gives 1, so a 0 result never means an empty input.
    EXPECT_EQ(Tools::IsGBK(nullptr), 0);
    EXPECT_EQ(Tools::IsGBK(""), 1);
    EXPECT_EQ(Tools::IsGBK("plain ascii {}[]\""), 1);
    EXPECT_EQ(Tools::IsGBK("完毕"), 1);
    EXPECT_EQ(Tools::IsGBK("ab\xB0"), 0);  // a lone lead byte before the terminator
    EXPECT_EQ(Tools::IsGBK("\x80z"), 0);   // 0x80 never begins a pair
}

TEST(ToolsGbkTest, CutGbkKeepsEverythingBeforeTheFirstInvalidCharacter) {
    struct Case {
        const char* in;
        std::string out;
    };
    // Output stops at the first byte that cannot start a valid character. In "\xB0\xA1x\xAA\xA1y"
    // the first pair and x survive and everything from 0xAA on is dropped. A lone 0xFF leaves
    // nothing.
    const Case cases[] = {
        {"ab\xA1\xA1xy", "ab"}, {"ab\xB0", "ab"}, {"\xB0\xA1x\xAA\xA1y", "\xB0\xA1x"},
        {"完毕", "完毕"},       {"", ""},         {"\xFF", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::CutGBK(c.in), c.out) << c.in;
    EXPECT_EQ(Tools::CutGBK(nullptr), "");
}

TEST(ToolsGbkTest, StripJsonCharsDropsSingleByteStructureCharacters) {
    struct Case {
        const char* in;
        std::string out;
    };
    // Only single-byte characters are compared with the structure set, so a bracket used as a
    // trail byte survives. As with CutGBK, output stops at the first invalid pair, which is why
    // "[a]\xA1\xA1[b]" keeps only a.
    const Case cases[] = {
        {"a:[1]", "a:1"},
        {"{\"k\"}", "k"},
        {"\x81\x5B\x81\x7D", "\x81\x5B\x81\x7D"},  // '[' and '}' as trail bytes stay
        {"[a]\xA1\xA1[b]", "a"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::StripJsonChars(c.in), c.out) << c.in;
    EXPECT_EQ(Tools::StripJsonChars(nullptr), "");
}

TEST(ToolsGbkTest, IsJsonSafe) {
    struct Case {
        const char* in;
        int out;
    };
    // A bracket, brace or double quote outside a pair gives 0, as does an invalid pair or a lead
    // byte left without its trail; ':' is allowed.
    const Case cases[] = {
        {"", 1},         {"abc", 1},      {"a[b", 0},    {"}", 0},      {"\"", 0},
        {"\x81\x5B", 1}, {"\xA1\xA1", 0}, {"完毕:1", 1}, {"ab\xB0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::IsJsonSafe(c.in), c.out) << c.in;
    EXPECT_EQ(Tools::IsJsonSafe(nullptr), 0);
}

TEST(ToolsGbkTest, MaskTailCountsPairsAsOneCharacter) {
    struct Case {
        const char* in;
        int n;
        std::string out;
    };
    // Each character after the first n, pair or single byte, becomes one '*'. "a\xB0\xA1z" with n
    // = 1 keeps a, then gives one star for the pair and one for z. A negative n acts like 0.
    const Case cases[] = {
        {"abc", 1, "a**"},
        {"abc", 0, "***"},
        {"abc", -4, "***"},
        {"abc", 9, "abc"},
        {"\xB0\xA1yz", 1, "\xB0\xA1**"},
        {"a\xB0\xA1z", 1, "a**"},
        {"ab\xB0", 5, "ab*"},  // a lead byte without its trail byte is always masked
        {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::MaskTail(c.in, c.n), c.out) << c.in << c.n;
}

// ---- Text checks ----

TEST(ToolsCheckTest, CharNumber) {
    struct Case {
        const char* in;
        int out;
    };
    // Only ASCII letters and digits pass, and the empty text passes too. Null raises an assertion
    // instead of returning 0.
    const Case cases[] = {{"", 1},     {"abcXYZ019", 1}, {"ab_c", 0},
                          {"ab c", 0}, {"\xB0\xA1", 0},  {"a-b", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Tools::Char_Number(c.in), c.out) << c.in;
    ExpectAssertion([] { Tools::Char_Number(nullptr); }, "Tools::Char_Number 参数错误:pStr==NULL");
}

TEST(ToolsCheckTest, CheckEMail) {
    struct Case {
        const char* in;
        int out;
    };
    // Going by these cases, the accepted form is letters or underscores, one '@', a domain part
    // that may be empty, one '.', and a non-empty suffix. A digit, a second dot, a leading dot, a
    // second '@' or a non-ASCII suffix gives 0.
    const Case cases[] = {
        {"ab@cd.ef", 1},    {"a1@cd.ef", 0}, {"@cd.ef", 0}, {"ab@cd.", 0},  {"a.b@cd", 0},
        {"ab@cd.ef.gh", 0}, {"ab@.ef", 1},   {"ab@cd", 0},  {"abcd.ef", 0}, {"ab@cd.e@f", 0},
        {"a_b@c_d.e_f", 1}, {"ab@", 0},      {".ab@cd", 0}, {"", 0},        {"ab@cd.\xB0\xA1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::CheckEMail(c.in), c.out) << c.in;
    ExpectAssertion([] { Tools::CheckEMail(nullptr); }, "Tools::CheckEMail 参数错误:pStr==NULL");
}

TEST(ToolsCheckTest, CheckPhoneAndMacText) {
    // CheckPhone wants exactly eleven digits, while CheckMacText accepts any 17-character text, as
    // the free-text case shows.
    EXPECT_EQ(Tools::CheckPhone("13800138000"), 1);
    EXPECT_EQ(Tools::CheckPhone("1380013800"), 0);
    EXPECT_EQ(Tools::CheckPhone("138001380001"), 0);
    EXPECT_EQ(Tools::CheckPhone("1380013800a"), 0);
    EXPECT_EQ(Tools::CheckPhone(""), 0);
    EXPECT_EQ(Tools::CheckMacText("00-1A-2B-3C-4D-5E"), 1);
    EXPECT_EQ(Tools::CheckMacText("any 17 char text!"), 1);
    EXPECT_EQ(Tools::CheckMacText("00-1A-2B-3C-4D-5"), 0);
    EXPECT_EQ(Tools::CheckMacText("00-1A-2B-3C-4D-5E-"), 0);
}

TEST(ToolsCheckTest, CheckIDCard) {
    struct Case {
        const char* in;
        int out;
    };
    // Eighteen characters need 17 digits and a check character chosen by a weighted sum modulo 11,
    // with X accepted in either case. Fifteen characters pass without any check, and other lengths
    // fail.
    const Case cases[] = {
        {"11010519491231002X", 1},  // weighted sum 2 mod 11: X in either case
        {"11010519491231002x", 1},
        {"110105194912310021", 0},
        {"110101199003070011", 1},  // sum 0 mod 11 needs '1'
        {"110101199003070010", 0},
        {"440300199001010016", 1},  // 6 needs '6'
        {"110101198001010002", 1},  // 10 needs '2'
        {"1101011980010100X2", 0},  // a letter among the first 17
        {"abcdefghijklmno", 1},     // any 15 characters
        {"11010119800101000", 0},
        {"1101011980010100022", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::CheckIDCard(c.in), c.out) << c.in;
}

// ---- Hash, scramble, formatting, headers ----

TEST(ToolsHashTest, HashStringWrapsAt32Bits) {
    // Each byte is added as a signed char to h*131, wrapping at 32 bits, and bit 31 is cleared at
    // the end. For "ab", 97*131 + 98 = 12805.
    EXPECT_EQ(Tools::HashString(""), 0);
    EXPECT_EQ(Tools::HashString("ab"), 12805);
    EXPECT_EQ(Tools::HashString("\xFF"), 0x7FFFFFFF);  // -1 with bit 31 cleared
    EXPECT_EQ(Tools::HashString("\x80"), 0x7FFFFF80);  // -128
    EXPECT_EQ(Tools::HashString("a\xFF"), 97 * 131 - 1);

    // Long texts overflow 32 bits many times; the reference reduces modulo 2^32.
    const std::string texts[] = {"the quick brown fox jumps over the lazy dog",
                                 "完毕完毕完毕完毕完毕", std::string(200, '\xFE')};
    for (const std::string& text : texts) {
        int64_t h = 0;
        for (const char c : text) {
            // The modulo keeps h inside 2^32 at each step, matching 32-bit wrapping. C++ % can
            // leave a negative value after a negative byte, hence the correction below.
            h = (h * 131 + static_cast<signed char>(c)) % 4294967296LL;
            if (h < 0)
                h += 4294967296LL;
        }
        EXPECT_EQ(Tools::HashString(text.c_str()), h & 0x7FFFFFFF) << text;
    }
}

TEST(ToolsScrambleTest, FlipsEachByteAndRestoresOnSecondCall) {
    std::vector<unsigned char> buffer(300);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 7);
    const std::vector<unsigned char> original = buffer;

    // The return value is the length processed, and the key is that length modulo 256, here 300 %
    // 256 = 44.
    EXPECT_EQ(Tools::Scramble(buffer.data(), 300), 300);
    const unsigned k = 300 % 256;
    for (size_t i = 0; i < buffer.size(); ++i) {
        // NOT(b XOR k), then bits 3 and 4 inverted.
        const unsigned expected = (~(original[i] ^ k) & 0xFFu) ^ 0x18u;
        ASSERT_EQ(buffer[i], expected) << i;
    }
    // NOT and both XORs cancel when applied twice, so the same call both scrambles and restores.
    EXPECT_EQ(Tools::Scramble(buffer.data(), 300), 300);
    EXPECT_EQ(buffer, original);

    // Zero and negative lengths return 0 and leave the buffer as it was.
    EXPECT_EQ(Tools::Scramble(buffer.data(), 0), 0);
    EXPECT_EQ(Tools::Scramble(buffer.data(), -5), 0);
    EXPECT_EQ(buffer, original);
}

TEST(ToolsFormatTest, DoubleToString) {
    struct Case {
        double in;
        const char* out;
    };
    // The expected texts follow the %g style with six significant digits: 1000000 switches to
    // exponent form and 3.14159265 rounds to 3.14159.
    const Case cases[] = {
        {1.5, "1.5"},       {-2, "-2"},         {100000, "100000"},      {1000000, "1e+06"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {3.14159265, "3.14159"}, {0, "0"},
        {1e308, "1e+308"}};
    for (const Case& c : cases)
        EXPECT_EQ(Tools::DoubleToString(c.in), c.out) << c.in;
}

TEST(ToolsHeaderTest, GetHttpHeader) {
    const std::string block =
        "POST /gm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 12\r\n\r\nX-Tail: v";
    // A found value is the text after the name and ": " up to the line end. Every failed lookup,
    // including a null name, gives an empty string rather than an error.
    EXPECT_EQ(Tools::GetHttpHeader(block, "Content-Length"), "12");
    EXPECT_EQ(Tools::GetHttpHeader(block, "Host"), "127.0.0.1");
    EXPECT_EQ(Tools::GetHttpHeader(block, "host"), "");  // case-sensitive
    EXPECT_EQ(Tools::GetHttpHeader(block, "Missing"), "");
    EXPECT_EQ(Tools::GetHttpHeader(block, "X-Tail"), "");  // no line end after it
    EXPECT_EQ(Tools::GetHttpHeader(block, nullptr), "");
}

// ---- Lists ----

TEST(ToolsListTest, StringToInt64List) {
    struct Case {
        std::string in;
        std::vector<int64_t> out;
    };
    // Each comma-separated field is read as a signed decimal. Leading space and a sign are
    // allowed, reading stops at the first non-digit, and an empty or non-numeric field gives 0. A
    // leading comma adds a 0 field but a trailing one adds none, and out-of-range values clamp to
    // INT64_MAX or INT64_MIN.
    const Case cases[] = {
        {"", {}},
        {"5,", {5}},
        {",5", {0, 5}},
        {"1,,2", {1, 0, 2}},
        {" -7, +8", {-7, 8}},
        {"12abc,x,3", {12, 0, 3}},
        {"4294967296,-1", {4294967296LL, -1}},
        {"-9223372036854775808,9223372036854775807", {INT64_MIN, INT64_MAX}},
        {"99999999999999999999,-99999999999999999999", {INT64_MAX, INT64_MIN}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::StringToInt64List(c.in), c.out) << c.in;
}

TEST(ToolsListTest, Int64ListRoundTrips) {
    const std::vector<std::vector<int64_t>> lists = {
        {}, {0}, {4294967296LL, -1}, {INT64_MIN, 0, INT64_MAX}, {1, 2, 3, -4}};
    for (const auto& list : lists) {
        // Printing then parsing returns each list, limits included, so the two functions agree on
        // the comma format; the empty list prints as the empty string.
        const std::string text = Tools::Int64ListToString(list);
        EXPECT_EQ(Tools::StringToInt64List(text), list) << text;
    }
    EXPECT_EQ(Tools::Int64ListToString({4294967296LL, -1}), "4294967296,-1");
    EXPECT_EQ(Tools::Int64ListToString({}), "");
}

TEST(ToolsListTest, SplitInt) {
    struct Case {
        int total;
        int count;
        std::vector<int> out;
    };
    // The total is split into count parts of total/count, with the remainder spread one each over
    // the last parts. 10 by 4 is 2 each with 2 left, so the last two get 3, and -10 by 3 gives the
    // extra -1 to the last part. A count of zero or less gives an empty list.
    const Case cases[] = {
        {10, 3, {3, 3, 4}},
        {10, 4, {2, 2, 3, 3}},
        {7, 0, {}},
        {-10, 3, {-3, -3, -4}},
        {5, -1, {}},
        {0, 2, {0, 0}},
        {1, 3, {0, 0, 1}},
        {INT_MAX, 2, {1073741823, 1073741824}},
        {INT_MIN, 2, {-1073741824, -1073741824}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tools::SplitInt(c.total, c.count), c.out) << c.total << "/" << c.count;
    }
}

// ---- Bits and big-endian bytes ----

TEST(ToolsBitsTest, PackAndUnpackInBothOrders) {
    // Nine bits fill two bytes. With lowFirst, bit i goes to bit i%8 of byte i/8: bits
    // 1,0,1,1,0,0,0,1 make 1+4+8+128 = 0x8D and bit 8 makes 0x01. Otherwise bit i goes to bit
    // 7-i%8, giving 0xB1 and 0x80.
    const int bits[9] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    struct Case {
        int lowFirst;
        unsigned char byte0;
        unsigned char byte1;
    };
    const Case cases[] = {{1, 0x8D, 0x01}, {0, 0xB1, 0x80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowFirst ? "low bit first" : "high bit first");
        unsigned char bytes[2] = {0, 0};
        EXPECT_EQ(Tools::BitsToBytes(bits, 9, bytes, c.lowFirst), 9);
        EXPECT_EQ(bytes[0], c.byte0);
        EXPECT_EQ(bytes[1], c.byte1);
        int back[9] = {};
        EXPECT_EQ(Tools::BytesToBits(bytes, 9, back, c.lowFirst), 9);
        EXPECT_TRUE(std::equal(bits, bits + 9, back));
    }
    unsigned char untouched[1] = {0};
    int none[1] = {7};
    // A count of zero or less returns 0 and writes nothing to either array.
    EXPECT_EQ(Tools::BitsToBytes(bits, 0, untouched, 1), 0);
    EXPECT_EQ(Tools::BytesToBits(untouched, -1, none, 1), 0);
    EXPECT_EQ(untouched[0], 0);
    EXPECT_EQ(none[0], 7);
}

TEST(ToolsBigEndianTest, ReadersWrapToSignedResults) {
    const unsigned char fffe[] = {0xFF, 0xFE};
    const unsigned char ones[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char high[] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    const unsigned char below[] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char counting[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char minusTwo[] = {0xFF, 0xFF, 0xFF, 0xFE};

    // 16 and 24 bits fit in an int and read as non-negative values. 32 and 64 bits read as signed,
    // so 0xFFFFFFFE gives -2 and a leading 0x80 gives the minimum.
    EXPECT_EQ(Tools::ReadBE16(fffe), 65534);
    EXPECT_EQ(Tools::ReadBE16(ones), 65535);
    EXPECT_EQ(Tools::ReadBE24(ones), 16777215);
    EXPECT_EQ(Tools::ReadBE24(counting), 0x010203);
    EXPECT_EQ(Tools::ReadBE32(minusTwo), -2);
    EXPECT_EQ(Tools::ReadBE32(high), INT_MIN);
    EXPECT_EQ(Tools::ReadBE32(below), INT_MAX);
    EXPECT_EQ(Tools::ReadBE32(counting), 0x01020304);
    EXPECT_EQ(Tools::ReadBE64(ones), -1);
    EXPECT_EQ(Tools::ReadBE64(high), INT64_MIN);
    EXPECT_EQ(Tools::ReadBE64(below), INT64_MAX);
    EXPECT_EQ(Tools::ReadBE64(counting), 0x0102030405060708LL);
}

TEST(ToolsBigEndianTest, WritersStoreTheLowBytesMostSignificantFirst) {
    using Bytes = std::vector<unsigned char>;
    unsigned char out[8];

    Tools::WriteBE32(0x01020304, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
    // Each writer stores only the low 2, 3, 4 or 8 bytes of its argument, highest first, so
    // 0x12345678 through WriteBE16 keeps 0x56 0x78.
    Tools::WriteBE16(0x12345678, out);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x56, 0x78}));
    Tools::WriteBE24(-1, out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    Tools::WriteBE32(INT_MIN, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x80, 0, 0, 0}));
    Tools::WriteBE64(-2, out);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    Tools::WriteBE64(INT64_MIN, out);
    EXPECT_EQ(Tools::ReadBE64(out), INT64_MIN);

    // Writing then reading 32 bits returns each value, both limits included, so the pair is
    // lossless for these ints.
    for (const int v : {0, 1, -1, INT_MIN, INT_MAX, 0x7F00FF01}) {
        SCOPED_TRACE(v);
        Tools::WriteBE32(v, out);
        EXPECT_EQ(Tools::ReadBE32(out), v);
    }
}

// ---- Hardware addresses ----

// The kernel's own view, read from /sys: every interface with a 6-byte address that is
// not loopback (type 772).
std::vector<std::string> AddressesFromSys() {
    // A missing or unreadable /sys/class/net sets ec and leaves the loop empty instead of
    // throwing.
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        const auto read = [&](const char* name) {
            std::ifstream in(entry.path() / name);
            std::string value;
            std::getline(in, value);
            return value;
        };
        // A file that cannot be read gives an empty string, so an entry without addr_len is
        // skipped.
        if (read("addr_len") != "6" || read("type") == "772")
            continue;
        std::string address = read("address");
        // Converts the kernel's lowercase colon form to uppercase with dashes, e.g. 0a:1b becomes
        // 0A-1B, then sorts to match GetMac's order.
        std::transform(address.begin(), address.end(), address.begin(), [](char c) {
            return c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        });
        found.push_back(address);
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ToolsGetMacTest, ListsAdapterAddressesSortedWithoutLoopback) {
    const std::vector<std::string> macs = Tools::GetMac();
    // Each address must be pairs of uppercase hex digits joined by '-'. CheckMacText alone cannot
    // prove this, since it accepts any 17 characters.
    EXPECT_TRUE(std::is_sorted(macs.begin(), macs.end()));
    for (const std::string& mac : macs) {
        EXPECT_EQ(Tools::CheckMacText(mac.c_str()), 1) << mac;
        for (size_t i = 0; i < mac.size(); ++i) {
            const char c = mac[i];
            if (i % 3 == 2) {
                EXPECT_EQ(c, '-') << mac;
            } else {
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << mac;
            }
        }
    }
    // The comparison with the kernel's list runs only where /sys/class/net exists; elsewhere only
    // the form of each address is checked.
    if (std::filesystem::exists("/sys/class/net")) {
        EXPECT_EQ(macs, AddressesFromSys());
    }
}

}  // namespace
