// What a battle does with what it cannot fight or compute: a missing scene, rule, player
// or opponent is refused before anything is built; bands and hit points that buffs or data
// drive out of range stay defined; data naming what does not exist is left out, printed.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "framework/foundation/random.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/battle_xml.h"
#include "support/output_capture.h"

namespace {

using korvath_test::BattleTest;
using korvath_test::OutputCapture;
using Lines = std::vector<std::string>;
using Types = std::vector<int>;

constexpr const char* kStrong = R"(hp="500" attack="1000" hit="100" brokenshield="100")";

TEST_F(BattleTest, ABattleThatCannotBeFoughtIsRefusedBeforeAnythingIsBuilt) {
    struct Row {
        const char* name;
        const char* scene;  // null: no scene element
        bool side1;
        bool side2;
        const char* line;
    };
    const std::vector<Row> rows = {
        {"rule 3", R"(<BattleScene rule="3" sceneid="7"/>)", true, true,
         "Battle::StartForTest 错误2,战斗规则不存在,rule=3,sceneid=7"},
        {"no rule", R"(<BattleScene sceneid="8"/>)", true, true,
         "Battle::StartForTest 错误2,战斗规则不存在,rule=0,sceneid=8"},
        {"no scene", nullptr, true, true, "Battle::StartForTest 错误1,没有战斗场景"},
        {"no player", R"(<BattleScene rule="1"/>)", false, true,
         "Battle::StartForTest 错误3,没有玩家"},
        {"no opponent", R"(<BattleScene rule="2" sceneid="9"/>)", true, false,
         "Battle::StartForTest 错误4,没有对手,sceneid=9"},
    };
    auto side1 = OneHero(10, kStrong);
    auto side2 = OneHero(5, kStrong);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tinyxml2::XMLElement* scene = row.scene != nullptr ? Scene(row.scene) : nullptr;
        Talvik::Data out;
        out["stale"] = 1;
        Battle battle;
        OutputCapture output;
        EXPECT_FALSE(battle.StartForTest(out, row.side1 ? side1.get() : nullptr,
                                         row.side2 ? side2.get() : nullptr, scene, 1,
                                         Talvik::Data()));
        EXPECT_TRUE(out.IsNil());
        EXPECT_EQ(battle.rule(), nullptr);
        EXPECT_EQ(battle.group1(), nullptr);
        EXPECT_EQ(output.ConsoleLines(), Lines{row.line});
    }
}

TEST_F(BattleTest, TheCallersCanAskFirstAndHearTheSameRefusal) {
    auto side2 = OneHero(5, kStrong);
    OutputCapture output;
    EXPECT_FALSE(Battle::CanStart(nullptr, side2.get(), Scene(R"(<BattleScene rule="1"/>)")));
    EXPECT_FALSE(Battle::CanStart(nullptr, side2.get(), 1));
    EXPECT_FALSE(Battle::CanStart(static_cast<Player*>(nullptr), static_cast<Player*>(nullptr), 0));
    EXPECT_EQ(output.ConsoleLines(),
              (Lines{"Battle::Start 错误3,没有玩家", "Battle::StartPvE 错误3,没有玩家",
                     "Battle::StartPvP 错误2,战斗规则不存在,rule=0,sceneid=0"}));
    Talvik::Data out;
    Battle battle;
    EXPECT_FALSE(battle.StartPvE(out, nullptr, side2.get(), 1, 0, 0));
    EXPECT_TRUE(out.IsNil());
}

TEST_F(BattleTest, BandsWhoseSumIsNotPositiveFailWithoutDividing) {
    // Seed 1 rolls 18468: the hit band. Each row's share would land the hit (or divide by
    // zero) if it were computed.
    struct Row {
        const char* name;
        const char* attacker;
        const char* defender;
    };
    const std::vector<Row> rows = {
        {"both 0", R"(hp="500" attack="1000" hit="0")", R"(hp="500" miss="0")"},
        {"sum 0", R"(hp="500" attack="1000" hit="100")", R"(hp="500" miss="-100")"},
        {"sum below 0", R"(hp="500" attack="1000" hit="-50")", R"(hp="500" miss="0")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto side1 = OneHero(10, row.attacker);
        auto side2 = OneHero(5, row.defender);
        const Result r = Fight(side1.get(), side2.get());
        const std::vector<std::string> actions = Records(r.report, 6);
        ASSERT_FALSE(actions.empty());
        EXPECT_NE(
            actions[0].find(R"("effect":{"1":{"调试":"闪避","tempid":4,"groupid":2,"pos":1}})"),
            std::string::npos)
            << actions[0];
    }
}

TEST_F(BattleTest, StartHitPointsOutOfRangeAreHeldNotWrapped) {
    auto dead = OneHero(10, R"(hp="-5" attack="1000")");
    auto alive = OneHero(5, R"(hp="500")");
    const Result r = Fight(dead.get(), alive.get());
    // The hero below 0 starts dead: side 1 is out at the first check.
    EXPECT_EQ(RecordTypes(r.report), (Types{0, 4, 2, 3, 5, 12, 1}));
    EXPECT_EQ(r.wingroupid, 2);

    auto huge = Side(R"(<Player dex="1"><Hero tempid="101" hp="2000000000">)"
                     R"(<Equipment type="1" tempid="999"><Attribute hp="2000000000"/></Equipment>)"
                     R"(</Hero></Player>)");
    Battle battle;
    Talvik::Data out;
    ASSERT_TRUE(battle.StartForTest(out, huge.get(), alive.get(),
                                    Scene(R"(<BattleScene rule="1"/>)"), 1, Talvik::Data(), 1));
    EXPECT_EQ(Json(out[1]["d"]["group1"]["hero"]),
              R"({"1":{"tempid":101,"pos":1,"name":"h","hp":2147483647,"rank":1}})");
}

TEST_F(BattleTest, HitPointChangesOfTheLowestNumberAreHeldNotNegated) {
    // On the enemy a skill's or a buff's value is negated; the lowest 64-bit number has no
    // negation and is held at the highest.
    struct Row {
        const char* name;
        const char* skill;  // the acting hero's one skill element
        int record;         // the report record that shows the change
    };
    const std::vector<Row> rows = {
        {"a hit point skill on the enemy",
         R"(<Skill tempid="20"><Param value="-9223372036854775808"/></Skill>)", 6},
        {"a hit point buff on the enemy",
         R"(<Skill tempid="21"><Buff type="2" bufftime="4" num="2" effect="7")"
         R"( value="-9223372036854775808"/></Skill>)",
         7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto side1 = Side(std::string(R"(<Player dex="10"><Hero tempid="101" hp="500">)") +
                          row.skill + "</Hero></Player>");
        auto side2 = OneHero(5, R"(hp="500")");
        const Result r = Fight(side1.get(), side2.get());
        const std::vector<std::string> records = Records(r.report, row.record);
        ASSERT_FALSE(records.empty());
        EXPECT_NE(records[0].find(R"("hp":9223372036854775807)"), std::string::npos) << records[0];
    }
}

TEST_F(BattleTest, FormulasPastTheIntegerRangeAreHeldNotUndefined) {
    // Values near the top of 64 bits: the blow, its doubling and the growth of the hit
    // point maximum all leave the range in double precision before they are held.
    LoadXml<Skill_xml>("Skill.xml", R"(<SkillList>
        <Skill tempid="1"><Param value="0"/></Skill>
        <Skill tempid="26"><Param value="9000000000000000000"/></Skill>
        <Skill tempid="29"><Param value="9000000000000000000"/></Skill>
    </SkillList>)");
    auto side1 = Side(R"(<Player dex="10"><Hero tempid="101" hp="2000000000" attack="2000000000")"
                      R"( magic="2000000000" hit="100" brokenshield="100">)"
                      R"(<Skill tempid="26"/><Skill tempid="29"/></Hero></Player>)");
    auto side2 = OneHero(5, R"(hp="2000000000")");
    const Result r = Fight(side1.get(), side2.get());
    EXPECT_EQ(r.wingroupid, 1);
    const std::vector<std::string> actions = Records(r.report, 6);
    ASSERT_GE(actions.size(), 2u);
    EXPECT_NE(actions[0].find(R"("hpmax":9223372036854775807,"hp":2147483647)"), std::string::npos)
        << actions[0];
    EXPECT_NE(actions[1].find(R"("hp":-9223372036854775807)"), std::string::npos) << actions[1];
}

TEST_F(BattleTest, AnHpBuffThatKillsStopsTheTicksOfItsHero) {
    auto side1 = Side(
        R"(<Player dex="10"><Hero tempid="101" hp="500"><Skill tempid="21"/></Hero></Player>)");
    auto side2 = OneHero(5, R"(hp="10")");
    const Result r = Fight(side1.get(), side2.get());
    // The opening's poison; side 2's blows at turn 1 (side 1 has no skill for turns), then
    // the tick kills at the turn's end.
    const std::vector<std::string> ticks = Records(r.report, 7);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_NE(ticks[0].find(R"("3":{"调试":"死亡","tempid":8,"groupid":2,"pos":1})"),
              std::string::npos)
        << ticks[0];
    EXPECT_EQ(r.wingroupid, 1);
    EXPECT_EQ(r.round, 1);
}

TEST_F(BattleTest, DataNamingWhatDoesNotExistIsLeftOutAndPrinted) {
    OutputCapture output;
    // Skill 32 is of a kind no class is made for; 33 has no Skill.xml entry.
    auto side1 = Side(R"(<Player dex="10"><Hero tempid="101" hp="500" attack="1000" hit="100">)"
                      R"(<Skill tempid="32"/><Skill tempid="33"/></Hero></Player>)");
    ASSERT_EQ(side1->GetHero(1)->GetSkills().size(), 1u);
    EXPECT_EQ(side1->GetHero(1)->GetSkills().at(1)->tempid, 33);
    auto side2 = OneHero(5, R"(hp="500")");
    const Result r = Fight(side1.get(), side2.get());
    const std::vector<std::string> actions = Records(r.report, 6);
    ASSERT_FALSE(actions.empty());
    // The display ids stay the kinds.
    EXPECT_NE(actions[0].find(R"("1":{"调试":"命中","tempid":5,)"), std::string::npos)
        << actions[0];
    EXPECT_NE(output.ConsoleText().find("VirtualHero::AddSkill 技能无法创建,hero=101,skill=32"),
              std::string::npos);
    EXPECT_NE(output.ConsoleText().find("Effect::SetSkill Skill.xml没有技能,tempid=33"),
              std::string::npos);
}

}  // namespace
