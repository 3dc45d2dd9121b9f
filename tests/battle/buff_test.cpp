// Buffs: the kinds the factory makes, the turn count, the attribute lookup, renewal by a
// buff of the same kind, growth, and the XML and Data forms.
#include "game/battle/buff.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "support/data_text.h"

namespace {

using Talvik::Data;
using Talvik::SSerialize;

// The buff of the "Buff" element's text, read through the factory as a skill reads it.
std::unique_ptr<Buff> FromXml(const char* text) {
    // A parse failure or a refused type is recorded as a test failure, not an abort. Null is
    // returned when the factory makes nothing, so callers must expect it.
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(text), tinyxml2::XML_SUCCESS) << text;
    tinyxml2::XMLElement* e = doc.FirstChildElement();
    // The buff's kind comes from the element's type attribute. ReadXml then fills the fields, type
    // among them.
    std::unique_ptr<Buff> buff = Buff::Create(e->IntAttribute("type"));
    EXPECT_NE(buff, nullptr) << text;
    if (buff != nullptr)
        buff->ReadXml(e);
    return buff;
}

// The buff's Data form, as a test reads it.
std::string Text(Buff* buff) {
    return korvath_test::DataText(buff->ToData());
}

// Only types 1, 2 and 3 are made. 1 is an attribute buff, 2 a hit-point buff, and 3 a plain Buff
// that is neither. Every made buff starts zeroed with ownside true.
TEST(BuffTest, TheFactoryMakesTheThreeKindsAndNothingElse) {
    struct Row {
        int type;
        bool made;
        bool attribute;
        bool hp;
    };
    const std::vector<Row> rows = {{1, true, true, false},   {2, true, false, true},
                                   {3, true, false, false},  {0, false, false, false},
                                   {4, false, false, false}, {-1, false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("type " + std::to_string(row.type));
        std::unique_ptr<Buff> buff = Buff::Create(row.type);
        ASSERT_EQ(buff != nullptr, row.made);
        if (buff == nullptr)
            continue;
        EXPECT_EQ(dynamic_cast<Attribute_Buff*>(buff.get()) != nullptr, row.attribute);
        EXPECT_EQ(dynamic_cast<Hp_Buff*>(buff.get()) != nullptr, row.hp);
        // Only constructed: the caller reads the fields, the type among them.
        EXPECT_EQ(buff->type, 0);
        EXPECT_EQ(buff->bufftime, 0);
        EXPECT_EQ(buff->num, 0);
        EXPECT_EQ(buff->effect, 0);
        EXPECT_EQ(buff->count, 0);
        EXPECT_TRUE(buff->ownside);
    }
}

// Only bufftime 4 counts ticks, and Tick turns true once count passes num. With num 2 it gives
// false, false, then true at count 3. With num 0 it is true on the first tick. Every other
// bufftime leaves count at 0 and never expires.
TEST(BuffTest, OnlyABuffOfTurnEndsExpiresByTicks) {
    struct Row {
        int bufftime;
        int num;
        std::vector<bool> ticks;
        int count;
    };
    const std::vector<Row> rows = {
        {4, 2, {false, false, true}, 3},  {4, 0, {true}, 1},
        {1, 0, {false, false, false}, 0}, {2, 0, {false, false, false}, 0},
        {3, 0, {false, false, false}, 0}, {5, 0, {false, false}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("bufftime " + std::to_string(row.bufftime) + " num " +
                     std::to_string(row.num));
        Buff buff;
        buff.bufftime = row.bufftime;
        buff.num = row.num;
        for (size_t i = 0; i < row.ticks.size(); ++i)
            EXPECT_EQ(buff.Tick(), row.ticks[i]) << "tick " << i + 1;
        EXPECT_EQ(buff.count, row.count);
    }
}

// count stops at INT_MAX rather than wrapping. With num also INT_MAX, count never passes num, so
// neither tick expires the buff.
TEST(BuffTest, TheCountStopsAtTheTopOfItsRange) {
    Buff buff;
    buff.bufftime = 4;
    buff.num = INT_MAX;
    buff.count = INT_MAX - 1;
    EXPECT_FALSE(buff.Tick());
    EXPECT_FALSE(buff.Tick());
    EXPECT_EQ(buff.count, INT_MAX);
}

TEST(BuffTest, AnAttributeBuffGivesItsValueForItsOwnAttributeOnly) {
    Attribute_Buff flat;
    flat.attributetype = 3;
    flat.value = 50;
    Attribute_Buff ratio;
    ratio.attributetype = 4;
    ratio.value = 1000;
    // Every attribute from 0 to 23 is asked. Each buff answers only for its own attributetype and
    // gives 0 for all the others.
    for (int a = 0; a <= 23; ++a) {
        SCOPED_TRACE("attribute " + std::to_string(a));
        EXPECT_EQ(flat.GetValue(a), a == 3 ? 50 : 0);
        EXPECT_EQ(ratio.GetValue(a), a == 4 ? 1000 : 0);
    }
}

// IsSame must hold in both directions. Attribute buffs need the same attributetype, and hit-point
// buffs match whatever their side. Merge keeps the held buff's bufftime, num, effect, valueup and
// ownside, and takes only the larger value. Two stuns leave the held one unchanged.
TEST(BuffTest, ABuffOfTheSameKindRenewsAndTheLargerValueStays) {
    struct Row {
        const char* name;
        const char* held;
        const char* arriving;
        bool same;
        const char* after;  // the held buff after the merge, when the two are the same
    };
    const std::vector<Row> rows = {
        {"smaller arrives",
         R"(<Buff type="1" bufftime="4" num="2" effect="1" attributetype="3" value="500" valueup="5"/>)",
         R"(<Buff type="1" bufftime="1" effect="9" attributetype="3" value="300" valueup="9"/>)",
         true, "{type=1,bufftime=4,num=2,effect=1,attributetype=3,value=500,valueup=5}"},
        {"larger arrives",
         R"(<Buff type="1" bufftime="4" num="2" effect="1" attributetype="3" value="500" valueup="5"/>)",
         R"(<Buff type="1" bufftime="1" effect="9" attributetype="3" value="700" valueup="9"/>)",
         true, "{type=1,bufftime=4,num=2,effect=1,attributetype=3,value=700,valueup=5}"},
        {"another attribute", R"(<Buff type="1" attributetype="3" value="500"/>)",
         R"(<Buff type="1" attributetype="4" value="700"/>)", false, nullptr},
        {"attribute and hit points", R"(<Buff type="1" attributetype="1" value="500"/>)",
         R"(<Buff type="2" value="700"/>)", false, nullptr},
        {"hit points of either side",
         R"(<Buff type="2" bufftime="2" effect="4" value="150" valueup="15"/>)",
         R"(<Buff type="2" bufftime="4" num="2" effect="5" value="200" valueup="1"/>)", true,
         "{type=2,bufftime=2,num=0,effect=4,value=200,valueup=15}"},
        {"two stuns", R"(<Buff type="3" bufftime="4" num="1" effect="3"/>)",
         R"(<Buff type="3" bufftime="4" num="5" effect="7"/>)", true,
         "{type=3,bufftime=4,num=1,effect=3}"},
        {"stun and hit points", R"(<Buff type="3" bufftime="4" effect="3"/>)",
         R"(<Buff type="2" value="5"/>)", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Buff> held = FromXml(row.held);
        std::unique_ptr<Buff> arriving = FromXml(row.arriving);
        // The arriving buff is marked as the other side's, which shows that side does not stop a
        // match and that Merge keeps the held flag.
        arriving->ownside = false;
        EXPECT_EQ(held->IsSame(arriving.get()), row.same);
        EXPECT_EQ(arriving->IsSame(held.get()), row.same);
        if (!row.same)
            continue;
        held->Merge(arriving.get());
        EXPECT_EQ(Text(held.get()), row.after);
        EXPECT_TRUE(held->ownside);
    }
}

// Each LevelUp adds valueup to value, and the sum is held to the int64 range. 1500 plus 2*100
// gives 1700, and 150 minus 3*15 gives 105. A stun has no value and stays as it was. 9e18 plus
// 2e17 stops at INT64_MAX, and -9e18 minus 9e17 stops at INT64_MIN.
TEST(BuffTest, EachSkillLevelAddsTheGrowthToTheValueUpToItsRange) {
    struct Row {
        const char* name;
        const char* xml;
        int levels;
        const char* after;
    };
    const std::vector<Row> rows = {
        {"attribute", R"(<Buff type="1" attributetype="4" value="1500" valueup="100"/>)", 2,
         "{type=1,bufftime=0,num=0,effect=0,attributetype=4,value=1700,valueup=100}"},
        {"hit points", R"(<Buff type="2" value="150" valueup="-15"/>)", 3,
         "{type=2,bufftime=0,num=0,effect=0,value=105,valueup=-15}"},
        {"stun", R"(<Buff type="3" bufftime="4" num="1"/>)", 2,
         "{type=3,bufftime=4,num=1,effect=0}"},
        {"growth past the top",
         R"(<Buff type="2" value="9000000000000000000" valueup="200000000000000000"/>)", 3,
         "{type=2,bufftime=0,num=0,effect=0,value=9223372036854775807,"
         "valueup=200000000000000000}"},
        {"growth past the bottom",
         R"(<Buff type="1" attributetype="1" value="-9000000000000000000" valueup="-900000000000000000"/>)",
         1,
         "{type=1,bufftime=0,num=0,effect=0,attributetype=1,value=-9223372036854775808,"
         "valueup=-900000000000000000}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Buff> buff = FromXml(row.xml);
        for (int i = 0; i < row.levels; ++i)
            buff->LevelUp();
        EXPECT_EQ(Text(buff.get()), row.after);
    }
}

// ReadXml leaves a field alone when its attribute is absent. A buff that already had num 6 keeps
// it, while a fresh buff keeps its constructed 0.
TEST(BuffTest, AnElementWithoutNumKeepsTheNumItHad) {
    std::unique_ptr<Buff> buff = Buff::Create(3);
    buff->num = 6;
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<Buff type="3" bufftime="4" effect="3"/>)"), tinyxml2::XML_SUCCESS);
    buff->ReadXml(doc.FirstChildElement());
    EXPECT_EQ(Text(buff.get()), "{type=3,bufftime=4,num=6,effect=3}");
    EXPECT_EQ(Text(FromXml(R"(<Buff type="3" bufftime="4" effect="3"/>)").get()),
              "{type=3,bufftime=4,num=0,effect=3}");
}

// Each kind goes through the serialized string and back. Its fields and dynamic type return
// unchanged, but count is not stored, so it returns as 0 and ownside returns as true.
TEST(BuffTest, TheDataFormReadsBackAsTheSameBuffWithAFreshCountAndFlag) {
    const std::vector<const char*> rows = {
        R"(<Buff type="1" bufftime="4" num="2" effect="2" attributetype="18" value="1000" valueup="50"/>)",
        R"(<Buff type="2" bufftime="4" num="2" effect="5" value="-120" valueup="12"/>)",
        R"(<Buff type="3" bufftime="4" num="0" effect="3"/>)",
    };
    for (const char* xml : rows) {
        SCOPED_TRACE(xml);
        std::unique_ptr<Buff> buff = FromXml(xml);
        buff->count = 2;
        buff->ownside = false;
        // The form a skill's "data" column stores.
        const std::string stored = SSerialize::ToString(buff->ToData());
        Data read;
        ASSERT_TRUE(SSerialize::FromString(read, stored.c_str()));
        std::unique_ptr<Buff> back = Buff::Create(buff->type);
        back->ReadData(read);
        EXPECT_EQ(Text(back.get()), Text(buff.get()));
        EXPECT_EQ(typeid(*back), typeid(*buff));
        EXPECT_EQ(back->count, 0);
        EXPECT_TRUE(back->ownside);
    }
}

// Each 64-bit number is held to the int range. 2^40 becomes INT_MAX and -2^40 becomes INT_MIN.
// 2^32+3 becomes INT_MAX rather than its low bits, 3. The string "7" reads as 0, and an absent
// value or valueup stays 0.
TEST(BuffTest, AStoredNumberBeyondAnIntHoldsAtItsEnd) {
    Data d;
    d["type"] = 1;
    d["bufftime"] = int64_t{1} << 40;
    d["num"] = -(int64_t{1} << 40);
    d["effect"] = "7";                            // not a number
    d["attributetype"] = (int64_t{1} << 32) + 3;  // its low bits would name attack
    std::unique_ptr<Buff> buff = Buff::Create(1);
    buff->ReadData(d);
    EXPECT_EQ(Text(buff.get()),
              "{type=1,bufftime=2147483647,num=-2147483648,effect=0,attributetype=2147483647,"
              "value=0,valueup=0}");
}

// Clone keeps the dynamic type, count and ownside. Levelling up and ticking the clone leave the
// original's value of 1500 and count of 1 untouched.
TEST(BuffTest, ACloneSharesNothingAndKeepsCountAndFlag) {
    std::unique_ptr<Buff> buff = FromXml(
        R"(<Buff type="1" bufftime="4" num="2" effect="1" attributetype="4" value="1500" valueup="100"/>)");
    buff->count = 1;
    buff->ownside = false;
    std::unique_ptr<Buff> clone = buff->Clone();
    EXPECT_EQ(typeid(*clone), typeid(Attribute_Buff));
    EXPECT_EQ(Text(clone.get()), Text(buff.get()));
    EXPECT_EQ(clone->count, 1);
    EXPECT_FALSE(clone->ownside);
    clone->LevelUp();
    clone->Tick();
    EXPECT_EQ(static_cast<Attribute_Buff*>(buff.get())->value, 1500);
    EXPECT_EQ(buff->count, 1);
}

}  // namespace
