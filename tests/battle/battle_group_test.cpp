// The sides of a battle: a player's line-up with copies of its heroes' items and skills
// (the player's own left untouched), the side limit and the spare hero it admits.
#include "game/battle/battle_group.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "game/battle/battle.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/skill/skill_table.h"
#include "modules/hero/hero_fixture.h"
#include "support/data_text.h"
#include "support/output_capture.h"
#include "support/settings_check.h"

namespace {

using korvath_test::BattleTest;
using korvath_test::DataText;
using korvath_test::StoredHero;
using Talvik::Data;

class PlayerSideTest : public korvath_test::HeroTest {
  protected:
    void SetUp() override {
        HeroTest::SetUp();
        // The three anger globals are defined in the Lua state before the start-up check runs, so
        // that check and every hero built later see an initial anger of 0, a maximum of 100 and a
        // base of 20.
        ASSERT_EQ(luaL_dostring(Lua()->State(),
                                "def_battle_angle_init = 0\n"
                                "def_battle_angle_max = 100\n"
                                "def_battle_angle_base = 20\n"),
                  0);
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua()));
    }
    // Item 7, a weapon of attack 20; skill 3, a resurrection researched for hp 7.
    static Data Others() {
        // Others collects the stored rows beside the heroes. Each row goes under its logic table's
        // enum value as an int key, and the "player" entry carries the line-up, the spare, the
        // name and the dex.
        Data others;
        Data item;
        item["playerid"] = 42301;
        item["id"] = 7;
        item["type"] = 1;
        item["tempid"] = 101;
        item["level"] = 1;
        item["exp"] = 0;
        item["rank"] = 1;
        item["attribute"] = "attack=20";
        // The item row carries the same playerid as the Player the test builds, and so does the
        // skill row below it.
        others[static_cast<int>(emLogic_EquipmentTable)].Push(item);
        Data skill;
        skill["playerid"] = 42301;
        skill["id"] = 3;
        skill["tempid"] = 4;
        skill["level"] = 1;
        skill["exp"] = 0;
        skill["rank"] = 4;
        skill["researchlevel"] = 1;
        skill["research"] = "hp=7";
        others[static_cast<int>(emLogic_SkillTable)].Push(skill);
        // Line-up: hero 1 at 1, a hero the player no longer has at 3; hero 2 the spare.
        others["player"]["hero"] = "{[1]=1,[3]=9}";
        others["player"]["herox"] = 2;
        others["player"]["name"] = "me";
        others["player"]["dex"] = 4;
        return others;
    }
};

// The player's side is built from stored data. The foe is read from XML, because StartPvE takes a
// VirtualPlayer for the opponent.
TEST_F(PlayerSideTest, APlayersSideIsACopyThatTheBattleLeavesBehind) {
    Player player(42301);
    // Hero 2's template has no skill: its first slot holds 0.
    Load(player,
         {StoredHero{.id = 1, .skill = "{[1]=3,[2]=42}", .weapon = 7},
          StoredHero{.id = 2, .tempid = 102, .rank = 2, .skill = "{[1]=0}"}},
         Others());
    ASSERT_FALSE(player.LoadFailed());
    // Messages is drained here, so the empty check at the end counts only what the battle itself
    // produced.
    Messages();
    // These texts are taken before the battle and compared after it, so any write the battle makes
    // to the player's hero, item or skill shows as a difference.
    const std::string heroBefore = DataText(Of(player)->GetHero(1)->ToData());
    const std::string itemBefore =
        DataText(player.GetLogic<EquipmentTable>()->GetEquipment(7)->ToData());
    const std::string skillBefore = DataText(player.GetLogic<SkillTable>()->GetSkill(3)->ToData());

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(
        doc.Parse(R"(<Player playerid="900" name="foe" dex="3"><Hero tempid="102"/></Player>)"),
        tinyxml2::XML_SUCCESS);
    // The opponent's single hero uses template 102, the same template as the player's spare.
    VirtualPlayer opponent;
    opponent.ReadXml(doc.FirstChildElement());
    // Capture starts before the battle, so the log lines from building the sides can be searched
    // afterwards.
    korvath_test::OutputCapture output;
    Battle battle;
    Data out;
    // The 6 passed here comes back as the scene id checked below.
    ASSERT_TRUE(battle.StartPvE(out, &player, &opponent, 1, 0, 6, 1));
    // group1 lists only hero 1. Position 3's hero 9 is skipped, and the spare, hero 2, is held
    // apart rather than listed in hero.
    EXPECT_EQ(DataText(out[1]["d"]["group1"]),
              R"({playerid=42301,name="me",dex=4,hero={1={tempid=101,pos=1,name="first",)"
              R"(hp=507,rank=1}}})");
    EXPECT_EQ(out[1]["d"]["sceneid"].ToInt(), 6);
    EXPECT_FALSE(out[1]["d"].HaveKey("scenedata"));
    // StartPvE gives no side limit, so the spare is admitted. It waits at position 0, outside the
    // line-up.
    ASSERT_NE(battle.group1()->GetHerox(), nullptr) << "no limit: the spare comes";
    EXPECT_EQ(battle.group1()->GetHerox()->pos, 0);
    // A line-up slot whose hero is missing is logged with its position and id and then dropped. It
    // does not fail the start.
    EXPECT_NE(
        output.ConsoleText().find("BattleGroup::FromPlayer 英雄不存在,playerid=42301,pos=3,id=9"),
        std::string::npos);
    // Hero 1's second skill slot names skill 42, which the player lacks, so it is logged. Skill 3
    // in the first slot is found.
    EXPECT_NE(
        output.ConsoleText().find("BattleHero::FromHero 技能不存在,playerid=42301,heroid=1,id=42"),
        std::string::npos);
    EXPECT_EQ(output.ConsoleText().find("heroid=2"), std::string::npos)
        << "a slot holding 0 is no skill, not a missing one";

    // Equal texts show the battle worked on copies of the hero, the item and the skill.
    EXPECT_EQ(DataText(Of(player)->GetHero(1)->ToData()), heroBefore);
    EXPECT_EQ(DataText(player.GetLogic<EquipmentTable>()->GetEquipment(7)->ToData()), itemBefore);
    EXPECT_EQ(DataText(player.GetLogic<SkillTable>()->GetSkill(3)->ToData()), skillBefore);
    EXPECT_TRUE(Messages().empty()) << "a battle stores nothing";
}

// six has six heroes plus a spare, and five has five heroes plus a spare. Every hero uses template
// 101 with hp 100.
TEST_F(BattleTest, TheSideLimitCountsTheSpare) {
    std::string text = R"(<Player dex="1">)";
    for (int i = 0; i < 6; ++i)
        text += R"(<Hero tempid="101" hp="100"/>)";
    auto six = Side(text + R"(<Herox tempid="101" hp="100"/></Player>)");
    auto five = Side(R"(<Player dex="1"><Hero tempid="101" hp="100"/><Hero tempid="101" hp="100"/>)"
                     R"(<Hero tempid="101" hp="100"/><Hero tempid="101" hp="100"/>)"
                     R"(<Hero tempid="101" hp="100"/><Herox tempid="101" hp="100"/></Player>)");
    struct Row {
        const char* name;
        VirtualPlayer* side;
        const char* scene;
        size_t heroes;
        bool spare;
    };
    // The spare counts toward maxheronum, and 0 means no limit. With a limit of 3, five heroes are
    // cut to 3 with no spare. A limit of 5 is filled by the five. A limit of 6 takes the five and
    // the spare, for 6. For six heroes, a limit of 6 leaves no room for the spare, while 7 takes
    // all six and the spare.
    const std::vector<Row> rows = {
        {"no limit", five.get(), R"(<BattleScene rule="1"/>)", 5, true},
        {"limit 0", five.get(), R"(<BattleScene rule="1" maxheronum="0"/>)", 5, true},
        {"limit 3 of five", five.get(), R"(<BattleScene rule="1" maxheronum="3"/>)", 3, false},
        {"limit 5 of five", five.get(), R"(<BattleScene rule="1" maxheronum="5"/>)", 5, false},
        {"limit 6 of five", five.get(), R"(<BattleScene rule="1" maxheronum="6"/>)", 5, true},
        {"limit 6 of six", six.get(), R"(<BattleScene rule="1" maxheronum="6"/>)", 6, false},
        {"limit 7 of six: six and the spare", six.get(),
         R"(<BattleScene rule="1" maxheronum="7"/>)", 6, true},
    };
    // The enemy has one hero and no spare, so group2 should never report one.
    auto enemy = OneHero(1, R"(hp="100")");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Battle battle;
        Data out;
        // A fresh Battle and output are made for each row, so one row's spare or records cannot
        // leak into the next.
        ASSERT_TRUE(
            battle.StartForTest(out, row.side, enemy.get(), Scene(row.scene), 1, Data(), 1));
        EXPECT_EQ(static_cast<size_t>(out[1]["d"]["group1"]["hero"].GetNum()), row.heroes);
        EXPECT_EQ(battle.group2()->GetHerox(), nullptr);
        // The spare is either still waiting or already took a dead hero's place.
        bool spareCame = battle.group1()->GetHerox() != nullptr;
        // Every output record is scanned. One with p 9 for group 1 counts as the spare having
        // entered.
        for (int i = 0; i < out.GetNum(); ++i) {
            Data record = *out.GetValue(i);
            if (record["p"].ToInt() == 9 && record["d"]["groupid"].ToInt() == 1)
                spareCame = true;
        }
        EXPECT_EQ(spareCame, row.spare);
    }
}

}  // namespace
