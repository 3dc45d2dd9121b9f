// Hero draws, an upgrade and a breakthrough made in memory, every statement run on the game
// database by the logic database server's stand-in, and the player loaded again from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "framework/foundation/serialize.h"
#include "game/config/get_hero_xml.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/hero/get_hero.h"
#include "game/modules/hero/hero_breach.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/hero/hero_upgrade.h"
#include "game/modules/player/material.h"
#include "modules/hero/hero_growth_fixture.h"
#include "modules/player/reload_database.h"

namespace {

using Talvik::Data;

class HeroGrowthReloadTest : public korvath_test::HeroGrowthTest {
  protected:
    void SetUp() override {
        HeroGrowthTest::SetUp();
        // Each of the three draw pools holds hero 102 alone at ratio 1, so every draw of any kind
        // gives that hero.
        const char* pool =
            R"(<GetHeroList><GetHero ratio="1"><Hero tempid="102"/></GetHero></GetHeroList>)";
        LoadXml<GetHero1_xml>("GetHero1.xml", pool);
        LoadXml<GetHero2_xml>("GetHero2.xml", pool);
        LoadXml<GetHero3_xml>("GetHero3.xml", pool);
        ASSERT_NO_FATAL_FAILURE(reload_.Start());
    }

    std::unique_ptr<Player> LoadPlayer() { return reload_.LoadPlayer(); }
    void RunAll() { reload_.RunAll(); }

    static std::string Info(Player& player) {
        return Talvik::SSerialize::ToString(player.GetInfo());
    }
    // Every hero in its full client form, one line a hero.
    static std::string Heroes(Player& player) {
        std::string out;
        for (const auto& [id, hero] : player.GetLogic<HeroTable>()->GetHeros())
            out += std::to_string(id) + "|" + Talvik::SSerialize::ToString(hero->ToData()) + "\n";
        return out;
    }
    // The code of a free draw of kind n: its reply is the request with the code added.
    static int FreeDraw(Player& player, int n) {
        Data request = Request({{"n", n}, {"isfree", 1}});
        player.OnMessage(emLogic_GetHero, GetHero::kGetHero123, request);
        // Code 0 is a draw made. The steps a minute later show 1 for a free draw that is refused.
        return request["code"].ToInt();
    }

    korvath_test::ReloadDatabase reload_;
};

TEST_F(HeroGrowthReloadTest, TheDrawCountsLoadAgainAndTheCooldownDoesNot) {
    const int64_t nine = Talvik::Date::String_Time("2015-01-02 09:00:00");
    // Clock takes milliseconds while the draw times are compared in seconds, hence nine * 1000
    // here and plain nine below.
    Talvik::Clock::SetForTest(nine * 1000);
    std::unique_ptr<Player> player = LoadPlayer();
    ASSERT_EQ(FreeDraw(*player, 1), 0);
    ASSERT_EQ(FreeDraw(*player, 2), 0);
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    const GetHero* before = player->GetLogic<GetHero>();
    const GetHero* after = again->GetLogic<GetHero>();
    // Kind 1's count and the times of kinds 1 and 2 load back, and kind 3, never drawn, stays 0.
    // Kind 1's last free draw is set in memory but loads back as 0.
    EXPECT_EQ(after->GetGethero1Num(), 1);
    EXPECT_EQ(after->GetGethero1Time(), nine);
    EXPECT_EQ(after->GetGethero2Time(), nine);
    EXPECT_EQ(after->GetGethero3Time(), 0);
    EXPECT_EQ(before->GetGethero1Lastfree(), nine);
    EXPECT_EQ(after->GetGethero1Lastfree(), 0);
    EXPECT_EQ(Heroes(*again), Heroes(*player));

    // A minute later the cooldown holds in memory only.
    Talvik::Clock::SetForTest((nine + 60) * 1000);
    // The first player still holds kind 1's last free time and is refused. The reloaded one has it
    // at 0 and draws, but its kind 2 free draw is refused all the same.
    EXPECT_EQ(FreeDraw(*player, 1), 1);
    EXPECT_EQ(FreeDraw(*again, 1), 0);
    EXPECT_EQ(FreeDraw(*again, 2), 1);
    RunAll();
    // The 2 is the saved 1 plus the reloaded player's kind 1 draw.
    EXPECT_EQ(LoadPlayer()->GetLogic<GetHero>()->GetGethero1Num(), 2);
}

TEST_F(HeroGrowthReloadTest, AnUpgradeAndABreakthroughLoadAgainAsInMemory) {
    std::unique_ptr<Player> player = LoadPlayer();
    Material* materials = player->GetLogic<Material>();
    ASSERT_TRUE(materials->AddMaterial(3002, 2));
    ASSERT_TRUE(materials->AddMaterial(3101, 3));
    HeroTable* heros = player->GetLogic<HeroTable>();
    ASSERT_EQ(heros->Add(101), 1);
    ASSERT_EQ(heros->Add(101), 2);
    ASSERT_EQ(heros->Add(101), 3);
    // 3002 gives 350 experience. At rank 1, level 2 costs 100 and level 3 costs 200, leaving 50,
    // too little for level 4's 300. Hence level 3 and exp 50.
    Data upgrade = Request({{"heroid", 1}, {"tempid", 3002}});
    player->OnMessage(emLogic_Hero_Upgrade, Hero_Upgrade::kUseExp, upgrade);
    // The first breakthrough takes 2 of the 3 stones, 100 silver and one spare hero of template
    // 101. Hero 2 is the one taken, so heroes 1 and 3 remain.
    Data breach = Request({{"heroid", 1}});
    player->OnMessage(emLogic_Hero_Breach, Hero_Breach::kBreach, breach);
    ASSERT_EQ(heros->GetHero(1)->level, 3);
    ASSERT_EQ(heros->GetHero(1)->breakthrough, 1);
    ASSERT_EQ(HeroIds(*player), (std::vector<int>{1, 3}));
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Heroes(*again), Heroes(*player));
    EXPECT_EQ(Materials(*again), Materials(*player));
    EXPECT_EQ(Materials(*again), "{[3002]=1,[3101]=1}");
    EXPECT_EQ(Info(*again), Info(*player));
    const Hero* hero = again->GetLogic<HeroTable>()->GetHero(1);
    ASSERT_NE(hero, nullptr);
    // hp and exp are checked on the reloaded hero itself, not only against memory, so a value lost
    // on both sides still fails.
    EXPECT_EQ(hero->hp, 660);
    EXPECT_EQ(hero->exp, 50);
    // The silver is looked up inside the info text, whose other values are compared whole against
    // memory above.
    EXPECT_NE(Info(*again).find(R"(["silver"]=7900)"), std::string::npos) << Info(*again);
}

}  // namespace
