// Skills made from templates or rows that are not whole: a missing Skill.xml entry, a buff
// of a kind no class knows, a template removed by a reload, a stored text that does not
// read back, values that would leave their range, and a level past the highest. None of
// them asserts.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/skill_fixture.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/battle/add_buff_skill.h"
#include "game/battle/skill.h"
#include "game/battle/value_skill.h"
#include "support/output_capture.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::SkillTest;
using Lines = std::vector<std::string>;
using Talvik::Data;

// A stored row of the template with the two texts.
Data StoredRow(int tempid, const char* research, const char* data) {
    // The fixed level 2, exp 3 and rank 1 come back unchanged in the shown form of every
    // stored-text case that reads, so only tempid and the two texts need to vary between cases; id
    // 4 never appears in a shown form.
    Data row;
    row["id"] = 4;
    row["tempid"] = tempid;
    row["level"] = 2;
    row["exp"] = 3;
    row["rank"] = 1;
    row["researchlevel"] = 0;
    row["research"] = research;
    row["data"] = data;
    return row;
}

// Templates 9 and 10 have Skill_E rows but no Skill.xml entry. The attack kind still shows its
// attribute and growth maps, each holding 0 under key 21, while the buff kind shows no map at all,
// having no buff to list. A level given by the element (3 or 2) survives the missing entry.
TEST_F(SkillTest, ATemplateWithoutItsXmlEntryHasNoParametersAndSaysSo) {
    struct Row {
        const char* name;
        const char* xml;  // null: Init of tempid
        int tempid;
        const char* shown;
    };
    const std::vector<Row> rows = {
        {"new attack", nullptr, 9,
         "{tempid=9,level=1,exp=0,rank=1,researchlevel=0,attribute={21=0},attributeup={21=0}}"},
        {"new buff skill", nullptr, 10, "{tempid=10,level=1,exp=0,rank=1,researchlevel=0}"},
        {"computer hero's attack", R"(<Skill tempid="9" level="3"/>)", 9,
         "{tempid=9,level=3,exp=0,rank=1,researchlevel=0,attribute={21=0},attributeup={21=0}}"},
        {"computer hero's buff skill", R"(<Skill tempid="10" level="2"/>)", 10,
         "{tempid=10,level=2,exp=0,rank=1,researchlevel=0}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh capture for each row, so the single expected line belongs to that row alone.
        OutputCapture output;
        std::unique_ptr<Skill> skill;
        // Both routes expect the same Skill::Init line, so reading an element goes through the
        // template set-up before the element's own attributes apply.
        if (row.xml != nullptr) {
            skill = FromXml(row.xml);
        } else {
            skill = Skill::Create(row.tempid);
            skill->Init(row.tempid);
        }
        ASSERT_NE(skill, nullptr);
        EXPECT_EQ(Shown(skill.get()), row.shown);
        // Exactly one line, naming the tempid that had no entry; a second line or none fails the
        // row.
        EXPECT_EQ(output.ConsoleLines(),
                  Lines{"Skill::Init 未在Skill.xml找到此技能," + std::to_string(row.tempid)});
    }
}

// Each route drops only the unknown buff and keeps its neighbours. From template 11 the type-1
// buff on attribute 5 stays (value 7, growth 1). The element for tempid 3 replaces the template's
// two buffs with its own, so only the type-2 buff with value 6 remains under key 1, with growth 0
// since it gives none. The stored list keeps its second buff, value 8. A list element that is the
// number 5 is reported as type 0 and leaves no buff.
TEST_F(SkillTest, ABuffOfAKindNoClassKnowsIsLeftOutAndSaysSo) {
    struct Row {
        const char* name;
        int tempid;
        const char* xml;   // read from this element; null: Init of tempid
        const char* data;  // or read from this stored text
        const char* shown;
        const char* line;
    };
    const std::vector<Row> rows = {
        {"template", 11, nullptr, nullptr,
         "{tempid=11,level=1,exp=0,rank=1,researchlevel=0,attribute={5=7},attributeup={5=1}}",
         "AddBuffSkill::Init 未知的Buff类型,type=9,tempid=11"},
        {"computer hero's element", 3,
         R"(<Skill tempid="3"><Buff type="0" value="5"/><Buff type="2" value="6"/></Skill>)",
         nullptr,
         "{tempid=3,level=1,exp=0,rank=3,researchlevel=0,attribute={1=6},attributeup={1=0}}",
         "AddBuffSkill::ReadXml 未知的Buff类型,type=0,tempid=3"},
        {"stored buff", 3, nullptr,
         R"({[1]={["type"]=7,["value"]=1},[2]={["type"]=1,["attributetype"]=5,["value"]=8}})",
         "{tempid=3,level=2,exp=3,rank=1,researchlevel=0,attribute={5=8},attributeup={5=0}}",
         "AddBuffSkill::DBRead 未知的Buff类型,type=7,tempid=3"},
        {"stored buff that is no table", 3, nullptr, "{[1]=5}",
         "{tempid=3,level=2,exp=3,rank=1,researchlevel=0}",
         "AddBuffSkill::DBRead 未知的Buff类型,type=0,tempid=3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutputCapture output;
        std::unique_ptr<Skill> skill;
        if (row.xml != nullptr) {
            skill = FromXml(row.xml);
        } else {
            skill = Skill::Create(row.tempid);
            if (row.data != nullptr) {
                // DBRead still returns true: an unknown buff kind is printed and skipped rather
                // than failing the read.
                EXPECT_TRUE(skill->DBRead(StoredRow(row.tempid, "", row.data)));
            } else {
                skill->Init(row.tempid);
            }
        }
        ASSERT_NE(skill, nullptr);
        EXPECT_EQ(Shown(skill.get()), row.shown);
        // The line names the method that met the buff (Init, ReadXml or DBRead) and the type as it
        // was read.
        EXPECT_EQ(output.ConsoleLines(), Lines{row.line});
    }
}

// Once the reload drops tempid 3, kind, range and use type are looked up again on each call and
// come back 0, while the buffs built from the old template stay on the object.
TEST_F(SkillTest, ATemplateRemovedByAReloadLeavesTheSkillWithoutKindTargetsOrTiming) {
    std::unique_ptr<Skill> skill = Skill::Create(3);
    skill->Init(3);
    skill->research[emAttribute_attack] = 2;
    // 42 is the attack buff's value 40, counted because the skill is passive and own-side, plus
    // research 2.
    ASSERT_EQ(skill->GetAttribute(emAttribute_attack), 42);
    // The new table holds only tempid 1, so tempid 3 has no row from here on.
    LoadTemplates(
        "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
        "1\ta\t1\t1\t5\t2\t1\t\n");
    EXPECT_EQ(skill->GetType(), 0);
    EXPECT_EQ(skill->GetRange(), 0);
    EXPECT_EQ(skill->GetUseType(), 0);
    // No longer a passive skill of its own side: its buffs no longer count.
    EXPECT_EQ(skill->GetAttribute(emAttribute_attack), 2);
    // The reload rebuilds no skill object: both buffs read at Init are still held.
    EXPECT_EQ(static_cast<AddBuffSkill*>(skill.get())->buffs.size(), 2u);
    // Create needs the template row to pick a class, so with the row gone it returns null.
    EXPECT_EQ(Skill::Create(3), nullptr);

    // A skill set up while its row is missing keeps its rank and says so.
    OutputCapture output;
    // Made directly because Create would give null; Init then runs against a table without row 3.
    std::unique_ptr<Skill> attack = std::make_unique<AttackSkill>();
    attack->Init(3);
    EXPECT_EQ(attack->rank, 1);
    // This is the line for a missing template row, a different text from the missing Skill.xml
    // line in the first test.
    EXPECT_EQ(output.ConsoleLines(), (Lines{"Skill::Init 未在技能模板找到此技能,3"}));
}

// Each bad text makes DBRead return false with one line naming the column, research or data. A
// research that names an attribute it does not know, has no number after '=', or has no '=' at all
// fails. Data that is cut short, is not a table, holds a string where a number goes, or cuts a
// buff list fails. The first row pairs bad research with good data, and only research is named.
TEST_F(SkillTest, AStoredTextThatDoesNotReadBackFailsTheReadAndNamesItsColumn) {
    struct Row {
        const char* name;
        int tempid;
        const char* research;
        const char* data;
        bool read;
        const char* line;  // null: nothing printed
    };
    const std::vector<Row> rows = {
        {"research without a number", 1, "attack=", R"({["value"]=1})", false,
         "Skill::DBRead research错误"},
        {"research naming no attribute", 3, "defense=3", "", false, "Skill::DBRead research错误"},
        {"research of the plain kind", 4, "hp", "", false, "Skill::DBRead research错误"},
        {"cut data", 1, "", R"({["value"]=)", false, "Skill::DBRead data错误"},
        {"data that is no table", 2, "", "5", false, "Skill::DBRead data错误"},
        {"a value that is no number", 5, "", R"({["value"]="100"})", false,
         "Skill::DBRead data错误"},
        {"cut buff list", 3, "", "{[1]={", false, "Skill::DBRead data错误"},
        {"empty data", 1, "hp=2", "", true, nullptr},
        {"only a growth", 2, "", R"({["valueup"]=3})", true, nullptr},
        {"the plain kind reads no data", 4, "", "{", true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutputCapture output;
        std::unique_ptr<Skill> skill = Skill::Create(row.tempid);
        ASSERT_NE(skill, nullptr);
        // Empty data reads, a table with only valueup reads, and tempid 4, the plain kind, ignores
        // even the broken text '{'.
        EXPECT_EQ(skill->DBRead(StoredRow(row.tempid, row.research, row.data)), row.read);
        EXPECT_EQ(output.ConsoleLines(), row.line != nullptr ? Lines{row.line} : Lines{});
    }
    std::unique_ptr<Skill> growth = Skill::Create(2);
    // With only valueup stored, value is filled with 0, and GetParam writes value before valueup.
    ASSERT_TRUE(growth->DBRead(StoredRow(2, "", R"({["valueup"]=3})")));
    EXPECT_EQ(Talvik::SSerialize::ToString(growth->GetParam()), R"({["value"]=0,["valueup"]=3})");
}

// Stored numbers arrive as 64 bits and are held at the int ends rather than cut: -2^40 becomes
// INT_MIN, and a rank given as the text '3' reads as 0 rather than 3, all without failing DBRead.
TEST_F(SkillTest, StoredNumbersBeyondAnIntHoldAtItsEnds) {
    Data row = StoredRow(1, "", "");
    row["level"] = (int64_t{1} << 32) + 2;  // its low bits would read as level 2
    row["exp"] = -(int64_t{1} << 40);
    row["rank"] = "3";  // not a number
    std::unique_ptr<Skill> skill = Skill::Create(1);
    ASSERT_TRUE(skill->DBRead(row));
    EXPECT_EQ(skill->level, INT_MAX);
    EXPECT_EQ(skill->exp, INT_MIN);
    EXPECT_EQ(skill->rank, 0);
}

// Growth is held at the int64 ends instead of wrapping. Level 3 grows the element's own Param once
// per level above 1: 9e18 + 2 × 4e18 = 1.7e19 passes INT64_MAX, so the value stops there; level 2
// gives -9e18 - 4e18, below INT64_MIN. The third row starts 1023 below INT64_MAX, so the first
// LevelUp's 2048 already reaches the top and the second leaves it there.
TEST_F(SkillTest, GrowthStopsAtTheEndsOfTheRange) {
    struct Row {
        const char* name;
        const char* xml;
        int levelUps;
        const char* shown;
    };
    const std::vector<Row> rows = {
        {"levels from an element",
         R"(<Skill tempid="1" level="3"><Param value="9000000000000000000" valueup="4000000000000000000"/></Skill>)",
         0,
         "{tempid=1,level=3,exp=0,rank=1,researchlevel=0,attribute={21=9223372036854775807},"
         "attributeup={21=4000000000000000000}}"},
        {"levels down from an element",
         R"(<Skill tempid="2" level="2"><Param value="-9000000000000000000" valueup="-4000000000000000000"/></Skill>)",
         0,
         "{tempid=2,level=2,exp=0,rank=2,researchlevel=0,attribute={1=-9223372036854775808},"
         "attributeup={1=-4000000000000000000}}"},
        {"a level more",
         R"(<Skill tempid="5"><Param value="9223372036854774784" valueup="2048"/></Skill>)", 2,
         "{tempid=5,level=3,exp=0,rank=5,researchlevel=0,attribute={1=9223372036854775807},"
         "attributeup={1=2048}}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Skill> skill = FromXml(row.xml);
        ASSERT_NE(skill, nullptr);
        for (int i = 0; i < row.levelUps; ++i)
            skill->LevelUp();
        EXPECT_EQ(Shown(skill.get()), row.shown);
    }

    // LevelUp on a skill already at INT_MAX leaves the level there rather than wrapping, although
    // the level table stops at 5.
    std::unique_ptr<Skill> top = Skill::Create(4);
    top->level = INT_MAX;
    top->LevelUp();
    EXPECT_EQ(top->level, INT_MAX);

    // The hit point maximum's value on top of a research bonus at the top.
    std::unique_ptr<Skill> hpMax = FromXml(R"(<Skill tempid="5"/>)");
    // Research INT64_MAX - 10 plus the template value 1000 would pass INT64_MAX; the sum is held
    // at it.
    hpMax->research[emAttribute_hp] = INT64_MAX - 10;
    EXPECT_EQ(hpMax->GetAttribute(emAttribute_hp), INT64_MAX);
    std::unique_ptr<Skill> buffs = FromXml(
        R"(<Skill tempid="3"><Buff type="1" attributetype="3" value="-9000000000000000000"/></Skill>)");
    // Buff -9e18 on attack plus research -2^62 (about -4.6e18) falls below INT64_MIN and is held
    // there; tempid 3 is passive and own-side, so its buff counts.
    buffs->research[emAttribute_attack] = -(int64_t{1} << 62);
    EXPECT_EQ(buffs->GetAttribute(emAttribute_attack), INT64_MIN);
}

// A level an element gives past the skill table's highest (5 here) stops there with a
// printed line, at once whatever the number: it is never climbed one level at a time.
TEST_F(SkillTest, AnElementsLevelPastTheHighestStopsThereAndSaysSo) {
    struct Row {
        const char* level;
        bool printed;
    };
    const std::vector<Row> rows = {
        {"5", false},
        {"6", true},
        {"2147483647", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        OutputCapture output;
        const std::string xml = std::string(R"(<Skill tempid="1" level=")") + row.level +
                                R"("><Param value="100" valueup="10"/></Skill>)";
        std::unique_ptr<Skill> skill = FromXml(xml.c_str());
        ASSERT_NE(skill, nullptr);
        // 140 is the element's value 100 grown by its valueup 10 once for each of the four levels
        // above 1. It is the same for every row because the level is capped at 5 before growth.
        EXPECT_EQ(Shown(skill.get()),
                  "{tempid=1,level=5,exp=0,rank=1,researchlevel=0,attribute={21=140},"
                  "attributeup={21=10}}");
        // The line repeats the level exactly as written in the element, so INT_MAX prints as
        // 2147483647.
        const Lines printed =
            row.printed ? Lines{std::string("Skill::ReadXml 技能等级超出最高等级,skill=1,level=") +
                                row.level + ",max=5"}
                        : Lines{};
        EXPECT_EQ(output.ConsoleLines(), printed);
    }
}

}  // namespace
