/*
 * Sends breakthrough requests for a player's hero and checks the logged saves, deletes and
 * replies, the printed errors, and what the player holds afterwards. Each player loads hero 1 with
 * same-template heroes 2 and 3, hero 4 of template 102, and a chosen number of breakthroughs
 * already done. Each breakthrough's row can ask for stones of material 3101, silver, and a spare
 * same-template hero outside the line-up, and it raises hero 1's base values by a tenth. The tests
 * cover each refusal and the order of its checks, a fully paid breakthrough, rows without a price,
 * and how Raised truncates and clamps.
 */
#include "game/modules/hero/hero_breach.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "modules/hero/hero_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using korvath_test::StoredHero;
using Strings = std::vector<std::string>;
using Talvik::Data;

class HeroBreachTest : public korvath_test::HeroGrowthTest {
  protected:
    static std::string Replied(const std::string& data) {
        return PlayerLog::Client(emLogic_Hero_Breach, Hero_Breach::kBreachReply, data);
    }
    static std::string Deleted(int id) {
        return PlayerLog::Sql("delete from HeroTable where playerid=42301 and id=" +
                              std::to_string(id));
    }
    // The database message line expected when a hero is removed; it carries a key built from the
    // player id and the hero id, and it is logged just before the delete.
    static std::string KeyDropped(int id) {
        return "db 2 {[\"key\"]=\"5_42301_" + std::to_string(id) + "\"}";
    }
    // Expected hero-row save, in which every field except the breakthrough count and the four
    // values passed in keeps the fixture's defaults.
    static std::string BreachSaved(int id, int breakthrough, const std::string& values) {
        return Saved(id, "level=1,exp=0,rank=1,potent=0,breakthrough=" +
                             std::to_string(breakthrough) + ",star=0,wxjj=0,inedia=0," + values +
                             ",crit=0,holdcrit=0,miss=0,hit=0,shield=0,brokenshield=0,drug='',"
                             "drugusenum=''");
    }
    // Hero 1 of template 101 with its spare heroes 2 and 3 of that template and hero 4 of
    // another, having done `done` breakthroughs.
    static void LoadHeroes(Player& player, int done, const Goods& goods) {
        LoadWith(player, {{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4, .tempid = 102}}, goods);
        // The count is set on the loaded hero in memory after the load, so each case can start at
        // any breakthrough.
        Of(player)->GetHero(1)->breakthrough = done;
    }
};

TEST_F(HeroBreachTest, EachRefusalTakesNothing) {
    struct Case {
        const char* name;
        int heroid;
        int done;
        Goods goods;
        Strings printed;
        int code;  // -1: no reply
    };
    // The first two refusals print an error and send no reply, marked as code -1 here; the rest
    // reply with code 1, 3 or 2 for stones, silver and spare heroes. The last two cases fix the
    // order: stones are checked before silver, and silver before the line-up.
    const Case cases[] = {
        {"no such hero",
         9,
         0,
         {.material = "{[3101]=9}", .silver = 500},
         {"Drug::C_QZ_HB 错误1"},
         -1},
        {"every breakthrough done",
         1,
         3,
         {.material = "{[3101]=9}", .silver = 500},
         {"Drug::C_QZ_HB 错误2"},
         -1},
        {"too few stones",
         1,
         0,
         {.material = "{[3101]=1}", .silver = 500},
         {"Drug::C_QZ_HB 错误3"},
         1},
        {"too little silver",
         1,
         0,
         {.material = "{[3101]=2}", .silver = 99},
         {"Drug::C_QZ_HB 错误4"},
         3},
        {"the spare heroes are in the line-up",
         1,
         0,
         {.material = "{[3101]=2}", .silver = 100, .lineup = "{[1]=2,[2]=3}"},
         {"Drug::C_QZ_HB 错误5"},
         2},
        {"stones are checked before silver", 1, 0, {.silver = 0}, {"Drug::C_QZ_HB 错误3"}, 1},
        {"silver is checked before the spare heroes",
         1,
         0,
         {.material = "{[3101]=2}", .silver = 0, .lineup = "{[1]=2,[2]=3}"},
         {"Drug::C_QZ_HB 错误4"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadHeroes(player, c.done, c.goods);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Request({{"heroid", c.heroid}});
        player.OnMessage(emLogic_Hero_Breach, Hero_Breach::kBreach, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        Strings expected;
        if (c.code >= 0) {
            expected.push_back(Replied("{[\"heroid\"]=" + std::to_string(c.heroid) +
                                       ",[\"code\"]=" + std::to_string(c.code) + "}"));
        }
        EXPECT_EQ(log.Take(), expected);
        // A player loaded with no material lists it as {}.
        EXPECT_EQ(Materials(player), std::string(c.goods.material).empty()
                                         ? std::string("{}")
                                         : std::string(c.goods.material));
        EXPECT_EQ(player.GetLogic<Gold>()->GetSilver(), c.goods.silver);
        EXPECT_EQ(HeroIds(player), (std::vector<int>{1, 2, 3, 4}));
        // An hp still at 500 shows that no value was raised.
        EXPECT_EQ(Of(player)->GetHero(1)->hp, 500);
    }
}

TEST_F(HeroBreachTest, TheFirstBreakthroughPaysStonesSilverAndTheLowestSpareHero) {
    Player player(42301);
    LoadHeroes(player, 0, {.material = "{[3101]=5}", .silver = 130});
    PlayerLog log;
    Data request = Request({{"heroid", 1}});
    player.OnMessage(emLogic_Hero_Breach, Hero_Breach::kBreach, request);
    // Two of the five stones and 100 of the 130 silver are taken. Hero 2, the lowest-id spare of
    // hero 1's template, is removed rather than hero 3 or hero 4, and the reply reports the stones
    // and silver left and the one spare still held.
    EXPECT_EQ(log.Take(),
              (Strings{MaterialSaved("{[3101]=3}"), MoneySaved(0, 30),
                       PlayerLog::Client(emLogic_Gold, Gold::kSilverChanged, R"({["silver"]=30})"),
                       KeyDropped(2), Deleted(2),
                       BreachSaved(1, 1, "hp=550,attack=110,defend=55,magic=44"),
                       Replied(R"({["heroid"]=1,["code"]=0,["breakthrough"]=1,)"
                               R"(["breachstone"]=3,["silver"]=30,["cur_heronum"]=1,)"
                               R"(["hp"]=550,["attack"]=110,["defend"]=55,["magic"]=44})")}));
    EXPECT_EQ(HeroIds(player), (std::vector<int>{1, 3, 4}));
}

TEST_F(HeroBreachTest, ARowWithoutAPriceTakesNothingOfIt) {
    struct Case {
        const char* name;
        int done;
        Strings taken;
        std::vector<int> left;
        int spareLeft;
    };
    // With hero 3 in the line-up, hero 2 is the only spare. The second row takes just that hero,
    // leaving 0 spares; the third takes one stone, 5 → 4, and keeps hero 2. Silver stays 130 in
    // both.
    const Case cases[] = {
        {"no stones or silver: only a spare hero", 1, {KeyDropped(2), Deleted(2)}, {1, 3, 4}, 0},
        {"no spare hero: only a stone", 2, {MaterialSaved("{[3101]=4}")}, {1, 2, 3, 4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        // Hero 3 is in the line-up: never a spare one.
        LoadHeroes(player, c.done, {.material = "{[3101]=5}", .silver = 130, .lineup = "{[1]=3}"});
        PlayerLog log;
        Data request = Request({{"heroid", 1}});
        player.OnMessage(emLogic_Hero_Breach, Hero_Breach::kBreach, request);
        Strings expected = c.taken;
        // The values are the same whatever done is, because each case loads the hero with a base
        // of 500 and a single request raises it once.
        expected.push_back(BreachSaved(1, c.done + 1, "hp=550,attack=110,defend=55,magic=44"));
        const int stones = c.done == 2 ? 4 : 5;
        expected.push_back(Replied(
            "{[\"heroid\"]=1,[\"code\"]=0,[\"breakthrough\"]=" + std::to_string(c.done + 1) +
            ",[\"breachstone\"]=" + std::to_string(stones) +
            ",[\"silver\"]=130,[\"cur_heronum\"]=" + std::to_string(c.spareLeft) +
            ",[\"hp\"]=550,[\"attack\"]=110,[\"defend\"]=55,"
            "[\"magic\"]=44}"));
        EXPECT_EQ(log.Take(), expected);
        EXPECT_EQ(HeroIds(player), c.left);
    }
}

TEST_F(HeroBreachTest, BaseValuesRiseByATenthTruncatedAndHeldToTheIntRange) {
    struct Case {
        int before;
        int after;
    };
    // The tenth is truncated toward zero before it is added: 105 → 115, 9 → 9, -105 → -115.
    // 1952257860 + 195225786 = 2147483646 still fits; 1952257862 + 195225786 = 2147483648 is one
    // past INT_MAX and is held there, as -2200000000 is held at INT_MIN.
    const Case cases[] = {{105, 115},
                          {9, 9},
                          {0, 0},
                          {-105, -115},
                          {1952257860, 2147483646},
                          {1952257862, INT_MAX},
                          {2000000000, INT_MAX},
                          {-2000000000, INT_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(Hero_Breach::Raised(c.before), c.after);
    }
}

}  // namespace
