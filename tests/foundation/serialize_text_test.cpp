/*
 * Tests the text serializers of SSerialize: compact and indented Lua-style and JSON-style writers,
 * a JSON row-table exporter, the two readers and a name=number list parser. Tables are built with
 * T in insertion order, and most reader cases are checked by writing the result back through the
 * compact Lua writer, so that writer's output is the expected form. The readers' edges are pinned
 * case by case: number range, the kMaxDepth nesting limit, braces inside strings, and two-byte
 * characters whose second byte can look like a quote or backslash. Seeded random values then check
 * that writing, reading and writing again gives identical text in both formats.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"

namespace {

using Talvik::Data;
using Talvik::SSerialize;

// A table with the given pairs in order; a nil value keeps its key.
Data T(std::initializer_list<std::pair<Data, Data>> pairs) {
    // SetType is what makes T({}) a table rather than nil, so it writes as {} instead of nothing.
    Data table;
    table.SetType(Talvik::DATA_TABLE);
    // Pairs go in list order, and the writers keep that order, which is why the expected strings
    // follow the order given here rather than a sorted one.
    for (const auto& [key, value] : pairs)
        table[key] = value;
    return table;
}

// A reply as the game's handlers shape it: code, a nested record, a one-pair table and an
// empty table.
Data Reply() {
    // Covers the three shapes the indented writers lay out differently: a nested table with
    // several pairs opens on its own line, while a one-pair table and an empty table stay inline.
    return T({{"code", 0},
              {"d", T({{"id", 5}, {"fid", 2}})},
              {"key", T({{"protocol", 1}})},
              {"sql", T({})}});
}

// ---- writers ----

struct CompactCase {
    const char* name;
    Data value;
    // Expected ToString output.
    const char* lua;
    // Expected ToJson output; it is empty for every non-table value.
    const char* json;
};

// Compact writers add no spaces and drop nil values. Strings are written raw, so an inner quote
// comes out unescaped. JSON quotes every key, including numeric ones, so 1 becomes "1".
TEST(SerializeTextTest, CompactForms) {
    const CompactCase cases[] = {
        {"nil", Data(), "", ""},
        {"number", Data(5), "5", ""},
        {"lowest number", Data(INT64_MIN), "-9223372036854775808", ""},
        {"string", Data("ab"), "\"ab\"", ""},
        {"record and list", T({{"code", 0}, {"d", T({{1, 7}, {2, -300}})}}),
         "{[\"code\"]=0,[\"d\"]={[1]=7,[2]=-300}}", "{\"code\":0,\"d\":{\"1\":7,\"2\":-300}}"},
        {"nil value left out", T({{1, 1}, {2, Data()}, {3, 3}}), "{[1]=1,[3]=3}",
         "{\"1\":1,\"3\":3}"},
        {"only nil", T({{1, Data()}}), "{}", "{}"},
        {"empty table and brace", T({{"s", "a}b"}, {"t", T({})}}), "{[\"s\"]=\"a}b\",[\"t\"]={}}",
         "{\"s\":\"a}b\",\"t\":{}}"},
        {"negative key", T({{-5, "x"}}), "{[-5]=\"x\"}", "{\"-5\":\"x\"}"},
        {"quote unchanged", T({{"q", "a\"b"}}), "{[\"q\"]=\"a\"b\"}", "{\"q\":\"a\"b\"}"},
    };
    for (const CompactCase& c : cases) {
        // Names the failing case in gtest's output, since all cases share one loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SSerialize::ToString(c.value), c.lua);
        EXPECT_EQ(SSerialize::ToJson(c.value), c.json);
    }
}

// Each level indents four spaces and lines end in CRLF. "d" has two pairs, so it opens on a new
// line after "=" or ":"; "key" and "sql" stay inline in compact form.
TEST(SerializeTextTest, IndentedFormsOfTheReply) {
    EXPECT_EQ(SSerialize::ToStringPretty(Reply()),
              "{\r\n"
              "    [\"code\"]=0,\r\n"
              "    [\"d\"]=\r\n"
              "    {\r\n"
              "        [\"id\"]=5,\r\n"
              "        [\"fid\"]=2\r\n"
              "    },\r\n"
              "    [\"key\"]={[\"protocol\"]=1},\r\n"
              "    [\"sql\"]={}\r\n"
              "}");
    EXPECT_EQ(SSerialize::ToJsonPretty(Reply()),
              "{\r\n"
              "    \"code\":0,\r\n"
              "    \"d\":\r\n"
              "    {\r\n"
              "        \"id\":5,\r\n"
              "        \"fid\":2\r\n"
              "    },\r\n"
              "    \"key\":{\"protocol\":1},\r\n"
              "    \"sql\":{}\r\n"
              "}");
}

// Unlike the compact writer, the indented one keeps a nil value and writes nothing after its "="
// or ":".
TEST(SerializeTextTest, IndentedFormsKeepNilValuesAndNest) {
    Data inner = T({{"a", T({})}});
    Data value = T({{1, 1}, {2, Data()}, {3, inner}});
    EXPECT_EQ(SSerialize::ToStringPretty(value),
              "{\r\n"
              "    [1]=1,\r\n"
              "    [2]=,\r\n"
              "    [3]=\r\n"
              "    {\r\n"
              "        [\"a\"]={}\r\n"
              "    }\r\n"
              "}");
    // A one-pair table stays inline even at the top, so the bare "=" shows up inside braces.
    EXPECT_EQ(SSerialize::ToStringPretty(T({{"x", Data()}})), "{[\"x\"]=}");
    EXPECT_EQ(SSerialize::ToJsonPretty(T({{"x", Data()}})), "{\"x\":}");
    // The helper's second argument is an indent level: level 2 gives 2 × 4 = 8 leading spaces,
    // even before an inline table.
    EXPECT_EQ(SSerialize::ToStringPretty_Helper(T({{1, 2}}), 2), "        {[1]=2}");
    EXPECT_EQ(SSerialize::ToJsonPretty_Helper(T({}), 1), "    {}");
}

// At the top level, nil is written as NULL in both formats. Plain numbers and strings appear only
// in the Lua form; indented JSON gives an empty string for them.
TEST(SerializeTextTest, IndentedFormsAtTheTop) {
    EXPECT_EQ(SSerialize::ToStringPretty(Data()), "NULL");
    EXPECT_EQ(SSerialize::ToStringPretty(Data(-7)), "-7");
    EXPECT_EQ(SSerialize::ToStringPretty(Data("ab")), "\"ab\"");
    EXPECT_EQ(SSerialize::ToStringPretty(T({})), "{}");
    EXPECT_EQ(SSerialize::ToJsonPretty(Data()), "NULL");
    EXPECT_EQ(SSerialize::ToJsonPretty(Data("ab")), "");
    EXPECT_EQ(SSerialize::ToJsonPretty(Data(3)), "");
}

// Unlike ToJsonPretty, the exporter puts every row on its own lines, even a row with one cell. The
// name argument does not appear in the output here.
TEST(SerializeTextTest, RowTableExport) {
    const Data rows = T({{1, T({{"id", 1}})}, {2, T({{"id", 2}})}});
    EXPECT_EQ(SSerialize::ToJsonTable("Hero_E", rows),
              "{\r\n"
              "    \"1\":\r\n"
              "    {\r\n"
              "        \"id\":1\r\n"
              "    },\r\n"
              "    \"2\":\r\n"
              "    {\r\n"
              "        \"id\":2\r\n"
              "    }\r\n"
              "}");
    // Nil rows give an empty string, while an empty table still gets both braces with a CRLF
    // between them.
    EXPECT_EQ(SSerialize::ToJsonTable("x", Data()), "");
    EXPECT_EQ(SSerialize::ToJsonTable("x", T({})), "{\r\n}");
}

struct ExportCase {
    const char* name;
    // Raw cell content.
    std::string cell;
    // Expected JSON literal for the cell, quotes included.
    std::string written;
};

TEST(SerializeTextTest, RowTableExportEscapesCells) {
    const ExportCase cases[] = {
        {"plain", "abc", "\"abc\""},
        {"quote", "a\"b", "\"a\\\"b\""},
        {"backslash", "a\\b", "\"a\\\\b\""},
        {"named controls", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"other controls", "\x01\x1f", "\"\\u0001\\u001f\""},
        {"GBK trail 0x5C untouched", "\x95\x5C", "\"\x95\x5C\""},
        {"GBK trail 0x5C then backslash", "\x95\x5C\\", "\"\x95\x5C\\\\\""},
        {"lead byte before a quote", "\x95\"", "\"\x95\\\"\""},
        {"lone lead byte at the end", "a\x95", "\"a\x95\""},
        {"0x80 is no lead byte", "\x80\\", "\"\x80\\\\\""},
        {"GBK text", "\xCD\xEA\xB1\xCF", "\"\xCD\xEA\xB1\xCF\""},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each cell goes into a one-row table under key 1, so only the cell literal varies in the
        // expected text.
        const Data rows = T({{1, T({{"c", c.cell}})}});
        EXPECT_EQ(SSerialize::ToJsonTable("", rows),
                  "{\r\n    \"1\":\r\n    {\r\n        \"c\":" + c.written + "\r\n    }\r\n}");
    }
}

// Numbers are written bare. Nil and table cells are written as "" strings. Numeric keys are
// quoted, and keys are escaped like values: k" becomes "k\"".
TEST(SerializeTextTest, RowTableExportCellKinds) {
    Data rows;
    // Indexing nil Data creates the table of rows; the output shows key 9 becoming one.
    Data& row = rows[9];
    row["n"] = -3;
    row["nil"];  // a nil cell stays in the row
    row["t"] = T({{1, 2}});
    row[7] = "x";
    row["k\""] = 1;
    EXPECT_EQ(SSerialize::ToJsonTable("", rows),
              "{\r\n"
              "    \"9\":\r\n"
              "    {\r\n"
              "        \"n\":-3,\r\n"
              "        \"nil\":\"\",\r\n"
              "        \"t\":\"\",\r\n"
              "        \"7\":\"x\",\r\n"
              "        \"k\\\"\":1\r\n"
              "    }\r\n"
              "}");
}

// ---- Lua-style reader ----

struct ReadCase {
    std::string text;
    // The reader's expected return value.
    bool ok;
    std::string read;  // the compact Lua-style text of what was read
};

// Each case reads into a fresh nil Data, so an earlier case cannot leak into a later one. Results
// are compared through ToString, so a nil result compares as "".
template <size_t N>
void ExpectReads(bool (*reader)(Data&, const char*), const ReadCase (&cases)[N]) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        Data target;
        EXPECT_EQ(reader(target, c.text.c_str()), c.ok);
        if (c.ok) {
            EXPECT_EQ(SSerialize::ToString(target), c.read);
        }
    }
}

TEST(SerializeTextTest, FromStringAcceptance) {
    // Readings to note: leading blanks and "{ }" are refused, but blanks between entries are fine.
    // Trailing and doubled commas are allowed, and text after the first complete value is ignored.
    // A fractional value is refused, but a fractional key is cut to its integer part. "-" reads 0,
    // "12-3" stops at 12 and "--3" reads 0. Repeated keys are refused, while 1 and "1" count as
    // different keys.
    const ReadCase cases[] = {
        {"", true, ""},
        {"{}", true, "{}"},
        {"{[1]=2,}", true, "{[1]=2}"},
        {"{ }", false, ""},
        {"{[1]=1.5}", false, ""},
        {"{[1.5]=1}", true, "{[1]=1}"},
        {" {}", false, ""},
        {"{[\"code\"]=0,[\"d\"]={[1]=7,[2]=-300}}", true,
         "{[\"code\"]=0,[\"d\"]={[1]=7,[2]=-300}}"},
        {"{ [1] = 2 ,\r\n\t[2]=\"a\" }", true, "{[1]=2,[2]=\"a\"}"},
        {"{[1]=2,,[2]=3}", true, "{[1]=2,[2]=3}"},
        {"{[1]=2}}", true, "{[1]=2}"},
        {"{[1]=2}tail", true, "{[1]=2}"},
        {"{[1]=2", false, ""},
        {"{[1]=2 [2]=3}", false, ""},
        {"{[1]=nil}", false, ""},
        {"{[1]=x}", false, ""},
        {"{[1]=}", false, ""},
        {"{[1]=-}", true, "{[1]=0}"},
        {"{[1]=12-3}", true, "{[1]=12}"},
        {"{[--3]=1}", true, "{[0]=1}"},
        {"{[a]=1}", false, ""},
        {"{[]=1}", false, ""},
        {"{[ 1]=1}", false, ""},
        {"{[\"]=1}", false, ""},
        {"{[\"a]=1}", false, ""},
        {"{[\"\"]=1}", true, "{[\"\"]=1}"},
        {"{[\"a\"b\"]=1}", true, "{[\"a\"b\"]=1}"},
        {"{[1]=1,[1]=2}", false, ""},
        {"{[1]=1,[\"1\"]=2}", true, "{[1]=1,[\"1\"]=2}"},
        {"{[1]={},[2]={[1]={}}}", true, "{[1]={},[2]={[1]={}}}"},
        {"\"abc\"tail", true, "\"abc\""},
        {"\"\"", true, "\"\""},
        {"\"ab", false, ""},
        {"12-3", true, "12"},
        {"--3", true, "0"},
        {"-", true, "0"},
        {"abc", false, ""},
        {"\"\x95\"\"", true, "\"\x95\"\""},
        {"\"\x95", false, ""},
        {"{[\"\x95]\"]=\"\x95}\"}", true, "{[\"\x95]\"]=\"\x95}\"}"},
    };
    ExpectReads(SSerialize::FromString, cases);
    Data untouched;
    // A null text counts as success and leaves the target untouched (nil).
    EXPECT_TRUE(SSerialize::FromString(untouched, nullptr));
    EXPECT_TRUE(untouched.IsNil());
}

TEST(SerializeTextTest, FromStringNumberRange) {
    // Both readers accept the full int64 range and any number of leading zeros. One past either
    // bound is refused rather than clamped, for keys and values alike. Extra fractional digits
    // after a key are ignored, however many there are.
    const ReadCase cases[] = {
        {"9223372036854775807", true, "9223372036854775807"},
        {"9223372036854775808", false, ""},
        {"-9223372036854775808", true, "-9223372036854775808"},
        {"-9223372036854775809", false, ""},
        {"000000000000000000000000001", true, "1"},
        {"99999999999999999999999", false, ""},
        {"{[9223372036854775808]=1}", false, ""},
        {"{[1]=-9223372036854775809}", false, ""},
        {"{[1.99999999999999999999999]=1}", true, "{[1]=1}"},
        {"{[-9223372036854775808]=-9223372036854775808}", true,
         "{[-9223372036854775808]=-9223372036854775808}"},
    };
    ExpectReads(SSerialize::FromString, cases);
}

TEST(SerializeTextTest, FromStringBracesInsideStrings) {
    // Strings are parsed, not scanned for braces, so a } or { inside quotes neither closes nor
    // opens a table.
    const ReadCase cases[] = {
        // Balanced braces always read; unbalanced ones read now too.
        {"{[\"a\"]=\"{}\"}", true, "{[\"a\"]=\"{}\"}"},
        {"{[\"a\"]=\"}\"}", true, "{[\"a\"]=\"}\"}"},
        {"{[\"a\"]=\"{\"}", true, "{[\"a\"]=\"{\"}"},
        {"{[\"}\"]=\"}}\",[2]={[1]=\"{{\"},}", true, "{[\"}\"]=\"}}\",[2]={[1]=\"{{\"}}"},
        {"{ [\"a\"] = \"}\" , }", true, "{[\"a\"]=\"}\"}"},
        {"{[\"a\"]=\"}\"}tail}", true, "{[\"a\"]=\"}\"}"},
        {"{[\"a\"]=\"}\"", false, ""},
        {"{[\"a\"]=\"}\" [2]=1}", false, ""},
        // What the counted reading accepts reads as it always did.
        {"{[\"x\"]=\"{\"}[2]=3}", true, "{[\"x\"]=\"{\",[2]=3}"},
    };
    ExpectReads(SSerialize::FromString, cases);
}

// FromString_Table leaves the cursor just past the closing brace of the outer table, even when a
// string holds a }.
TEST(SerializeTextTest, FromStringTableMovesTheCursor) {
    const char* text = "{[1]={[2]=3}} rest";
    const char* cursor = text;
    Data target;
    ASSERT_TRUE(SSerialize::FromString_Table(target, &cursor));
    EXPECT_STREQ(cursor, " rest");

    const char* braces = "{[1]=\"}\"} rest";
    cursor = braces;
    Data other;
    ASSERT_TRUE(SSerialize::FromString_Table(other, &cursor));
    EXPECT_STREQ(cursor, " rest");
    // ToString on a string value gives its raw text, with no quotes.
    EXPECT_EQ(other[1].ToString(), "}");

    const char* blanks = " \t\r\nx";
    // SkipSpace passes space, tab, CR and LF and stops at the first other byte.
    SSerialize::SkipSpace(&blanks);
    EXPECT_STREQ(blanks, "x");
}

// Wraps innermost in {[1]=...} tables-1 times. For 3 and "{}": "{}" → "{[1]={}}" →
// "{[1]={[1]={}}}", three tables in all. For 1 or less, innermost comes back unchanged.
std::string NestedLua(int tables, const std::string& innermost) {
    std::string text = innermost;
    for (int i = 1; i < tables; ++i)
        text = "{[1]=" + text + "}";
    return text;
}

// Exactly kMaxDepth levels read, and one more fails. 100000 unclosed braces must fail instead of
// recursing that deep.
TEST(SerializeTextTest, FromStringDepthLimit) {
    const int limit = SSerialize::kMaxDepth;
    // The second form checks that a } inside a string does not change the depth count.
    for (const std::string innermost : {"{}", "{[1]=\"}\"}"}) {
        SCOPED_TRACE(innermost);
        Data deep;
        EXPECT_TRUE(SSerialize::FromString(deep, NestedLua(limit, innermost).c_str()));
        Data deeper;
        EXPECT_FALSE(SSerialize::FromString(deeper, NestedLua(limit + 1, innermost).c_str()));
    }
    Data unbalanced;
    EXPECT_FALSE(SSerialize::FromString(unbalanced, std::string(100000, '{').c_str()));
}

// ---- JSON-style reader ----

TEST(SerializeTextTest, FromJsonAcceptance) {
    // JSON readings: "{}" reads as nil. Quoted digits become a number key, but "-1" stays a
    // string. A blank before ":" or before "," is refused, yet a missing comma is accepted. An
    // empty key and true are refused, and fractions are cut. A repeated key keeps its first
    // position and takes the last value.
    const ReadCase cases[] = {
        {"", true, ""},
        {"{}", true, ""},
        {"{\"10\":1,\"code\":2}", true, "{[10]=1,[\"code\"]=2}"},
        {"{\"-1\":1}", true, "{[\"-1\"]=1}"},
        {"{\"code\" :1}", false, ""},
        {"{\"code\":1 \"d\":2}", true, "{[\"code\"]=1,[\"d\"]=2}"},
        {"{\"code\":1,\"code\":2}", true, "{[\"code\"]=2}"},
        {"{\"a\":1,\"b\":2,\"a\":3}", true, "{[\"a\"]=3,[\"b\"]=2}"},
        {"{\"a\":1 ,\"b\":2}", false, ""},
        {" {}", false, ""},
        {"{\"\":1}", false, ""},
        {"{5:1}", true, "{[5]=1}"},
        {"{\"a\":1.9}", true, "{[\"a\"]=1}"},
        {"{\"a\":\"x\",}", true, "{[\"a\"]=\"x\"}"},
        {"{\"a\":\"\"}", true, "{[\"a\"]=\"\"}"},
        {"{\"a\":1", false, ""},
        {"{\"a\":", false, ""},
        {"{\"a\":true}", false, ""},
        {"{\"a\":\"x}", false, ""},
        {"{\r\n \"a\":\r\n 1\r\n}", true, "{[\"a\"]=1}"},
        {"{\"a\":{\"b\":{\"c\":1}}}", true, "{[\"a\"]={[\"b\"]={[\"c\"]=1}}}"},
        // A nested object keeps no nil values: it is copied in.
        {"{\"a\":{\"b\":{}}}", true, "{[\"a\"]={}}"},
        {"{\"a\":{\"b\":{},\"c\":1,\"b\":2}}", true, "{[\"a\"]={[\"b\"]=2,[\"c\"]=1}}"},
        {"{\"a\":{\"b\":\"{}\"}}tail", true, "{[\"a\"]={[\"b\"]=\"{}\"}}"},
        {"{\"a\":9223372036854775807}", true, "{[\"a\"]=9223372036854775807}"},
        {"{\"a\":9223372036854775808}", false, ""},
        {"{\"a\":-9223372036854775808}", true, "{[\"a\"]=-9223372036854775808}"},
        {"{\"a\":-9223372036854775809}", false, ""},
        {"{\"9223372036854775807\":1}", true, "{[9223372036854775807]=1}"},
        {"{\"99999999999999999999\":1}", false, ""},
        {"{-9223372036854775809:1}", false, ""},
        {"{\"a\":1.99999999999999999999999}", true, "{[\"a\"]=1}"},
    };
    // The same helper checks the JSON reader; results are still compared in the Lua-style form.
    ExpectReads(SSerialize::FromJson, cases);
}

// At the top level, an empty object leaves its key in place with a nil value, unlike a nested one.
// An input of just "{}" leaves the target nil.
TEST(SerializeTextTest, FromJsonEmptyObjectLeavesANilValue) {
    Data target;
    ASSERT_TRUE(SSerialize::FromJson(target, "{\"a\":{},\"b\":1}"));
    // GetNum counts the nil-valued pair too.
    ASSERT_EQ(target.GetNum(), 2);
    EXPECT_EQ(target.GetKey(0)->ToString(), "a");
    EXPECT_TRUE(target.GetValue(0)->IsNil());

    Data empty;
    ASSERT_TRUE(SSerialize::FromJson(empty, "{}"));
    EXPECT_TRUE(empty.IsNil());
}

// FromJson merges rather than replaces: an existing key is overwritten in place and a new key is
// appended. A number target simply becomes the table.
TEST(SerializeTextTest, FromJsonMergesIntoTheTarget) {
    Data target = T({{"x", 1}, {"keep", "k"}});
    ASSERT_TRUE(SSerialize::FromJson(target, "{\"y\":2,\"x\":3}"));
    EXPECT_EQ(SSerialize::ToString(target), "{[\"x\"]=3,[\"keep\"]=\"k\",[\"y\"]=2}");

    Data number(5);
    ASSERT_TRUE(SSerialize::FromJson(number, "{\"a\":1}"));
    EXPECT_EQ(SSerialize::ToString(number), "{[\"a\"]=1}");
}

// 50000 distinct keys, then every even key repeated with -1. The count stays 50000, k0 takes -1,
// odd keys keep their values, and order is that of first appearance.
TEST(SerializeTextTest, FromJsonLargeObjectWithRepeatedKeys) {
    std::string text = "{";
    for (int i = 0; i < 50000; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    for (int i = 0; i < 50000; i += 2)
        text += "\"k" + std::to_string(i) + "\":-1,";
    text += "}";
    Data target;
    ASSERT_TRUE(SSerialize::FromJson(target, text.c_str()));
    ASSERT_EQ(target.GetNum(), 50000);
    EXPECT_EQ(target["k0"].ToNumber(), -1);
    EXPECT_EQ(target["k1"].ToNumber(), 1);
    EXPECT_EQ(target.GetKey(49999)->ToString(), "k49999");
}

TEST(SerializeTextTest, FromJsonDepthLimit) {
    // nested(2) is {"a":{"b":1}}. The innermost object holds a pair because an empty object reads
    // back as nil.
    const auto nested = [](int objects) {
        std::string text = "{\"b\":1}";
        for (int i = 1; i < objects; ++i)
            text = "{\"a\":" + text + "}";
        return text;
    };
    Data deep;
    EXPECT_TRUE(SSerialize::FromJson(deep, nested(SSerialize::kMaxDepth).c_str()));
    Data deeper;
    EXPECT_FALSE(SSerialize::FromJson(deeper, nested(SSerialize::kMaxDepth + 1).c_str()));
    Data unbalanced;
    // Like the Lua reader, a long run of unclosed braces must be refused.
    EXPECT_FALSE(SSerialize::FromJson(unbalanced, std::string(100000, '{').c_str()));
}

// ReadJsonString returns the text between the quotes and moves past the closing one. Without a
// closing quote it returns "" but has already passed the opening quote. Without an opening quote
// it returns "" and leaves the cursor where it was.
TEST(SerializeTextTest, ReadJsonStringAndNumber) {
    const char* text = "\"abc\"def";
    EXPECT_EQ(SSerialize::ReadJsonString(&text), "abc");
    EXPECT_STREQ(text, "def");
    text = "\"abc";
    EXPECT_EQ(SSerialize::ReadJsonString(&text), "");
    EXPECT_STREQ(text, "abc");
    text = "abc";
    EXPECT_EQ(SSerialize::ReadJsonString(&text), "");
    EXPECT_STREQ(text, "abc");

    // The fraction is consumed but dropped: 12.7 gives 12, with the cursor at x. A non-number
    // gives 0 without moving the cursor.
    text = "12.7x";
    EXPECT_EQ(SSerialize::ReadJsonNumber(&text), 12);
    EXPECT_STREQ(text, "x");
    text = "x";
    EXPECT_EQ(SSerialize::ReadJsonNumber(&text), 0);
    EXPECT_STREQ(text, "x");
    // Out of range: the nearest bound (the readers refuse such a number instead).
    text = "99999999999999999999,";
    EXPECT_EQ(SSerialize::ReadJsonNumber(&text), INT64_MAX);
    EXPECT_STREQ(text, ",");
    text = "-99999999999999999999";
    EXPECT_EQ(SSerialize::ReadJsonNumber(&text), INT64_MIN);
}

// ---- name=number lists ----

struct MapCase {
    const char* text;
    bool ok;
    // Expected map after the call, including pairs kept before a failure.
    std::map<std::string, double> read;
};

// A name runs up to "=", commas included, so "a,b=1" names "a,b" and ",,b" leaves ",b". Blanks
// around names are trimmed. An empty name or missing value fails but keeps earlier pairs, and a
// repeated name takes the last value.
TEST(SerializeTextTest, ToDoubleMap) {
    const MapCase cases[] = {
        {"", true, {}},
        {" \t\r\n", true, {}},
        {"hp=1.5, attack = 2", true, {{"attack", 2}, {"hp", 1.5}}},
        {"a=1,b=2,", true, {{"a", 1}, {"b", 2}}},
        {"a=1,a=3", true, {{"a", 3}}},
        {"hp=", false, {}},
        {"=1", false, {}},
        {"hp", false, {}},
        {"a=1,=2", false, {{"a", 1}}},
        {"a=1,,b=2", true, {{",b", 2}, {"a", 1}}},
        {"a=x", true, {{"a", 0}}},
        {"a=1e3,b=-2.5e-1,c=.5,d=5.", true, {{"a", 1000}, {"b", -0.25}, {"c", 0.5}, {"d", 5}}},
        {"a=0x10,b=inf,c=nan,d=+2,e=1e,f=3=4",
         true,
         {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 2}, {"e", 1}, {"f", 3}}},
        {"a,b=1", true, {{"a,b", 1}}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::map<std::string, double> out;
        EXPECT_EQ(SSerialize::ToDoubleMap(out, c.text), c.ok);
        EXPECT_EQ(out, c.read);
    }
    std::map<std::string, double> kept{{"z", 9}};
    // The helper adds to what out already holds, so z stays.
    EXPECT_TRUE(SSerialize::ToDoubleMap_Helper(kept, "y=1"));
    EXPECT_EQ(kept, (std::map<std::string, double>{{"y", 1}, {"z", 9}}));
}

// ---- round trips of random values ----

class RandomValues {
  public:
    // A fixed seed makes every run produce the same values. json selects the restrictions the JSON
    // reader needs.
    RandomValues(uint64_t seed, bool json) : rng_(seed), json_(json) {}

    Data Value(int depth) {
        // 0 is a number, 1 a string and 2 a table. At depth 4 and above only 0 or 1 can come, so
        // Table(0) nests at most through Table(3), four levels.
        const unsigned kind = Below(depth >= 4 ? 2 : 3);
        if (kind == 0)
            return Data(Number());
        if (kind == 1)
            return Data(Text(false));
        return Table(depth);
    }

    Data Table(int depth) {
        Data table;
        table.SetType(Talvik::DATA_TABLE);
        // JSON reads an empty object back as nil, so its tables hold a pair at least.
        const unsigned pairs = Below(6) + (json_ ? 1 : 0);
        for (unsigned i = 0; i < pairs; ++i)
            table[Key()] = Value(depth + 1);
        return table;
    }

  private:
    // Yields 0 to n-1; n must be nonzero.
    unsigned Below(unsigned n) { return static_cast<unsigned>(rng_() % n); }

    // Both bounds and their neighbours (MIN..MIN+2, MAX-2..MAX), any 64-bit value, or -1000..1000
    // (2001 values minus 1000).
    int64_t Number() {
        switch (Below(4)) {
            case 0:
                return INT64_MIN + Below(3);
            case 1:
                return INT64_MAX - Below(3);
            case 2:
                return static_cast<int64_t>(rng_());
            default:
                return static_cast<int64_t>(Below(2001)) - 1000;
        }
    }

    Data Key() {
        if (Below(2) == 0)
            return Data(Number());
        // JSON: a key made of digits would come back as a number, and "" is refused.
        return Data(json_ ? "k" + Text(true) : Text(true));
    }

    // Text as the server holds it: ASCII and GBK pairs, braces and separators often.
    // A double quote has no written form; a key cannot hold a lone "]".
    std::string Text(bool key) {
        static const std::string kAscii = "ab{}}{,=:[ -.09\t\r\n\\";
        std::string text;
        for (unsigned n = Below(8); n > 0; --n) {
            if (Below(4) == 0) {
                // Lead bytes run 0x81..0xFE (0x81 + 0..0x7D) and trail bytes 0x40..0xFE (0x40 +
                // 0..0xBE). That range includes 0x5C and the brace bytes, which the readers must
                // not take as syntax.
                text += static_cast<char>(0x81 + Below(0x7E));
                text += static_cast<char>(0x40 + Below(0xBF));
            } else {
                text += kAscii[Below(static_cast<unsigned>(kAscii.size()))];
            }
        }
        // About one value string in three ends in ]; key text never gets one.
        if (!key && Below(3) == 0)
            text += ']';
        return text;
    }

    std::mt19937_64 rng_;
    bool json_;
};

TEST(SerializeTextTest, LuaRoundTripOfRandomValues) {
    RandomValues values(20240611, false);
    for (int i = 0; i < 2000; ++i) {
        // Every tenth value may be a number or string rather than a table, so top-level scalars
        // are covered too. The compact text must read back to itself, and the indented text must
        // read back to the same compact text.
        const Data value = i % 10 == 0 ? values.Value(0) : values.Table(0);
        const std::string text = SSerialize::ToString(value);
        SCOPED_TRACE(text);
        Data compact;
        ASSERT_TRUE(SSerialize::FromString(compact, text.c_str()));
        EXPECT_EQ(SSerialize::ToString(compact), text);
        Data indented;
        ASSERT_TRUE(SSerialize::FromString(indented, SSerialize::ToStringPretty(value).c_str()));
        EXPECT_EQ(SSerialize::ToString(indented), text);
    }
}

TEST(SerializeTextTest, JsonRoundTripOfRandomValues) {
    RandomValues values(7, true);
    for (int i = 0; i < 2000; ++i) {
        // Only tables are used, since the JSON writers give an empty string for numbers and
        // strings. Both compact and indented JSON must read back to the same compact JSON.
        const Data value = values.Table(0);
        const std::string text = SSerialize::ToJson(value);
        SCOPED_TRACE(text);
        Data compact;
        ASSERT_TRUE(SSerialize::FromJson(compact, text.c_str()));
        EXPECT_EQ(SSerialize::ToJson(compact), text);
        Data indented;
        ASSERT_TRUE(SSerialize::FromJson(indented, SSerialize::ToJsonPretty(value).c_str()));
        EXPECT_EQ(SSerialize::ToJson(indented), text);
    }
}

}  // namespace
