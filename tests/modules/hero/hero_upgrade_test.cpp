/*
 * Drives the hero-upgrade handler through Player::OnMessage and checks what it prints, logs and
 * leaves in the player's materials and hero. Each test loads a player through the HeroGrowthTest
 * fixture, starts capturing the PlayerLog and the console, and sends a use-experience request
 * naming a hero id and an item tempid. It then compares the captured lines with the exact expected
 * entries, in order.
 */
#include "game/modules/hero/hero_upgrade.h"

#include <gtest/gtest.h>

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

class HeroUpgradeTest : public korvath_test::HeroGrowthTest {
  protected:
    // The log entry of the upgrade module's reply to kUseExp, with data as the serialized table
    // text the client receives.
    static std::string Replied(const std::string& data) {
        return PlayerLog::Client(emLogic_Hero_Upgrade, Hero_Upgrade::kUseExpReply, data);
    }
    // The hero-table push of a new level and potent for one hero, built as the same table text the
    // log records.
    static std::string LevelPushed(int id, int level, int potent) {
        return PlayerLog::Client(emLogic_HeroTable, Hero::kLevelPush,
                                 "{[\"id\"]=" + std::to_string(id) +
                                     ",[\"level\"]=" + std::to_string(level) +
                                     ",[\"potent\"]=" + std::to_string(potent) + "}");
    }
};

// Every case loads materials 3001×2 and 3101×4 and checks that the refusal leaves them and the
// hero's level exactly as loaded. Refusals that print a console line send no reply; the level
// refusal does the opposite.
TEST_F(HeroUpgradeTest, EachRefusalTakesNothing) {
    struct Case {
        const char* name;
        StoredHero hero;
        int heroid;
        int tempid;
        Strings printed;
        Strings log;
    };
    // Level 5 and anything above it answer code 1. Item 3101 is held but gives no experience. Item
    // 3002 is worth experience but the player holds none.
    const Case cases[] = {
        {"no such hero", {.id = 3}, 4, 3001, {"Hero_Upgrade::C_QZ_HU_USE 错误1"}, {}},
        {"at the highest level",
         {.id = 3, .level = 5},
         3,
         3001,
         {},
         {Replied(R"({["heroid"]=3,["tempid"]=3001,["code"]=1})")}},
        {"above the highest level",
         {.id = 3, .level = 9},
         3,
         3001,
         {},
         {Replied(R"({["heroid"]=3,["tempid"]=3001,["code"]=1})")}},
        {"a material that gives no experience",
         {.id = 3},
         3,
         3101,
         {"Hero_Upgrade::C_QZ_HU_USE 错误2"},
         {}},
        {"an experience item the player lacks",
         {.id = 3},
         3,
         3002,
         {"Hero_Upgrade::C_QZ_HU_USE 错误3"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadWith(player, {c.hero}, {.material = "{[3001]=2,[3101]=4}"});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Request({{"heroid", c.heroid}, {"tempid", c.tempid}});
        player.OnMessage(emLogic_Hero_Upgrade, Hero_Upgrade::kUseExp, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Materials(player), "{[3001]=2,[3101]=4}");
        EXPECT_EQ(Of(player)->GetHero(3)->level, c.hero.level);
    }
}

// Item 3002 gives 350 experience, as the reply's exp shows, which carries hero 3 through level 2
// to level 3 with 50 left over. The log shows the material write first, then one push per level
// gained in order, then the hero row saved twice, then the reply.
TEST_F(HeroUpgradeTest, OneItemOfTwoLevelsPushesBothBeforeTheReply) {
    Player player(42301);
    LoadWith(player, {{.id = 3}}, {.material = "{[3002]=2}"});
    PlayerLog log;
    Data request = Request({{"heroid", 3}, {"tempid", 3002}});
    player.OnMessage(emLogic_Hero_Upgrade, Hero_Upgrade::kUseExp, request);
    const std::string saved = Saved(3,
                                    "level=3,exp=50,rank=1,potent=5,breakthrough=0,star=0,wxjj=0,"
                                    "inedia=0,hp=600,attack=120,defend=60,magic=48,crit=0,"
                                    "holdcrit=0,miss=0,hit=0,shield=0,brokenshield=0,drug='',"
                                    "drugusenum=''");
    EXPECT_EQ(log.Take(),
              (Strings{MaterialSaved("{[3002]=1}"), LevelPushed(3, 2, 2), LevelPushed(3, 3, 5),
                       saved, saved,
                       Replied(R"({["heroid"]=3,["tempid"]=3002,["code"]=0,["exp"]=350,)"
                               R"(["cur_level"]=3,["cur_exp"]=50})")}));
    // Only one of the two 3002 items is used.
    EXPECT_EQ(Materials(player), "{[3002]=1}");
}

}  // namespace
