/*
 * Drives the strengthen request of Equipment_Strengthen against the growth fixture's tables and
 * checks its price, how many levels an item gains, and the exact order of saves and client
 * messages it leaves. Settings runs Lua assignments in the shared state and requires start-up to
 * accept them, and Strengthen sends the request with or without an id. PlayerLog collects
 * statements and client sends in order, and OutputCapture collects console lines. Refusals must
 * leave the silver, materials and items unchanged, as Goods prints them.
 */
#include "game/modules/equipment/equipment_strengthen.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_hero.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/gold.h"
#include "modules/equipment/equipment_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"
#include "support/settings_check.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

class EquipmentStrengthenTest : public korvath_test::EquipmentGrowthTest {
  protected:
    void Settings(const std::string& script) {
        ASSERT_EQ(luaL_dostring(Lua()->State(), script.c_str()), 0) << script;
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua())) << script;
    }
    static void Strengthen(Player& player, Data id) {
        Data request;
        // A nil id leaves the key out, so the request carries no id at all.
        if (!id.IsNil())
            request["id"] = id;
        player.OnMessage(emLogic_Equipment_Strengthen, Equipment_Strengthen::kStrengthen, request);
    }
    static std::string Pushed(int id, int level) {
        return PlayerLog::Client(
            6, 4,
            "{[\"id\"]=" + std::to_string(id) + ",[\"level\"]=" + std::to_string(level) + "}");
    }
};

TEST_F(EquipmentStrengthenTest, ThePriceGrowsWithTheLevelAndStopsAtTheIntRange) {
    // The price is that of the current level: 1000 at level 1 and 200 more per level, so 1600 at
    // level 4; with a step of 2147483647 the level-3 price passes the int range and stays at
    // INT_MAX.
    EXPECT_EQ(Equipment_Strengthen::GetSilverCost(1), 1000);
    EXPECT_EQ(Equipment_Strengthen::GetSilverCost(4), 1600);
    Settings("def_strengthen_silver_level = 2147483647");
    EXPECT_EQ(Equipment_Strengthen::GetSilverCost(3), INT_MAX);
}

// One level below the maximum, with 2 to 4 levels a time: one level, for the whole price
// of the current level; silver first, then the item's level, then the reply.
TEST_F(EquipmentStrengthenTest, OneLevelBelowTheTopGainsOneLevelForTheWholePrice) {
    Settings("def_strengthen_level_1 = 2\ndef_strengthen_level_2 = 4");
    // Seeded so the draw of 2 to 4 levels repeats, though the top at level 5 allows only one.
    Talvik::srand(7);
    Player player(42301);
    Load(player, 10, 5000, "", {Weapon(1, 4)});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Strengthen(player, Data(1));
    EXPECT_TRUE(capture.ConsoleLines().empty());
    // Silver 5000 less the level-4 price of 1600 gives 3400; attack 12 is 10 plus one growth of 2;
    // the reply's level counts the levels gained, and attack sits under key 3.
    EXPECT_EQ(
        log.Take(),
        (Strings{RowSaved(3400), PlayerLog::Client(12, 1, "{[\"silver\"]=3400}"), Pushed(1, 5),
                 ItemSaved(1,
                           "level=5,exp=0,rank=2,value=0,attribute='attack=12',"
                           "attributeup='attack=2',forging='',forginglevel=0,forgingexp=0"),
                 PlayerLog::Client(
                     23, 1, "{[\"id\"]=1,[\"code\"]=0,[\"level\"]=1,[\"attribute\"]={[3]=12}}")}));
}

TEST_F(EquipmentStrengthenTest, EveryLevelGainedIsPushedBeforeTheReply) {
    Settings("def_strengthen_level_1 = 3\ndef_strengthen_level_2 = 3");
    Player player(42301);
    Load(player, 10, 1000, "", {Weapon(1, 1)});
    PlayerLog log;
    Strengthen(player, Data(1));
    auto saved = [](int level, int attack) {
        return ItemSaved(1,
                         "level=" + std::to_string(level) +
                             ",exp=0,rank=2,value=0,attribute='attack=" + std::to_string(attack) +
                             "',attributeup='attack=2',forging='',forginglevel=0,forgingexp=0");
    };
    // Exactly three levels from level 1 cost the level-1 price of 1000, so silver ends at 0; the
    // one silver save comes first, then each level's push with its own save (attack 12, 14, 16),
    // and the reply comes last.
    EXPECT_EQ(
        log.Take(),
        (Strings{RowSaved(0), PlayerLog::Client(12, 1, "{[\"silver\"]=0}"), Pushed(1, 2),
                 saved(2, 12), Pushed(1, 3), saved(3, 14), Pushed(1, 4), saved(4, 16),
                 PlayerLog::Client(
                     23, 1, "{[\"id\"]=1,[\"code\"]=0,[\"level\"]=3,[\"attribute\"]={[3]=16}}")}));
    EXPECT_EQ(player.GetLogic<EquipmentTable>()->GetEquipment(1)->level, 4);
}

TEST_F(EquipmentStrengthenTest, TheRiseStopsAtTheTopAndAtALevelTheTableLacks) {
    struct Case {
        const char* name;
        Data item;
        int playerLevel;
        int silver;
        int gained;
        int silverAfter;
    };
    // Each case asks for three levels, and its silver is at or just over the price of the item's
    // current level, e.g. 1400 for level 3 (1000 plus 2 times 200), so the silver after shows a
    // single payment.
    const Case cases[] = {
        {"three levels", Weapon(1, 1), 10, 1500, 3, 500},
        {"cut at the top", Weapon(1, 3), 10, 1400, 2, 0},
        // The player-level test looks at the level before: level 2 of a level-3 player
        // rises past the player.
        {"past the player's level", Weapon(1, 2), 3, 1200, 3, 0},
        {"stopped by the missing level 3 of rank 3", Item(1, 1, 102, 1, 3, "attack=20", "attack=5"),
         10, 1000, 1, 0},
    };
    Settings("def_strengthen_level_1 = 3\ndef_strengthen_level_2 = 3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.playerLevel, c.silver, "", {c.item});
        const int before = player.GetLogic<EquipmentTable>()->GetEquipment(1)->level;
        PlayerLog log;
        Strengthen(player, Data(1));
        const Strings sent = log.Take();
        ASSERT_FALSE(sent.empty());
        // The last line is the reply, and its level field holds the count gained, not the new
        // level.
        EXPECT_NE(sent.back().find("[\"code\"]=0,[\"level\"]=" + std::to_string(c.gained)),
                  std::string::npos)
            << sent.back();
        EXPECT_EQ(player.GetLogic<EquipmentTable>()->GetEquipment(1)->level, before + c.gained);
        EXPECT_EQ(player.GetLogic<Gold>()->GetSilver(), c.silverAfter);
    }
}

TEST_F(EquipmentStrengthenTest, EachRefusalLeavesGoodsAndStatementsUntouched) {
    const std::string refused = "Equipment_Strengthen::C_QZ_ES 错误";
    auto reply = [](int code) {
        return Strings{
            PlayerLog::Client(23, 1, "{[\"id\"]=1,[\"code\"]=" + std::to_string(code) + "}")};
    };
    struct Case {
        const char* name;
        const char* settings;
        Data item;
        int playerLevel;
        int silver;
        Data id;
        Strings printed;
        Strings log;
    };
    // The base settings make the price 1000 plus 200 per level and allow 1 to 3 levels. A bad or
    // missing id, or bounds with the fewest above the most, print a numbered console line and send
    // no reply. The other refusals reply with code 1 (silver), 2 (player level) or 3 (top or
    // missing next level), and even INT_MAX silver gets code 1 when the price reaches INT_MAX.
    const Case cases[] = {
        {"no such item", "", Weapon(1, 1), 10, 5000, Data(2), {refused + "1"}, {}},
        {"no id", "", Weapon(1, 1), 10, 5000, Data(), {refused + "1"}, {}},
        {"an id that is no number", "", Weapon(1, 1), 10, 5000, Data("1"), {refused + "1"}, {}},
        {"the item at the player's level", "", Weapon(1, 3), 3, 5000, Data(1), {}, reply(2)},
        {"the item above the player's level", "", Weapon(1, 4), 3, 5000, Data(1), {}, reply(2)},
        {"the item at the top", "", Weapon(1, 5), 10, 5000, Data(1), {}, reply(3)},
        // Paid for a negative number of levels before this was refused.
        {"the item above the top of a shrunk table",
         "",
         Weapon(1, 7),
         10,
         50000,
         Data(1),
         {},
         reply(3)},
        {"the item's next level missing for its rank",
         "",
         Item(1, 1, 102, 2, 3, "attack=25", "attack=5"),
         10,
         5000,
         Data(1),
         {},
         reply(3)},
        {"one silver short", "", Weapon(1, 1), 10, 999, Data(1), {}, reply(1)},
        // A price past the int range once wrapped to a small one.
        {"a price past the int range",
         "def_strengthen_silver_level = 2147483647",
         Weapon(1, 3),
         10,
         INT_MAX,
         Data(1),
         {},
         reply(1)},
        // An assertion that ended the server before.
        {"the fewest levels above the most",
         "def_strengthen_level_1 = 4\n"
         "def_strengthen_level_2 = 2",
         Weapon(1, 1),
         10,
         5000,
         Data(1),
         {refused + "2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base settings run afresh for each case, before the case's own lines, which override
        // them as later assignments.
        Settings(std::string("def_strengthen_level_1 = 1\ndef_strengthen_level_2 = 3\n"
                             "def_strengthen_silver_level = 200\n") +
                 c.settings);
        Player player(42301);
        // Two 5002 materials give Goods a material line, so any material spent by a refusal would
        // show.
        Load(player, c.playerLevel, c.silver, "{[5002]=2}", {c.item});
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Strengthen(player, c.id);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Goods(player), before);
    }
}

}  // namespace
