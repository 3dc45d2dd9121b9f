// The skill kinds: made by their template's type, set up from the templates, read from an
// element with a level and overrides, stored and read back, shown to the client, cloned,
// levelled, and counted into their hero's attributes.
#include "game/battle/skill.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "battle/skill_fixture.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/battle/add_buff_skill.h"
#include "game/battle/value_skill.h"
#include "support/output_capture.h"

namespace {

using korvath_test::DataText;
using korvath_test::SkillTest;
using Talvik::Data;
using Talvik::SSerialize;

// The skill's row as the skill table stores it.
Data StoredRow(Skill* skill) {
    // Builds the row a save would write: research through FormatAttribute and data through the
    // serialized GetParam, the two texts DBRead parses back. playerid and id are fixed, since
    // neither appears in the shown form.
    Data row;
    row["playerid"] = 42301;
    row["id"] = 1;
    row["tempid"] = skill->tempid;
    row["level"] = skill->level;
    row["exp"] = skill->exp;
    row["rank"] = skill->rank;
    row["researchlevel"] = skill->researchlevel;
    row["research"] = FormatAttribute(skill->research);
    row["data"] = SSerialize::ToString(skill->GetParam());
    return row;
}

// For types 1 to 5 Create picks AttackSkill, HpSkill, AddBuffSkill, plain Skill and HpMaxSkill.
// The data column differs by kind: value and growth for the value kinds, a numbered buff list for
// the buff kind (num written as 0 where the template gave none), and nothing for the plain kind.
// Attack values show under key 21, hit point kinds under 1, and each buff under its attribute
// type, with the type-2 buff under 1.
TEST_F(SkillTest, EachKindIsMadeSetUpStoredReadBackClonedAndLevelled) {
    struct Row {
        int tempid;
        const std::type_info& kind;
        const char* param;     // the "data" column's text
        const char* shown;     // the client form after Init and one research level
        const char* levelled;  // ... and after one LevelUp
    };
    const std::vector<Row> rows = {
        {1, typeid(AttackSkill), R"({["value"]=100,["valueup"]=10})",
         "{tempid=1,level=1,exp=0,rank=1,researchlevel=1,research={3=2},attribute={21=100},"
         "attributeup={21=10}}",
         "{tempid=1,level=2,exp=0,rank=1,researchlevel=1,research={3=2},attribute={21=110},"
         "attributeup={21=10}}"},
        {2, typeid(HpSkill), R"({["value"]=50,["valueup"]=5})",
         "{tempid=2,level=1,exp=0,rank=2,researchlevel=1,research={3=2},attribute={1=50},"
         "attributeup={1=5}}",
         "{tempid=2,level=2,exp=0,rank=2,researchlevel=1,research={3=2},attribute={1=55},"
         "attributeup={1=5}}"},
        {3, typeid(AddBuffSkill),
         R"({[1]={["type"]=1,["bufftime"]=4,["num"]=2,["effect"]=1,["attributetype"]=3,)"
         R"(["value"]=40,["valueup"]=4},[2]={["type"]=2,["bufftime"]=2,["num"]=0,)"
         R"(["effect"]=4,["value"]=30,["valueup"]=3}})",
         "{tempid=3,level=1,exp=0,rank=3,researchlevel=1,research={3=2},attribute={3=40,1=30},"
         "attributeup={3=4,1=3}}",
         "{tempid=3,level=2,exp=0,rank=3,researchlevel=1,research={3=2},attribute={3=44,1=33},"
         "attributeup={3=4,1=3}}"},
        {4, typeid(Skill), "", "{tempid=4,level=1,exp=0,rank=4,researchlevel=1,research={3=2}}",
         "{tempid=4,level=2,exp=0,rank=4,researchlevel=1,research={3=2}}"},
        {5, typeid(HpMaxSkill), R"({["value"]=1000,["valueup"]=100})",
         "{tempid=5,level=1,exp=0,rank=5,researchlevel=1,research={3=2},attribute={1=1000},"
         "attributeup={1=100}}",
         "{tempid=5,level=2,exp=0,rank=5,researchlevel=1,research={3=2},attribute={1=1100},"
         "attributeup={1=100}}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("tempid " + std::to_string(row.tempid));
        korvath_test::OutputCapture output;
        std::unique_ptr<Skill> skill = Skill::Create(row.tempid);
        ASSERT_NE(skill, nullptr);
        // typeid of the dereferenced pointer gives the dynamic class, so this checks what Create
        // chose rather than the Skill base.
        EXPECT_EQ(typeid(*skill), row.kind);
        skill->Init(row.tempid);
        EXPECT_EQ(SSerialize::ToString(skill->GetParam()), row.param);
        // Research is set after Init and before storing, so the round trip must carry it through
        // the research column.
        skill->researchlevel = 1;
        skill->research[emAttribute_attack] = 2;
        EXPECT_EQ(Shown(skill.get()), row.shown);

        // Stored, then read back into a new object of its kind.
        std::unique_ptr<Skill> read = Skill::Create(row.tempid);
        // Reading back needs an object of the same kind first; DBRead then fills it from the row's
        // columns.
        ASSERT_TRUE(read->DBRead(StoredRow(skill.get())));
        EXPECT_EQ(Shown(read.get()), row.shown);
        EXPECT_EQ(SSerialize::ToString(read->GetParam()), row.param);

        std::unique_ptr<Skill> clone = skill->Clone();
        EXPECT_EQ(typeid(*clone), row.kind);
        EXPECT_EQ(Shown(clone.get()), row.shown);

        // One LevelUp adds each valueup once: 100 to 110, 40 to 44 and 30 to 33.
        skill->LevelUp();
        EXPECT_EQ(Shown(skill.get()), row.levelled);
        // The clone's shown form stays at the values before the level-up, so Clone copies the
        // growth state instead of sharing it.
        EXPECT_EQ(Shown(clone.get()), row.shown) << "the clone shares nothing";
        // Nothing is printed even for tempid 4, which has no Skill.xml entry, unlike tempids 9 and
        // 10 in the fault tests.
        EXPECT_EQ(output.ConsoleText(), "");
    }
}

// Buff sides follow the template range whether the skill is set up by Init or read by DBRead.
// Ranges 3 and 2 (tempids 3, 7 and 8) mark the own side, and range 6 (tempid 12) marks the enemy.
TEST_F(SkillTest, TheBuffsHealOrHarmByTheRangeOfTheirSkill) {
    struct Row {
        int tempid;
        bool ownside;
    };
    for (const Row& row : std::vector<Row>{{3, true}, {7, true}, {8, true}, {12, false}}) {
        SCOPED_TRACE("tempid " + std::to_string(row.tempid));
        std::unique_ptr<Skill> made = Skill::Create(row.tempid);
        made->Init(row.tempid);
        std::unique_ptr<Skill> read = Skill::Create(row.tempid);
        ASSERT_TRUE(read->DBRead(StoredRow(made.get())));
        for (Skill* skill : {made.get(), read.get()}) {
            // All four tempids are of the buff kind, so the static_cast holds.
            const auto& buffs = static_cast<AddBuffSkill*>(skill)->buffs;
            ASSERT_FALSE(buffs.empty());
            for (const auto& buff : buffs)
                EXPECT_EQ(buff->ownside, row.ownside);
        }
    }
}

// Element parameters grow once per level above 1, while the template's grow twice. Level 3 with
// Param 100/10 gives 100 + 2 × 10 = 120; without a Param it gives 100 + 2 × 2 × 10 = 140. An
// absent level or level 0 is level 1. A Param giving only value keeps the template's valueup 5, so
// 200 + 5 = 205, and the nested Param is never read. Element buffs replace all template buffs: 10
// + 2 × 1 = 12.
TEST_F(SkillTest, AnElementGrowsItsOwnParametersOnceAndTheTemplatesTwicePerLevel) {
    struct Row {
        const char* xml;
        const char* shown;
    };
    const std::vector<Row> rows = {
        {R"(<Skill tempid="1" level="3"><Param value="100" valueup="10"/></Skill>)",
         "{tempid=1,level=3,exp=0,rank=1,researchlevel=0,attribute={21=120},attributeup={21=10}}"},
        {R"(<Skill tempid="1" level="3"/>)",
         "{tempid=1,level=3,exp=0,rank=1,researchlevel=0,attribute={21=140},attributeup={21=10}}"},
        {R"(<Skill tempid="1"/>)",
         "{tempid=1,level=1,exp=0,rank=1,researchlevel=0,attribute={21=100},attributeup={21=10}}"},
        {R"(<Skill tempid="1" level="0"/>)",
         "{tempid=1,level=1,exp=0,rank=1,researchlevel=0,attribute={21=100},attributeup={21=10}}"},
        // Only the attributes present replace the template's; the first Param found
        // breadth-first is the one read.
        {R"(<Skill tempid="2" level="2" exp="7" rank="4" researchlevel="2">)"
         R"(<A><Param value="1"/></A><Param value="200"/></Skill>)",
         "{tempid=2,level=2,exp=7,rank=4,researchlevel=2,attribute={1=205},attributeup={1=5}}"},
        {R"(<Skill tempid="3" level="3"/>)",
         "{tempid=3,level=3,exp=0,rank=3,researchlevel=0,attribute={3=56,1=42},"
         "attributeup={3=4,1=3}}"},
        {R"(<Skill tempid="3" level="3"><Buff type="1" attributetype="5" value="10" valueup="1"/>)"
         R"(</Skill>)",
         "{tempid=3,level=3,exp=0,rank=3,researchlevel=0,attribute={5=12},attributeup={5=1}}"},
        {R"(<Skill tempid="4" level="3" researchlevel="1"/>)",
         "{tempid=4,level=3,exp=0,rank=4,researchlevel=1}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xml);
        std::unique_ptr<Skill> skill = FromXml(row.xml);
        ASSERT_NE(skill, nullptr);
        EXPECT_EQ(Shown(skill.get()), row.shown);
    }
}

// Of the buff kinds, only those with use type 3 count here. Tempid 3 (range 3) adds 40 to attack
// and tempid 11 (range 1) adds 7, while 7 (use type 2) and 8 (range 2, use type 1) add nothing.
// The hit point maximum adds its value: 1000 + research 5 = 1005. Attack and hit point values
// never count.
TEST_F(SkillTest, OnlyHitPointMaximaAndPassiveOwnSideBuffsAddToAttributesOutsideBattle) {
    struct Row {
        int tempid;
        int attribute;
        int64_t total;
    };
    // Every skill carries research hp=5,attack=2 on top of its kind.
    const std::vector<Row> rows = {
        {1, emAttribute_attack, 2},   {1, emAttribute_strength, 0},  // the value is no attribute
        {2, emAttribute_hp, 5},       {4, emAttribute_hp, 5},       {5, emAttribute_hp, 1005},
        {5, emAttribute_hp_ratio, 0}, {5, emAttribute_attack, 2},   {3, emAttribute_attack, 42},
        {3, emAttribute_hp, 5},                                    // hit point buffs never count
        {3, emAttribute_defend, 0},   {7, emAttribute_attack, 2},  // used in turns only
        {8, emAttribute_attack, 2},                                // range 2
        {11, emAttribute_defend, 7},                               // range 1, both
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("tempid " + std::to_string(row.tempid) + " attribute " +
                     std::to_string(row.attribute));
        std::unique_ptr<Skill> skill = Skill::Create(row.tempid);
        skill->Init(row.tempid);
        // Assigning the map replaces all research Init left, so each row starts from hp 5 and
        // attack 2 only.
        skill->research = {{emAttribute_hp, 5}, {emAttribute_attack, 2}};
        EXPECT_EQ(skill->GetAttribute(row.attribute), row.total);
        // The battle's own total takes the research alone.
        EXPECT_EQ(skill->GetResearch(row.attribute), row.attribute == emAttribute_hp       ? 5
                                                     : row.attribute == emAttribute_attack ? 2
                                                                                           : 0);
    }
}

// Range and use type follow the reload at once, while rank keeps the 3 copied at Init although the
// new row says 1.
TEST_F(SkillTest, TheKindTargetsAndTimingAreTheTemplatesAsLoadedNow) {
    std::unique_ptr<Skill> skill = Skill::Create(3);
    skill->Init(3);
    EXPECT_EQ(skill->GetType(), 3);
    EXPECT_EQ(skill->GetRange(), 3);
    EXPECT_EQ(skill->GetUseType(), 3);
    LoadTemplates(
        "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
        "3\tc\t1\t3\t2\t1\t0\t\n");
    EXPECT_EQ(skill->GetRange(), 2);
    EXPECT_EQ(skill->GetUseType(), 1);
    EXPECT_EQ(skill->rank, 3) << "read when the skill was set up";
}

// Tempid 6 has a row but type 6, outside the five kinds; 99 has no row.
TEST_F(SkillTest, NoClassIsMadeForATypeOutsideOneToFiveOrAMissingTemplate) {
    EXPECT_EQ(Skill::Create(6), nullptr);
    EXPECT_EQ(Skill::Create(99), nullptr);
}

// Clone copies each buff into a new object. Levelling the clone, changing its research or changing
// a buff's count therefore leaves the original's shown form and counts as they were.
TEST_F(SkillTest, ACloneOfABuffSkillSharesNoBuff) {
    std::unique_ptr<Skill> skill = FromXml(R"(<Skill tempid="3" level="2" researchlevel="1"/>)");
    skill->research[emAttribute_hp] = 9;
    const std::string before = Shown(skill.get());
    std::unique_ptr<Skill> clone = skill->Clone();
    auto* buffs = static_cast<AddBuffSkill*>(clone.get());
    ASSERT_EQ(buffs->buffs.size(), 2u);
    EXPECT_NE(buffs->buffs[0].get(), static_cast<AddBuffSkill*>(skill.get())->buffs[0].get());
    clone->LevelUp();
    clone->research[emAttribute_hp] = 1;
    // This sets count on the clone's second buff only; the original's buff stays at 0.
    buffs->buffs[1]->count = 3;
    EXPECT_EQ(Shown(skill.get()), before);
    EXPECT_EQ(static_cast<AddBuffSkill*>(skill.get())->buffs[1]->count, 0);
}

}  // namespace
