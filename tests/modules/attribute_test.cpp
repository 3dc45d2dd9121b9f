/*
 * Tests the attribute helpers: the ratio partner of each flat attribute, the parsing and
 * formatting of comma-separated name=value text, a format-then-parse round trip, and reading
 * attributes off an XML element. Across these cases a ratio is held as an integer scaled by 10000,
 * so 0.05 is 500 and 0.25 is 2500, while a flat value is held as a truncated integer. Each case
 * table pairs an input with the exact map or text expected, so a change to any scale, order or
 * rounding rule shows up as a mismatch.
 */
#include "game/modules/attribute.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/loaders/xml.h"

namespace {

using Talvik::Xml;

// Flat ids 1, 3, 5, 19 and 21 map to the id one above. Ratio ids themselves (2, 22) and ids
// outside the range (0, 23, -1) all give 0.
TEST(AttributeTest, RatioOfEachFlatAttribute) {
    struct Case {
        int id;
        int ratio;
    } cases[] = {{1, 2}, {3, 4},  {5, 6}, {19, 20}, {21, 22},
                 {2, 0}, {22, 0}, {0, 0}, {23, 0},  {-1, 0}};
    // Streaming c.id names the failing id, because one EXPECT covers the whole table.
    for (const Case& c : cases)
        EXPECT_EQ(GetRatioAttribute(static_cast<emAttribute>(c.id)), c.ratio) << c.id;
}

TEST(AttributeTest, ParseReadsTheTextForm) {
    // Every parse starts from {hp: 7, strength: 9}, which shows what a text leaves alone.
    const AttributeMap start = {{emAttribute_hp, 7}, {emAttribute_strength, 9}};
    // Each case gives the text, the expected return value and the whole map after parsing into a
    // copy of start. For example, hp_ratio=0.05 times 10000 gives 500, and hp=100 overwrites the
    // starting 7 while strength 9 stays. An empty text succeeds and changes nothing.
    struct Case {
        const char* text;
        bool ok;
        AttributeMap result;
    } cases[] = {
        {"", true, start},
        {"attack=120,hp_ratio=0.05",
         true,
         {{emAttribute_hp, 7},
          {emAttribute_hp_ratio, 500},
          {emAttribute_attack, 120},
          {emAttribute_strength, 9}}},
        {" attack = 120 ,\r\n\thp_ratio=0.05 ",
         true,
         {{emAttribute_hp, 7},
          {emAttribute_hp_ratio, 500},
          {emAttribute_attack, 120},
          {emAttribute_strength, 9}}},
        {"hp=100", true, {{emAttribute_hp, 100}, {emAttribute_strength, 9}}},
        // Truncated toward zero, as the products fall just below the integer.
        {"hp=12.9,hp_ratio=0.0029,attack_ratio=0.57,defend=-3.7,miss_ratio=-0.5",
         true,
         {{emAttribute_hp, 12},
          {emAttribute_hp_ratio, 28},
          {emAttribute_attack_ratio, 5699},
          {emAttribute_defend, -3},
          {emAttribute_miss_ratio, -5000},
          {emAttribute_strength, 9}}},
        {"brokenshield=1,brokenshield_ratio=1,strength_ratio=0.25,hit=2,crit_ratio=0.1",
         true,
         {{emAttribute_hp, 7},
          {emAttribute_crit_ratio, 1000},
          {emAttribute_hit, 2},
          {emAttribute_brokenshield, 1},
          {emAttribute_brokenshield_ratio, 10000},
          {emAttribute_strength, 9},
          {emAttribute_strength_ratio, 2500}}},
        // Names are taken in byte order: "attack" comes before the unknown "defense" and
        // is written; "hp" comes after it and is not.
        {"hp=100,defense=3,attack=5",
         false,
         {{emAttribute_hp, 7}, {emAttribute_attack, 5}, {emAttribute_strength, 9}}},
        // Text that does not split into pairs changes nothing.
        {"attack=5,hp", false, start},
        {"attack=5,=3", false, start},
        {"attack=", false, start},
        // A value no 64-bit integer holds stops the parse like an unknown name.
        {"attack=5,hp=1e300",
         false,
         {{emAttribute_hp, 7}, {emAttribute_attack, 5}, {emAttribute_strength, 9}}},
        {"hp_ratio=1e16", false, start},
    };
    for (const Case& c : cases) {
        // The map is copied fresh from start for each case, so a partial write by one case cannot
        // leak into the next.
        AttributeMap out = start;
        // A false return does not undo earlier writes: in the unknown-name and huge-value cases,
        // attack=5 is already in the map when the parse stops.
        EXPECT_EQ(ParseAttribute(out, c.text), c.ok) << c.text;
        EXPECT_EQ(out, c.result) << c.text;
    }
}

// A ratio is divided by 10000, so 500 prints as 0.05 and 1 as 0.0001. A flat value prints with six
// significant digits, so 1234567 becomes 1.23457e+06. A zero is still written, and id 23, which
// has no name, is dropped.
TEST(AttributeTest, FormatWritesTheTextForm) {
    struct Case {
        AttributeMap attributes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{{emAttribute_hp, 100}, {emAttribute_hp_ratio, 500}}, "hp=100,hp_ratio=0.05"},
        {{{emAttribute_strength_ratio, -2500}, {emAttribute_attack, 120}, {emAttribute_miss, 0}},
         "attack=120,miss=0,strength_ratio=-0.25"},
        {{{emAttribute_hp, 1234567}}, "hp=1.23457e+06"},
        {{{emAttribute_crit_ratio, 1}}, "crit_ratio=0.0001"},
        {{{static_cast<emAttribute>(23), 5}, {emAttribute_hit, 1}}, "hit=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatAttribute(c.attributes), c.text) << c.text;
}

TEST(AttributeTest, FormattedTextReadsBack) {
    // The flat hp is formatted as 1.23457e+06 and parses back as 1234570. The ratio 1500 goes
    // through 0.15 and returns exactly.
    AttributeMap out;
    ASSERT_TRUE(ParseAttribute(
        out, FormatAttribute({{emAttribute_hp, 1234567}, {emAttribute_defend_ratio, 1500}})));
    // Six significant digits: a large flat value comes back rounded.
    EXPECT_EQ(out, (AttributeMap{{emAttribute_hp, 1234570}, {emAttribute_defend_ratio, 1500}}));
}

// Only known attribute names on the element are read, so 'other' is ignored, and the element's own
// name (Attribute or Attributeup) makes no difference. 12.9 truncates to 12, -2.9 to -2, and
// 9007199254740992, which is 2 to the 53rd, is kept exactly.
TEST(AttributeTest, ReadTakesTheAttributesOfAnElement) {
    struct Case {
        const char* element;
        AttributeMap result;
    } cases[] = {
        {"<Attribute/>", {}},
        {"<Attribute hp='100' hp_ratio='0.05' attack='12.9' other='4'/>",
         {{emAttribute_hp, 100}, {emAttribute_hp_ratio, 500}, {emAttribute_attack, 12}}},
        {"<Attributeup attack_ratio='0.57' strength='-2.9' brokenshield='9007199254740992'/>",
         {{emAttribute_attack_ratio, 5699},
          {emAttribute_brokenshield, int64_t{9007199254740992}},
          {emAttribute_strength, -2}}},
        // Present but unreadable or out of range: stored as 0.
        {"<Attribute crit='x' crit_ratio='1e300'/>",
         {{emAttribute_crit, 0}, {emAttribute_crit_ratio, 0}}},
    };
    for (const Case& c : cases) {
        Xml xml;
        // Asserting on the load makes a malformed literal fail the case, instead of letting it be
        // compared as if it were an empty element.
        ASSERT_TRUE(xml.LoadFileByString(c.element)) << c.element;
        EXPECT_EQ(ReadAttribute(xml.GetRoot()), c.result) << c.element;
    }
    // A null element yields an empty map rather than failing.
    EXPECT_TRUE(ReadAttribute(nullptr).empty());
}

}  // namespace
