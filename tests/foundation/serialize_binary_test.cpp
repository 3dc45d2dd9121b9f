/*
 * Tests SSerialize's binary encoding of Data values. It covers the exact bytes for numbers,
 * strings and tables, the sizes where each form changes, and the assertions raised when an item
 * does not fit or a table has too many pairs. It also covers how the reader handles bad,
 * truncated, repeated-key and deeply nested input. Bytes and Hex convert between spaced hex and
 * raw bytes. Encode runs ToBinary_Helper into a shared buffer, Decode runs FromBinary over an
 * exact-size copy, and Same compares two values by structure. Round trips are checked on fixed
 * cases, on every string length up to past the copy block sizes, and on seeded random trees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;
using Talvik::SSerialize;

// "0B 12 63" -> the bytes.
std::string Bytes(const char* hex) {
    // Reads hex digits one at a time and skips spaces; every two digits form a byte. A trailing
    // odd digit is dropped.
    std::string out;
    unsigned value = 0;
    int digits = 0;
    for (const char* c = hex; *c != 0; ++c) {
        if (*c == ' ')
            continue;
        // stoi on a single character in base 16 gives that digit's value.
        value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, *c), nullptr, 16));
        // Once two digits are in, the byte is pushed and both counters restart.
        if (++digits == 2) {
            out.push_back(static_cast<char>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        // Uppercase pairs separated by single spaces, the same form as the case tables, so a
        // mismatch shows as readable text.
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

// Encodes into a buffer of the given size (1 MiB, the largest payload, by default).
std::string Encode(const Data& value, unsigned int capacity = 1 << 20) {
    // The buffer only ever grows and is reused by every call. The capacity argument, not the
    // buffer's size, limits the write.
    static std::vector<char> buffer;  // one allocation for the whole program
    if (buffer.size() < capacity)
        buffer.resize(capacity);
    // The helper returns the number of bytes written, and the result is cut to that length.
    const int n = SSerialize::ToBinary_Helper(value, buffer.data(), capacity);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// Decodes from a heap block of exactly the input's size, so a read past it is caught.
bool Decode(Data& target, const std::string& bytes) {
    // An empty input reaches FromBinary as a null pointer with size 0.
    std::vector<char> exact(bytes.begin(), bytes.end());
    return SSerialize::FromBinary(target, exact.empty() ? nullptr : exact.data(),
                                  static_cast<unsigned int>(exact.size()));
}

// Same kinds, numbers, texts and pairs in the same order.
bool Same(const Data& a, const Data& b) {
    // Kinds must match. Numbers compare by value, strings by text, and tables by count and then
    // pair by pair in index order. Any other kind, nil among them, is equal on kind alone.
    if (a.GetType() != b.GetType())
        return false;
    switch (a.GetType()) {
        case Talvik::DATA_NUMBER:
            return a.ToNumber() == b.ToNumber();
        case Talvik::DATA_STRING:
            return a.Text() == b.Text();
        case Talvik::DATA_TABLE:
            if (a.GetNum() != b.GetNum())
                return false;
            for (int i = 0; i < a.GetNum(); ++i) {
                // Keys and values are compared recursively at the same index, so a decoded table
                // must also keep the order of its pairs.
                if (!Same(*a.GetKey(i), *b.GetKey(i)) || !Same(*a.GetValue(i), *b.GetValue(i))) {
                    return false;
                }
            }
            return true;
        default:
            return true;
    }
}

Data CodeZero() {
    Data d;
    d["code"] = 0;
    return d;
}

Data ShortList() {
    Data d;
    d.Push(7);
    d.Push(-300);
    return d;
}

Data CodeAndRecord() {
    Data d;
    d["code"] = 0;
    d["d"]["id"] = 123456;
    return d;
}

// A list 1 = 0, 2 = 1, ...
Data Table(int pairs) {
    Data d;
    // The type is set first, so Table(0) is an empty table, encoded as "03", and not a nil value,
    // which encodes to nothing.
    d.SetType(Talvik::DATA_TABLE);
    for (int i = 0; i < pairs; ++i)
        d.Push(i);
    return d;
}

struct WriteCase {
    const char* name;
    std::function<Data()> make;
    const char* hex;
};

// Each value must encode to exactly the listed bytes, and those bytes must decode to a value that
// Same accepts. The number cases test each size limit from both sides: 2 bytes up to 2047, 3 up to
// 524287, 4 up to 134217727 and 9 beyond. The limits are symmetric in sign: -2047 takes 2 bytes
// and -2048 takes 3.
TEST(SerializeBinaryTest, WritesTheDocumentedBytesAndReadsThemBack) {
    const WriteCase cases[] = {
        {"0", [] { return Data(0); }, "05 00"},
        {"1", [] { return Data(1); }, "25 00"},
        {"-1", [] { return Data(-1); }, "35 00"},
        {"2047", [] { return Data(2047); }, "E5 FF"},
        {"-2047", [] { return Data(-2047); }, "F5 FF"},
        {"2048", [] { return Data(2048); }, "09 00 01"},
        {"-2048", [] { return Data(-2048); }, "19 00 01"},
        {"524287", [] { return Data(524287); }, "E9 FF FF"},
        {"524288", [] { return Data(524288); }, "0D 00 00 01"},
        {"134217727", [] { return Data(134217727); }, "ED FF FF FF"},
        {"-134217727", [] { return Data(-134217727); }, "FD FF FF FF"},
        {"134217728", [] { return Data(134217728); }, "01 00 00 00 08 00 00 00 00"},
        {"-134217728", [] { return Data(-134217728); }, "01 00 00 00 F8 FF FF FF FF"},
        {"INT64_MIN", [] { return Data(INT64_MIN); }, "01 00 00 00 00 00 00 00 80"},
        {"INT64_MAX", [] { return Data(INT64_MAX); }, "01 FF FF FF FF FF FF FF 7F"},
        {"empty string", [] { return Data(""); }, "02"},
        {"string", [] { return Data("ab"); }, "0A 61 62"},
        {"nil", [] { return Data(); }, ""},
        {"empty table", [] { return Table(0); }, "03"},
        {"code = 0", CodeZero, "0B 12 63 6F 64 65 05 00"},
        {"list 7, -300", ShortList, "13 25 00 E5 00 45 00 95 25"},
        {"code and record", CodeAndRecord, "13 12 63 6F 64 65 05 00 06 64 0B 0A 69 64 09 48 3C"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Data value = c.make();
        const std::string expected = Bytes(c.hex);
        EXPECT_EQ(Hex(Encode(value)), Hex(expected));
        Data back;
        // For nil, the expected bytes are empty. Decode then passes no input, which leaves back
        // nil, and Same accepts that.
        EXPECT_TRUE(Decode(back, expected));
        EXPECT_TRUE(Same(back, value));
    }
}

// Up to 62 bytes, a string is one header byte, n * 4 + 2, followed by the text, so 62 gives 250,
// that is 0xFA. From 63 bytes on, it is 0xFE, the text and a closing 0 byte.
TEST(SerializeBinaryTest, StringsChangeFormAt63Bytes) {
    const std::string s62(62, 'x');
    const std::string s63(63, 'y');
    EXPECT_EQ(Encode(Data(s62)), std::string("\xFA") + s62);
    EXPECT_EQ(Encode(Data(s63)), std::string("\xFE") + s63 + std::string(1, '\0'));
    for (const std::string& text : {s62, s63, std::string(5000, 'z')}) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes");
        Data back;
        EXPECT_TRUE(Decode(back, Encode(Data(text))));
        EXPECT_EQ(back.Text(), text);
    }
}

// Texts are copied in blocks whose size depends on the length: every length up to past
// the block sizes, and some long ones, must come out byte for byte and read back, and a 0
// byte anywhere in them must be refused.
TEST(SerializeBinaryTest, EveryStringLengthIsWrittenWholeAndA0ByteAnywhereIsRefused) {
    // Lengths 0 to 80 are all tested, then lengths around 128 and 512, and 600 and 4099.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (size_t n : {100, 127, 128, 129, 511, 512, 513, 600, 4099})
        lengths.push_back(n);
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        std::string text(n, ' ');
        for (size_t i = 0; i < n; ++i)
            text[i] = static_cast<char>(1 + (i * 37 + n) % 255);  // no two neighbours alike
        // The short header is n * 4 + 2. For example, n = 5 gives 22, which is 0x16.
        const std::string expected = n <= 62 ? std::string(1, static_cast<char>(n * 4 + 2)) + text
                                             : "\xFE" + text + std::string(1, '\0');
        EXPECT_EQ(Hex(Encode(Data(text))), Hex(expected));
        Data back;
        EXPECT_TRUE(Decode(back, expected));
        EXPECT_EQ(back.Text(), text);

        // A 0 byte is put at the start, the middle and the end. For n = 1 these are the same byte,
        // and n = 0 has nowhere to put one.
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
            if (n == 0)
                break;
            SCOPED_TRACE(at);
            std::string holed = text;
            holed[at] = 0;
            korvath_test::OutputCapture capture;
            // Any inner 0 byte makes the encoder raise its assertion, which throws an int.
            EXPECT_THROW(Encode(Data(holed)), int);
            if (n <= 62) {  // a long string would just end at the 0 byte
                Data refused;
                EXPECT_FALSE(Decode(refused, std::string(1, static_cast<char>(n * 4 + 2)) + holed));
            }
        }
    }
}

TEST(SerializeBinaryTest, TableHeaderGrowsToTwoBytesAt32WrittenPairs) {
    EXPECT_EQ(Hex(Encode(Table(31)).substr(0, 1)), "FB");
    EXPECT_EQ(Hex(Encode(Table(32)).substr(0, 2)), "07 01");
    EXPECT_EQ(Hex(Encode(Table(8191)).substr(0, 2)), "FF FF");
    // Only pairs with a value count: 33 pairs of which 3 are nil take the short header.
    Data sparse = Table(30);
    // Indexing a missing key adds it with a nil value, which is how these three pairs get no
    // value.
    sparse["a"];
    sparse["b"];
    sparse["c"];
    // Only the 30 pairs that have values are counted, so the header is the short 30-pair one and
    // the rest of the bytes equal those of Table(30).
    const std::string bytes = Encode(sparse);
    EXPECT_EQ(Hex(bytes.substr(0, 1)), "F3");
    EXPECT_EQ(bytes.substr(1), Encode(Table(30)).substr(1));
}

// A table holding only nil values encodes as an empty table and reads back as a table with 0
// pairs, not as nil.
TEST(SerializeBinaryTest, NilValuesAreLeftOutAtEveryDepth) {
    Data onlyNil;
    onlyNil["a"];
    onlyNil["b"];
    EXPECT_EQ(Hex(Encode(onlyNil)), "03");
    Data back;
    EXPECT_TRUE(Decode(back, Encode(onlyNil)));
    EXPECT_TRUE(back.IsTable());
    EXPECT_EQ(back.GetNum(), 0);

    // The same holds when nested: "d" holds only a nil value, so it is written as the empty table
    // "03".
    Data outer = CodeZero();
    outer["d"]["gone"];
    EXPECT_EQ(Hex(Encode(outer)), "13 12 63 6F 64 65 05 00 06 64 03");
}

// A null buffer or a capacity of 0 returns 0 without raising the assertion, whatever the value.
TEST(SerializeBinaryTest, NullOrEmptyBufferWritesNothing) {
    char buffer[4];
    EXPECT_EQ(SSerialize::ToBinary_Helper(Data(5), nullptr, 4), 0);
    EXPECT_EQ(SSerialize::ToBinary_Helper(Data(5), buffer, 0), 0);
    EXPECT_EQ(SSerialize::ToBinary_Helper(CodeZero(), buffer, 0), 0);
}

// CodeZero encodes to 8 bytes, so a capacity of 8 holds it exactly.
TEST(SerializeBinaryTest, ExactFitSucceeds) {
    char buffer[8];
    EXPECT_EQ(SSerialize::ToBinary_Helper(CodeZero(), buffer, 8), 8);
}

struct OverflowCase {
    const char* name;
    std::function<Data()> make;
    unsigned int capacity;
};

// Each capacity is one byte short of the encoding, or the value holds a 0 byte. For example, a
// 63-byte string needs 1 + 63 + 1 = 65 bytes but gets 64, and CodeAndRecord needs 17 but gets 16.
TEST(SerializeBinaryTest, AnItemThatDoesNotFitRaisesTheAssertion) {
    const OverflowCase cases[] = {
        {"2-byte number", [] { return Data(2047); }, 1},
        {"3-byte number", [] { return Data(-2048); }, 2},
        {"4-byte number", [] { return Data(524288); }, 3},
        {"9-byte number", [] { return Data(134217728); }, 8},
        {"short string", [] { return Data("ab"); }, 2},
        {"long string", [] { return Data(std::string(63, 'y')); }, 64},
        {"last byte of a pair", CodeZero, 7},
        {"header fills the buffer", CodeZero, 1},
        {"2-byte header", [] { return Table(32); }, 1},
        {"nested table", CodeAndRecord, 16},
        {"string holding a 0 byte", [] { return Data(std::string("a\0b", 3)); }, 100},
        {"long string holding a 0 byte",
         [] { return Data(std::string(70, 'x') + std::string(1, '\0')); }, 100},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Data value = c.make();
        std::vector<char> buffer(c.capacity);
        korvath_test::OutputCapture capture;
        // The assertion prints its message and the fixed second line, then throws an int.
        EXPECT_THROW(SSerialize::ToBinary_Helper(value, buffer.data(), c.capacity), int);
        EXPECT_EQ(
            capture.ConsoleLines(),
            (std::vector<std::string>{"SSerialize::ToBinary_Helper 超出范围", "SASSERT中断"}));
    }
}

// 8192 written pairs are one more than the two-byte header can count, so they raise the
// table-too-long assertion.
TEST(SerializeBinaryTest, MoreThan8191PairsRaisesTableTooLong) {
    Data big = Table(8192);
    korvath_test::OutputCapture capture;
    EXPECT_THROW(Encode(big), int);
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"SSerialize::ToBinary_Helper Table过长", "SASSERT中断"}));

    // Only written pairs count.
    Data fits = Table(8191);
    // This adds a key with a nil value, making 8192 entries in all, but only 8191 are written, so
    // the table still encodes.
    fits["nil"];
    Data back;
    EXPECT_TRUE(Decode(back, Encode(fits)));
    EXPECT_EQ(back.GetNum(), 8191);
}

struct ReadCase {
    const char* name;
    const char* input;
    bool result;
    const char* kept;  // the target afterwards, encoded ("" for nil)
};

// Each input is decoded into a target that holds "previous", and the test checks both the result
// and what the target holds afterwards. On a failure, the target is either nil or holds the value
// read before the extra bytes, as in "surplus number". Non-canonical forms that are accepted read
// back as their shortest encoding.
TEST(SerializeBinaryTest, ReaderResultsAndWhatTheTargetKeeps) {
    const ReadCase cases[] = {
        {"surplus number", "05 00 05 00", false, "05 00"},
        {"surplus table", "03 00", false, "03"},
        {"nil byte", "00", false, ""},
        {"long number cut short", "01 00 00 00 00 00 00 00", false, ""},
        {"high bits of a long number ignored", "F1 01 00 00 00 00 00 00 00", true, "25 00"},
        {"oversized compact number", "2D 00 00 00", true, "25 00"},
        {"compact number cut short", "2D 00 00", false, ""},
        {"long header, no pairs", "07 00", true, "03"},
        {"long header for one pair", "0F 00 12 63 6F 64 65 05 00", true, "0B 12 63 6F 64 65 05 00"},
        {"long header cut short", "07", false, ""},
        {"count beyond the bytes", "13 12 63 6F 64 65 05 00", false, ""},
        {"repeated key", "13 25 00 05 00 25 00 05 00", false, ""},
        {"repeated string key", "13 06 61 05 00 06 61 25 00", false, ""},
        {"number and string keys differ", "13 A5 00 05 00 06 35 25 00", true,
         "13 A5 00 05 00 06 35 25 00"},
        {"nil key", "0B 00 05 00", false, ""},
        {"nil value", "0B 25 00 00", false, ""},
        {"table key", "0B 03 05 00", false, ""},
        {"key without value", "0B 12 63 6F 64 65", false, ""},
        {"short string holding a 0 byte", "0A 61 00", false, ""},
        {"short string cut short", "0A 61", false, ""},
        {"long string without its 0 byte", "FE 61 62", false, ""},
        {"long form of a short string", "FE 61 62 00", true, "0A 61 62"},
        {"empty long string", "FE 00", true, "02"},
        {"nested failure", "0B 06 64 0B 25 00 00", false, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects "previous" to remain, so the reader replaces the target even when it
        // fails.
        Data target("previous");
        EXPECT_EQ(Decode(target, Bytes(c.input)), c.result);
        // The target is checked by encoding it, so a nil target must give no bytes.
        EXPECT_EQ(Hex(Encode(target)), Hex(Bytes(c.kept)));
    }
}

// A null pointer with a nonzero size, or any pointer with size 0, returns true and leaves the
// target unchanged.
TEST(SerializeBinaryTest, EmptyInputLeavesTheTargetAlone) {
    Data target("keep");
    const char byte = 5;
    EXPECT_TRUE(SSerialize::FromBinary(target, nullptr, 4));
    EXPECT_TRUE(SSerialize::FromBinary(target, &byte, 0));
    EXPECT_EQ(target.Text(), "keep");
}

// FromBinary_Helper reads one item and advances the cursor past it. "25 00" is 2 bytes, so
// remaining goes from 6 to 4, then to 1 after "0A 61 62" and to 0 after "03".
TEST(SerializeBinaryTest, HelperAdvancesTheCursorItemByItem) {
    const std::string bytes = Bytes("25 00 0A 61 62 03");
    const char* cursor = bytes.data();
    unsigned int remaining = static_cast<unsigned int>(bytes.size());
    Data a;
    Data b;
    Data c;
    Data d;
    // A, b and c each take exactly one item, and the table "03" does not swallow bytes after it.
    EXPECT_TRUE(SSerialize::FromBinary_Helper(a, cursor, remaining));
    EXPECT_EQ(remaining, 4u);
    EXPECT_TRUE(SSerialize::FromBinary_Helper(b, cursor, remaining));
    EXPECT_TRUE(SSerialize::FromBinary_Helper(c, cursor, remaining));
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    EXPECT_TRUE(SSerialize::FromBinary_Helper(d, cursor, remaining));  // nothing left
    EXPECT_EQ(a.ToNumber(), 1);
    EXPECT_EQ(b.Text(), "ab");
    EXPECT_TRUE(c.IsTable());
    EXPECT_TRUE(d.IsNil());
}

// tables nested tables deep: { x = { x = ... {} } }
std::string Nested(int tables) {
    // Each outer level adds the 3 bytes of a one-pair table keyed x, and the innermost level is
    // the empty table. So Nested(3) is 7 bytes.
    std::string bytes;
    for (int i = 1; i < tables; ++i)
        bytes += Bytes("0B 06 78");
    return bytes + Bytes("03");
}

// Exactly kMaxDepth levels are accepted. One more is refused and leaves the target nil.
TEST(SerializeBinaryTest, ReaderStopsPast64NestedTables) {
    Data target;
    EXPECT_TRUE(Decode(target, Nested(SSerialize::kMaxDepth)));
    EXPECT_FALSE(Decode(target, Nested(SSerialize::kMaxDepth + 1)));
    EXPECT_TRUE(target.IsNil());
    // Deep input far beyond the limit fails without exhausting the stack.
    EXPECT_FALSE(Decode(target, Nested(100000)));
}

// Random values of every kind, nested tables included; no nil values (they would not
// come back) and unique keys.
class RandomValues {
  public:
    // The same seed always produces the same series of values.
    explicit RandomValues(uint64_t seed) : rng_(seed) {}

    Data Value(int depth) {
        // Tables are only offered below depth 4, so tables nest at most 4 deep, well inside the
        // reader's depth limit.
        switch (Pick(depth < 4 ? 3 : 2)) {
            case 0:
                return Data(Number());
            case 1:
                return Data(Text());
            default:
                return TableOf(depth);
        }
    }

  private:
    // Returns a value from 0 to n - 1.
    uint64_t Pick(uint64_t n) { return rng_() % n; }

    int64_t Number() {
        // These are the limits of each number size, on both signs, plus the int64 extremes.
        static const int64_t edges[] = {0,         1,      -1,        2047,      2048,
                                        524287,    524288, 134217727, 134217728, INT64_MIN,
                                        INT64_MAX, -2048,  -524288,   -134217728};
        switch (Pick(3)) {
            case 0:
                return edges[Pick(std::size(edges))];
            case 1:
                // A random 64-bit value shifted right by 0 to 63 bits spreads magnitudes over
                // every number size.
                return static_cast<int64_t>(rng_()) >> Pick(64);
            default:
                // Gives -2048 to 2047, mostly 2-byte numbers plus the 3-byte -2048.
                return static_cast<int64_t>(Pick(4096)) - 2048;
        }
    }

    std::string Text() {
        // One text in four may be up to 299 bytes long and so cross into the 63-byte long form.
        // Bytes are 1 to 255, never 0, which the encoder would refuse.
        const size_t length = Pick(4) == 0 ? Pick(300) : Pick(70);
        std::string text(length, ' ');
        for (char& c : text)
            c = static_cast<char>(1 + Pick(255));
        return text;
    }

    Data TableOf(int depth) {
        Data table;
        table.SetType(Talvik::DATA_TABLE);
        // One table in five gets up to 59 pairs, and the rest get up to 7.
        const size_t pairs = Pick(5) == 0 ? Pick(60) : Pick(8);
        for (size_t i = 0; i < pairs; ++i) {
            Data key = Pick(2) == 0 ? Data(Number()) : Data(Text());
            // A key that is already present is skipped, so keys stay unique and the table may end
            // with fewer pairs.
            if (key.IsNumber() ? table.HaveKey(key.ToNumber()) : table.HaveKey(key.Text()))
                continue;
            // Values come from Value, which never returns nil, so every pair is written.
            table[key] = Value(depth + 1);
        }
        return table;
    }

    std::mt19937_64 rng_;
};

// Each of the 500 values must decode, compare equal, and re-encode to the same bytes. This shows
// that encoding is deterministic and that decoded tables keep the order of their pairs.
TEST(SerializeBinaryTest, RandomValuesRoundTrip) {
    RandomValues random(20240305);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        const Data value = random.Value(0);
        const std::string bytes = Encode(value);
        Data back;
        ASSERT_TRUE(Decode(back, bytes));
        ASSERT_TRUE(Same(back, value));
        ASSERT_EQ(Encode(back), bytes);
    }
}

// The value mixes short and long strings, a 9-byte number, and a nested list under the number key
// 7.
TEST(SerializeBinaryTest, EveryTruncationOfAnEncodingFails) {
    Data value = CodeAndRecord();
    value["name"] = std::string(80, 'n');
    value["big"] = INT64_MIN;
    value[7]["list"] = ShortList();
    value["s"] = "short";
    const std::string bytes = Encode(value);
    for (size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        Data target(1);
        // Every cut shorter than the whole encoding must fail and leave the target nil, replacing
        // the 1 it held.
        EXPECT_FALSE(Decode(target, bytes.substr(0, length)));
        EXPECT_TRUE(target.IsNil());
    }
}

std::string KeyName(int i) {
    char name[16];
    // "k%05d" gives names of 6 bytes, such as k00042, so one key's bytes can be replaced in place
    // by another's.
    std::snprintf(name, sizeof name, "k%05d", i);
    return name;
}

// 8191 is the most pairs a table header can count. After the round trip, the last key is rewritten
// to repeat the first one, and the reader must refuse the result and leave back nil.
TEST(SerializeBinaryTest, LargestTableRoundTripsAndRefusesARepeatedLastKey) {
    Data table;
    for (int i = 0; i < 8191; ++i)
        table[KeyName(i)] = i;
    std::string bytes = Encode(table);
    Data back;
    ASSERT_TRUE(Decode(back, bytes));
    EXPECT_TRUE(Same(back, table));

    // rfind finds the last key's text. No other key's name contains it.
    const size_t last = bytes.rfind(KeyName(8190));
    ASSERT_NE(last, std::string::npos);
    // Overwrites all 6 bytes of the name, so the encoding keeps its length and only the key
    // changes.
    bytes.replace(last, 6, KeyName(0));
    EXPECT_FALSE(Decode(back, bytes));
    EXPECT_TRUE(back.IsNil());
}

}  // namespace
