/*
 * Exercises the Data value, which is nil, a number, a text or a table, where a table is an ordered
 * list of key/value pairs reached through operator[], HaveKey, Insert, Push and the unchecked
 * decoder helpers. The tests pin down rules that callers rely on: readers never convert between
 * kinds, and indexing creates missing keys and turns a non-table into a table. Number keys and
 * text keys never match, and copies drop nil pairs. References stay put while a table grows, and
 * insertion order survives the index built for large tables.
 */
#include "framework/foundation/data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

using Talvik::Data;

TEST(DataTest, ConstructionGivesTheKindAndValue) {
    EXPECT_TRUE(Data().IsNil());
    EXPECT_EQ(Data(-1).ToNumber(), -1);
    // An unsigned 32-bit argument is widened without sign, so 0xFFFFFFFF stays 4294967295 rather
    // than -1.
    EXPECT_EQ(Data(0xFFFFFFFFu).ToNumber(), 0xFFFFFFFFll);  // zero-extended
    EXPECT_EQ(Data(INT64_MIN).ToNumber(), INT64_MIN);
    const char* nothing = nullptr;
    // A null char pointer still makes a text, an empty one, not nil.
    Data fromNull(nothing);
    EXPECT_TRUE(fromNull.IsString());
    EXPECT_EQ(fromNull.ToString(), "");
    // The length comes from the std::string, so the 0 byte in the middle is kept and all 3 bytes
    // survive.
    EXPECT_EQ(Data(std::string("a\0b", 3)).ToString().size(), 3u);
}

TEST(DataTest, ReadersNeverConvertBetweenKinds) {
    EXPECT_EQ(Data(5).ToString(), "");
    EXPECT_EQ(Data("5").ToNumber(), 0);
    // The 64-bit value reads back as 5 through both 32-bit readers, while ToNumber would give the
    // whole value.
    Data big(int64_t{0x1'0000'0005});
    EXPECT_EQ(big.ToInt(), 5);
    EXPECT_EQ(big.ToUInt(), 5u);
    EXPECT_EQ(Data(-1).ToUInt(), 0xFFFFFFFFu);
    EXPECT_TRUE(Data(2).ToBool());
    EXPECT_FALSE(Data(0).ToBool());
}

TEST(DataTest, ReadingAMissingKeyCreatesIt) {
    Data d;
    // operator[] on nil makes the value a table, adds the key with a nil value and returns a
    // reference to that value.
    Data& code = d["code"];
    EXPECT_TRUE(code.IsNil());
    EXPECT_TRUE(d.IsTable());
    ASSERT_EQ(d.GetNum(), 1);
    EXPECT_EQ(d.GetKey(0)->ToString(), "code");
    EXPECT_EQ(d.ToNumber(), 2);  // a table's number field is its slot count
}

TEST(DataTest, IndexingANumberTurnsItIntoATable) {
    Data d(42);
    d["x"] = 1;
    EXPECT_TRUE(d.IsTable());
    EXPECT_EQ(d.GetNum(), 1);
    EXPECT_EQ(d["x"].ToNumber(), 1);
}

TEST(DataTest, HaveKeyLeavesOtherKindsAlone) {
    Data d(7);
    // HaveKey only looks: on a number it answers false and leaves the number as it was, unlike
    // operator[].
    EXPECT_FALSE(d.HaveKey("x"));
    EXPECT_FALSE(d.HaveKey(1));
    EXPECT_TRUE(d.IsNumber());
    EXPECT_EQ(d.ToNumber(), 7);
}

TEST(DataTest, NumberAndStringKeysNeverMatch) {
    Data d;
    d["5"] = 1;
    EXPECT_FALSE(d.HaveKey(5));
    d[5] = 2;
    EXPECT_EQ(d.GetNum(), 2);
    EXPECT_EQ(d["5"].ToNumber(), 1);
    EXPECT_EQ(d[5].ToNumber(), 2);
    // Widening: int, unsigned, 64-bit and Data keys reach the same pair.
    EXPECT_EQ(d[5u].ToNumber(), 2);
    EXPECT_EQ(d[int64_t{5}].ToNumber(), 2);
    EXPECT_EQ(d[Data(5)].ToNumber(), 2);
    EXPECT_EQ(d[Data("5")].ToNumber(), 1);
    EXPECT_EQ(d.GetNum(), 2);
    // -1 as unsigned is 4294967295, not -1.
    d[-1] = 3;
    d[0xFFFFFFFFu] = 4;
    // Four pairs: the text "5", the number 5, -1 and 4294967295.
    EXPECT_EQ(d.GetNum(), 4);
}

TEST(DataTest, CopiesDropNilPairsAtEveryDepth) {
    Data d;
    d["code"] = 1;
    d["d"];  // nil
    d[1] = "text";
    d["t"]["a"];  // a table holding only a nil value
    // The copy keeps only pairs with values, in order. The inner table that held just a nil pair
    // comes over as an empty table rather than being dropped, giving code, 1 and t.
    Data copy(d);
    ASSERT_EQ(copy.GetNum(), 3);
    EXPECT_EQ(copy.GetKey(0)->ToString(), "code");
    EXPECT_EQ(copy.GetKey(1)->ToNumber(), 1);
    EXPECT_EQ(copy.GetValue(1)->ToString(), "text");
    EXPECT_TRUE(copy.GetValue(2)->IsTable());
    EXPECT_EQ(copy.GetValue(2)->GetNum(), 0);
    // The source keeps its nil pairs.
    EXPECT_EQ(d.GetNum(), 4);

    // Assignment follows the same rule as the copy constructor.
    Data assigned;
    assigned = d;
    EXPECT_EQ(assigned.GetNum(), 3);
}

TEST(DataTest, AssignmentFromInsideTheTargetWorks) {
    Data d;
    d["x"]["y"] = 5;
    d["x"]["z"] = "s";
    // The right-hand value lives inside d's own table, which this assignment replaces; the test
    // checks that both inner pairs still arrive.
    d = d["x"];
    EXPECT_EQ(d.GetNum(), 2);
    EXPECT_EQ(d["y"].ToNumber(), 5);

    Data s;
    s["k"] = "value";
    // Text() refers to bytes owned by the very pair being replaced, and the result must still hold
    // the value.
    s = s["k"].Text();
    EXPECT_EQ(s.ToString(), "value");
}

TEST(DataTest, PushAppendsAfterTheLargestNumberKey) {
    struct Case {
        std::vector<int64_t> numberKeys;
        int64_t expected;
    };
    // Push uses one more than the largest number key, or 1 when there is none or the largest is
    // below 1. Keys {7, 1} give 8 in either order, while {-3} and {0} give 1. The text key s never
    // counts.
    const Case cases[] = {
        {{}, 1}, {{1, 7}, 8}, {{7, 1}, 8}, {{-3}, 1}, {{0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("expected key " + std::to_string(c.expected));
        Data d;
        d["s"] = 1;
        for (int64_t k : c.numberKeys)
            d[k] = 0;
        d.Push(9);
        const int last = d.GetNum() - 1;
        EXPECT_EQ(d.GetKey(last)->ToNumber(), c.expected);
        EXPECT_EQ(d.GetValue(last)->ToNumber(), 9);
    }
}

TEST(DataTest, PushAfterTheLargestKeyDoesNotOverflow) {
    Data d;
    d[INT64_MAX] = 1;
    // No key follows INT64_MAX, so the push adds nothing and the count stays 1.
    d.Push(2);
    EXPECT_EQ(d.GetNum(), 1);
}

TEST(DataTest, PushOfNilAppendsNothingButMakesATable) {
    Data d(3);
    // Pushing nil still turns the number into a table, but stores no pair.
    d.Push(Data());
    EXPECT_TRUE(d.IsTable());
    EXPECT_EQ(d.GetNum(), 0);

    Data list;
    list.Push(1);
    list.Push(int64_t{2});
    Data inner;
    inner["a"] = 1;
    inner["n"];
    list.Push(inner);
    ASSERT_EQ(list.GetNum(), 3);
    EXPECT_EQ(list[3].GetNum(), 1);  // pushed as a copy: the nil pair is gone
}

TEST(DataTest, InsertRefusesAndCallerKeepsOwnership) {
    Data d;
    d["code"] = 1;
    Data key("code");
    Data value(2);
    // A key already present is refused, leaving the table and the caller's objects untouched.
    EXPECT_FALSE(d.Insert(&key, &value));
    EXPECT_EQ(d.GetNum(), 1);

    Data table;
    table["x"] = 1;
    Data nil;
    // Nil and table keys are refused, as is a nil value.
    EXPECT_FALSE(d.Insert(&nil, &value));
    EXPECT_FALSE(d.Insert(&table, &value));
    Data k2("k");
    EXPECT_FALSE(d.Insert(&k2, &nil));

    Data s("text");
    // Even a refused insert turns the text into an empty table.
    EXPECT_FALSE(s.Insert(&k2, &nil));
    EXPECT_TRUE(s.IsTable());
    EXPECT_EQ(s.GetNum(), 0);

    Data* k = new Data("fresh");
    Data* v = new Data(3);
    // On success the table stores these very pointers, not copies, so they belong to it from then
    // on.
    EXPECT_TRUE(d.Insert(k, v));
    EXPECT_EQ(d.GetKey(1), k);  // the table keeps the caller's objects
    EXPECT_EQ(d.GetValue(1), v);

    d.Insert(7, Data("seven"));
    d.Insert(7, Data("again"));  // refused: the copies are deleted
    EXPECT_EQ(d[7].ToString(), "seven");
}

TEST(DataTest, ClearAndClearTable) {
    Data d;
    d["a"] = 1;
    d.ClearTable();
    EXPECT_TRUE(d.IsTable());
    EXPECT_EQ(d.GetNum(), 0);
    d["a"] = 1;
    d.Clear();
    EXPECT_TRUE(d.IsNil());
    EXPECT_EQ(d.ToNumber(), 0);

    Data n(5);
    n.ClearTable();  // no slot array: unchanged
    EXPECT_EQ(n.ToNumber(), 5);

    Data s("x");
    // Switching to a table drops the text, so ToString then reads empty.
    s.SetType(Talvik::DATA_TABLE);
    EXPECT_TRUE(s.IsTable());
    EXPECT_EQ(s.ToString(), "");
}

TEST(DataTest, ReferencesStayValidWhileTheTableGrows) {
    Data d;
    Data& first = d["first"];
    first = 11;
    Data* firstKey = d.GetKey(0);
    // 5000 number keys make the table grow many times. The reference and key pointer taken earlier
    // must still point at the same objects, so pairs are never moved as storage grows.
    for (int i = 0; i < 5000; ++i)
        d[i] = i;
    EXPECT_EQ(&d["first"], &first);
    EXPECT_EQ(d.GetKey(0), firstKey);
    EXPECT_EQ(first.ToNumber(), 11);
}

TEST(DataTest, PairsKeepInsertionOrderInLargeTables) {
    Data d;
    // Keys go in from 999 down, so pair i holds 999 - i: the order is insertion order, not key
    // order.
    for (int i = 999; i >= 0; --i)
        d[std::to_string(i)] = i;
    ASSERT_EQ(d.GetNum(), 1000);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(d.GetValue(i)->ToNumber(), 999 - i);
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(d.HaveKey(std::to_string(i)));
    }
    EXPECT_FALSE(d.HaveKey(5));
    EXPECT_EQ(d.GetNum(), 1000);
    // Equal keys stay unique across the index's growth.
    for (int i = 0; i < 1000; ++i)
        d[std::to_string(i)] = -i;
    EXPECT_EQ(d.GetNum(), 1000);
}

TEST(DataTest, GetKeyOutsideThePairsIsNull) {
    Data d;
    // Positions out of range, negative ones included, give null rather than failing.
    EXPECT_EQ(d.GetKey(0), nullptr);
    d["a"] = 1;
    EXPECT_EQ(d.GetKey(1), nullptr);
    EXPECT_EQ(d.GetValue(-1), nullptr);
    EXPECT_EQ(Data(3).GetNum(), 0);
}

TEST(DataTest, EntriesArePairsInOrderIncludingNilValues) {
    EXPECT_TRUE(Data().Entries().empty());
    EXPECT_TRUE(Data(3).Entries().empty());
    Data d;
    d.SetType(Talvik::DATA_TABLE);
    EXPECT_TRUE(d.Entries().empty());

    d["a"] = 1;
    d["gone"];  // a nil value is still a pair
    d.Insert(new Data(7), new Data("caller-made"));
    for (int i = 0; i < 40; ++i)
        d.Push(i);
    // Entries lists every pair, nil values too, matching GetKey and GetValue position by position:
    // 1 + 1 + 1 + 40 = 43.
    ASSERT_EQ(d.Entries().size(), 43u);
    for (int i = 0; i < d.GetNum(); ++i) {
        EXPECT_EQ(d.Entries()[i].key, d.GetKey(i));
        EXPECT_EQ(d.Entries()[i].value, d.GetValue(i));
    }
    EXPECT_TRUE(d.Entries()[1].value->IsNil());

    d.ClearTable();
    EXPECT_TRUE(d.Entries().empty());
}

TEST(DataTest, IndexingWithANilOrTableKeyLeavesTheTableUnchanged) {
    Data d;
    d["a"] = 1;
    Data table;
    table["x"] = 1;
    // operator[] ignores nil and table keys, so no pair is added for them.
    d[Data()] = 5;
    d[table] = 6;
    EXPECT_EQ(d.GetNum(), 1);
}

TEST(DataTest, MovesTransferWithoutCopying) {
    Data d;
    d["a"]["b"] = 1;
    Data* inner = &d["a"];
    // The move hands over the same inner objects, so the address of d["a"] is unchanged, and it
    // leaves the source nil.
    Data moved(std::move(d));
    EXPECT_EQ(&moved["a"], inner);
    EXPECT_TRUE(d.IsNil());  // NOLINT: checking the moved-from state
}

TEST(DataTest, DecoderAppendsKeepOrderAndIndex) {
    Data d;
    // Reserve, EmplaceUnchecked and AppendUnchecked add pairs without looking for duplicates;
    // later lookups by text and by number, and Push, must still find them.
    d.Reserve(40);
    for (int i = 0; i < 40; ++i) {
        Data& v = d.EmplaceUnchecked(Data(std::to_string(i)));
        v = i;
    }
    Data* k = new Data(40);
    Data* v = new Data("forty");
    d.AppendUnchecked(k, v);
    ASSERT_EQ(d.GetNum(), 41);
    EXPECT_EQ(d.GetKey(7)->ToString(), "7");
    EXPECT_EQ(d["39"].ToNumber(), 39);
    EXPECT_EQ(d[40].ToString(), "forty");
    EXPECT_EQ(d.GetNum(), 41);
    d.Push(1);
    EXPECT_EQ(d.GetKey(41)->ToNumber(), 41);
}

TEST(DataTest, DecoderAddsANewKeyAndRefusesARepeatedOne) {
    Data d;
    d.SetType(Talvik::DATA_TABLE);
    // AddNewKey returns the new nil value to fill in, or null when the key is already there.
    Data* first = d.AddNewKey(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsNil());
    *first = "one";
    EXPECT_EQ(d.AddNewKey(1), nullptr);
    // The length is passed explicitly; at 29 bytes the key is held apart from the value rather
    // than inline.
    Data* named = d.AddNewKey("a long key past sixteen bytes", 29);
    ASSERT_NE(named, nullptr);
    *named = 2;
    EXPECT_EQ(d.AddNewKey("a long key past sixteen bytes", 29), nullptr);
    EXPECT_EQ(d.AddNewKey(1), nullptr);
    ASSERT_EQ(d.GetNum(), 2);
    EXPECT_EQ(d[1].ToString(), "one");
    EXPECT_EQ(d["a long key past sixteen bytes"].ToNumber(), 2);
}

// A list answers lookups by position; a key that breaks the run 1, 2, 3, ... makes it an
// ordinary table, indexed from then on.
TEST(DataTest, ListLookupsHoldBeforeAndAfterAnotherKeyArrives) {
    Data d;
    // 40 pushes build the run 1 to 40. The check is repeated after a text key, and then the gap
    // key 45, break the run, and the answers must not change.
    for (int i = 1; i <= 40; ++i)
        d.Push(i * 10);
    auto check = [&d](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(d[20].ToNumber(), 200);
        EXPECT_EQ(d[40].ToNumber(), 400);
        EXPECT_FALSE(d.HaveKey(0));
        EXPECT_FALSE(d.HaveKey(-1));
        EXPECT_FALSE(d.HaveKey(41));
        EXPECT_FALSE(d.HaveKey("1"));
    };
    check("a list");
    d["name"] = "x";
    check("with a string key");
    d[45] = 1;
    check("with a gap");
    EXPECT_EQ(d["name"].ToString(), "x");
    // 40 list pairs, plus name and 45.
    EXPECT_EQ(d.GetNum(), 42);
    EXPECT_EQ(d.GetKey(41)->ToNumber(), 45);

    Data reversed;
    // Keys added as 2 then 1 do not form a run from 1, yet both still resolve.
    reversed[2] = "b";
    reversed[1] = "a";
    EXPECT_EQ(reversed[2].ToString(), "b");
    EXPECT_EQ(reversed[1].ToString(), "a");
    EXPECT_EQ(reversed.GetNum(), 2);
}

// Texts up to 16 bytes are held inside the value and longer ones apart: every length
// around that edge, as a value and as a key, through each way a text is made or replaced.
TEST(DataTest, TextsOfEveryLengthAroundTheInlineEdgeKeepTheirBytes) {
    // Lengths 0 to 20 straddle the 16-byte edge. Byte 8 is a 0, so every text of 9 bytes or more
    // carries one.
    for (size_t length = 0; length <= 20; ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>(i == 8 ? '\0' : 'a' + i);  // a 0 byte inside counts too
        SCOPED_TRACE(length);

        Data value(text);
        EXPECT_EQ(value.Text(), text);
        EXPECT_EQ(value.ToNumber(), 0);
        EXPECT_EQ(value.GetNum(), 0);
        Data copy(value);
        Data moved(std::move(copy));
        EXPECT_EQ(moved.ToString(), text);
        EXPECT_TRUE(copy.IsNil());  // NOLINT: checking the moved-from state
        copy = moved;
        EXPECT_EQ(copy.Text(), text);

        // Replaced by its own bytes, whole and less the first.
        Data own(text);
        // Assigning a text its own bytes must take them before the old storage is released.
        own = own.Text();
        EXPECT_EQ(own.Text(), text);
        own = own.Text().substr(length > 0 ? 1 : 0);
        EXPECT_EQ(own.ToString(), text.substr(length > 0 ? 1 : 0));

        // From every other kind, and back to a number.
        Data changed(7);
        changed = text;
        EXPECT_EQ(changed.Text(), text);
        EXPECT_EQ(changed.ToNumber(), 0);
        changed = -5;
        EXPECT_EQ(changed.ToNumber(), -5);
        EXPECT_EQ(changed.Text(), "");
        Data table;
        table["k"] = text;
        table = table["k"].Text();
        EXPECT_EQ(table.Text(), text);
        table.SetType(Talvik::DATA_TABLE);
        table["k"] = text;
        // The source is a value inside the table that the assignment replaces.
        table = table["k"];
        EXPECT_EQ(table.Text(), text);

        // As a key: found again by every key form, never added twice.
        Data keyed;
        keyed[text] = static_cast<int>(length);
        keyed["other"] = 1;
        EXPECT_TRUE(keyed.HaveKey(text));
        EXPECT_TRUE(keyed.HaveKey(std::string_view(text)));
        EXPECT_EQ(keyed[Data(text)].ToNumber(), static_cast<int64_t>(length));
        EXPECT_EQ(keyed.GetNum(), 2);
        EXPECT_EQ(keyed.GetKey(0)->Text(), text);
        EXPECT_FALSE(keyed.HaveKey(text + "x"));
        Data copied(keyed);
        EXPECT_EQ(copied[text].ToNumber(), static_cast<int64_t>(length));
        EXPECT_EQ(copied.GetNum(), 2);
    }
}

// Keys of one length that differ only in their last or first byte, in a table large
// enough to be indexed, stay apart.
TEST(DataTest, KeysDifferingInOneByteStayApartInLargeTables) {
    Data d;
    // The lengths fall on both sides of 8 and 16 bytes.
    for (size_t length : {1, 4, 7, 8, 15, 16, 17, 24, 40}) {
        for (char c = 'a'; c <= 'z'; ++c) {
            std::string head(length, 'k');
            std::string tail(length, 'k');
            head.front() = c;
            tail.back() = c;
            d[head] = static_cast<int>(length);
            d[tail] = static_cast<int>(length);
        }
    }
    // A key of length 1 is its own first and last byte: 26 such keys, not 52.
    EXPECT_EQ(d.GetNum(), 26 + 8 * 52 - 8);
    EXPECT_EQ(d["kkkkkkkkkkkkkkkz"].ToNumber(), 16);
    EXPECT_EQ(d["zkkkkkkkkkkkkkkkk"].ToNumber(), 17);
    // 19 bytes is a length never added, so this key cannot be found.
    EXPECT_FALSE(d.HaveKey("kkkkkkkkkkkkkkkkkkz"));
}

}  // namespace
