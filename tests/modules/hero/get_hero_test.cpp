/*
 * Drives the hero-draw logic through a loaded player's message handler and checks, line by line,
 * the SQL saves and client replies it logs, the console lines it prints and the draw state it
 * keeps afterwards. The fixture sets a fake clock with SetNow and swaps the three draw pools with
 * LoadPools. Requests go out through Draw, Info or a raw OnMessage call, and small builders
 * produce the exact log lines expected back. The tests cover free-draw cooldowns and the daily
 * count, paid draws, material draws, the seeded choice of template and every refusal, each of
 * which must leave materials, gold and heroes as loaded.
 */
#include "game/modules/hero/get_hero.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/get_hero_xml.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "modules/hero/hero_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"
#include "support/settings_check.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

// A single group of ratio 1 holding a single hero, so every draw from this pool is expected to
// give template 102; kPool101 does the same for template 101.
constexpr const char* kPool102 =
    R"(<GetHeroList><GetHero ratio="1"><Hero tempid="102"/></GetHero></GetHeroList>)";
constexpr const char* kPool101 =
    R"(<GetHeroList><GetHero ratio="1"><Hero tempid="101"/></GetHero></GetHeroList>)";
// A list with no group: the refusal cases expect every draw from it, free, paid or by material, to
// print the second error and send no reply.
constexpr const char* kEmptyPool = "<GetHeroList/>";
// Names template 199, which the refusal cases expect to be rejected with the same printed error as
// an empty pool, and with no hero added.
constexpr const char* kPoolOfAMissingTemplate =
    R"(<GetHeroList><GetHero ratio="1"><Hero tempid="199"/></GetHero></GetHeroList>)";

// Free kind-1 draws: 3 a day, 10 minutes apart; kind 2 every 24 hours, kind 3 every 72;
// prices 10, 100 and 300 gold; the draw materials 9001 to 9003 (module fixture). Pools 1
// and 2 give hero 102, pool 3 hero 101.
class GetHeroTest : public korvath_test::HeroGrowthTest {
  protected:
    void SetUp() override {
        HeroGrowthTest::SetUp();
        LoadPools(kPool102, kPool102, kPool101);
    }
    // Reloads the three pool configs in order. The refusal test calls it once per case to put the
    // pool under test into pool 1 while pools 2 and 3 stay as SetUp loaded them.
    void LoadPools(const char* one, const char* two, const char* three) {
        LoadXml<GetHero1_xml>("GetHero1.xml", one);
        LoadXml<GetHero2_xml>("GetHero2.xml", two);
        LoadXml<GetHero3_xml>("GetHero3.xml", three);
    }

    // Parses a local date-time to seconds and sets the test clock in milliseconds from it; the
    // returned seconds are what saved times and the last-free time are compared against.
    static int64_t SetNow(const char* local) {
        const int64_t now = Talvik::Date::String_Time(local);
        Talvik::Clock::SetForTest(now * 1000);
        return now;
    }
    static GetHero* Draws(Player& player) { return player.GetLogic<GetHero>(); }

    // The free draw of kind n, or a paid one.
    static void Draw(Player& player, int n, bool isfree) {
        Data request = Request({{"n", n}, {"isfree", isfree ? 1 : 0}});
        player.OnMessage(emLogic_GetHero, GetHero::kGetHero123, request);
    }
    static void Info(Player& player) {
        Data request;
        player.OnMessage(emLogic_GetHero, GetHero::kGetHeroInfo, request);
    }

    static std::string StateSaved(int num, int64_t time1, int64_t time2, int64_t time3) {
        return PlayerLog::Sql("update Player set gethero1_num=" + std::to_string(num) +
                              ",gethero1_time=" + std::to_string(time1) +
                              ",gethero2_time=" + std::to_string(time2) +
                              ",gethero3_time=" + std::to_string(time3) + " where playerid=42301");
    }
    // Expected draw reply; heroid is appended only for code 0, so a refused draw's line ends right
    // after its code.
    static std::string Drawn(int n, bool isfree, int code, int tempid = 0) {
        std::string data = "{[\"n\"]=" + std::to_string(n) +
                           ",[\"isfree\"]=" + std::to_string(isfree ? 1 : 0) +
                           ",[\"code\"]=" + std::to_string(code);
        if (code == 0)
            data += ",[\"heroid\"]=" + std::to_string(tempid);
        return PlayerLog::Client(emLogic_GetHero, GetHero::kGetHero123Reply, data + "}");
    }
    // Expected info reply: num is the day's used free kind-1 draws and each wait is the seconds
    // left on that kind's cooldown, 0 once it is over; five minutes after a kind-1 draw wait1 is
    // 600 - 300 = 300.
    static std::string Shown(int num, int wait1, int wait2, int wait3) {
        return PlayerLog::Client(emLogic_GetHero, GetHero::kGetHeroInfoReply,
                                 "{[\"gethero1_num\"]=" + std::to_string(num) +
                                     ",[\"gethero1_interval\"]=" + std::to_string(wait1) +
                                     ",[\"gethero2_interval\"]=" + std::to_string(wait2) +
                                     ",[\"gethero3_interval\"]=" + std::to_string(wait3) + "}");
    }
    // Expected insert of a fresh template-102 hero; id is the player's next hero id, 1 for the
    // first draw and rising by one with each later draw.
    static std::string Insert102(int id) {
        return PlayerLog::Sql(
            "insert into HeroTable(playerid,id,tempid,level,exp,rank,potent,breakthrough,star,"
            "wxjj,inedia,hp,attack,defend,magic,crit,holdcrit,miss,hit,shield,brokenshield,hpup,"
            "attackup,defendup,magicup,skill,weapon,armour,ornament,helm) values(42301," +
            std::to_string(id) +
            ",102,1,0,2,0,0,0,0,0,300,60,30,20,1,1,1,1,1,1,30,6,3,2,'{[1]=0}',0,0,0,0)");
    }
};

TEST_F(GetHeroTest, FreeKindOneDrawsAreTenMinutesApartAndThreeADay) {
    Player player(42301);
    LoadWith(player, {}, {});
    PlayerLog log;
    // The first free draw saves count 1 and its time, inserts hero 1 and then replies code 0, in
    // that order.
    const int64_t nine = SetNow("2015-01-02 09:00:00");
    Draw(player, 1, true);
    EXPECT_EQ(log.Take(),
              (Strings{StateSaved(1, nine, 0, 0), Insert102(1), Drawn(1, true, 0, 102)}));

    // Five minutes on, 300 of the 600 seconds remain: the draw is refused with code 1, nothing is
    // saved, and Info shows the count still at 1.
    SetNow("2015-01-02 09:05:00");
    Draw(player, 1, true);
    Info(player);
    EXPECT_EQ(log.Take(), (Strings{Drawn(1, true, 1), Shown(1, 300, 0, 0)}));

    // At exactly ten minutes the draw goes through; gethero1_time stays at nine, the day's first
    // draw, while only the count rises.
    SetNow("2015-01-02 09:10:00");
    Draw(player, 1, true);
    EXPECT_EQ(log.Take(),
              (Strings{StateSaved(2, nine, 0, 0), Insert102(2), Drawn(1, true, 0, 102)}));
    SetNow("2015-01-02 09:20:00");
    Draw(player, 1, true);
    EXPECT_EQ(log.Take(),
              (Strings{StateSaved(3, nine, 0, 0), Insert102(3), Drawn(1, true, 0, 102)}));

    // The day's number is used up, cooldown or not, until local midnight.
    for (const char* later : {"2015-01-02 09:40:00", "2015-01-02 23:59:59"}) {
        SCOPED_TRACE(later);
        SetNow(later);
        Draw(player, 1, true);
        Info(player);
        EXPECT_EQ(log.Take(), (Strings{Drawn(1, true, 1), Shown(3, 0, 0, 0)}));
    }
    // Just past midnight the Info request alone resets the day, saving zeros before it replies;
    // the next draw then starts the count again from the new time, which is also kept as the last
    // free draw.
    const int64_t midnight = SetNow("2015-01-03 00:00:01");
    Info(player);
    EXPECT_EQ(log.Take(), (Strings{StateSaved(0, 0, 0, 0), Shown(0, 0, 0, 0)}));
    Draw(player, 1, true);
    EXPECT_EQ(log.Take(),
              (Strings{StateSaved(1, midnight, 0, 0), Insert102(4), Drawn(1, true, 0, 102)}));
    EXPECT_EQ(Draws(player)->GetGethero1Lastfree(), midnight);
}

TEST_F(GetHeroTest, AFreeKindTwoDrawWaitsItsHoursNotTheDay) {
    Player player(42301);
    LoadWith(player, {}, {});
    PlayerLog log;
    const int64_t noon = SetNow("2015-01-02 12:00:00");
    Draw(player, 2, true);
    EXPECT_EQ(log.Take(),
              (Strings{StateSaved(0, 0, noon, 0), Insert102(1), Drawn(2, true, 0, 102)}));

    // The day change resets nothing for kind 2: a draw just after midnight is refused and only its
    // reply is logged.
    SetNow("2015-01-03 00:00:01");
    Draw(player, 2, true);
    EXPECT_EQ(log.Take(), (Strings{Drawn(2, true, 1)}));
    SetNow("2015-01-03 11:59:59");
    Info(player);
    EXPECT_EQ(log.Take(), (Strings{Shown(0, 0, 1, 0)}));

    // At exactly 24 hours the expired time is first saved as 0 and then the draw saves its own
    // time, so two updates come before the insert.
    const int64_t next = SetNow("2015-01-03 12:00:00");
    Draw(player, 2, true);
    EXPECT_EQ(log.Take(), (Strings{StateSaved(0, 0, 0, 0), StateSaved(0, 0, next, 0), Insert102(2),
                                   Drawn(2, true, 0, 102)}));
}

TEST_F(GetHeroTest, APaidDrawChangesNoFreeDrawStateAndWorksDuringACooldown) {
    Player player(42301);
    LoadWith(player, {}, {.gold = 110});
    PlayerLog log;
    const int64_t nine = SetNow("2015-01-02 09:00:00");
    Draw(player, 1, true);
    log.Take();
    // A paid kind-2 draw a minute into the kind-1 cooldown is not blocked by it.
    SetNow("2015-01-02 09:01:00");
    Draw(player, 2, false);
    // A day after the load the points are full again: the first save of the money saves
    // them on their own first.
    EXPECT_EQ(log.Take(),
              (Strings{MoneySaved(10, 0, kFullPoints), MoneySaved(10, 0, kFullPoints),
                       PlayerLog::Client(emLogic_Gold, Gold::kGoldChanged, R"({["gold"]=10})"),
                       Insert102(2), Drawn(2, false, 0, 102)}));
    // Gold exactly the price leaves none; then it is short.
    Draw(player, 1, false);
    // The 10 gold left pays a kind-1 draw exactly and leaves 0; the second paid draw is refused
    // with code 2, with no save and no gold message.
    Draw(player, 1, false);
    EXPECT_EQ(log.Take(),
              (Strings{MoneySaved(0, 0, kFullPoints),
                       PlayerLog::Client(emLogic_Gold, Gold::kGoldChanged, R"({["gold"]=0})"),
                       Insert102(3), Drawn(1, false, 0, 102), Drawn(1, false, 2)}));
    // The paid draws left every free-draw field as the free draw at nine set it, and a paid kind-2
    // draw sets no kind-2 time.
    EXPECT_EQ(Draws(player)->GetGethero1Num(), 1);
    EXPECT_EQ(Draws(player)->GetGethero1Time(), nine);
    EXPECT_EQ(Draws(player)->GetGethero1Lastfree(), nine);
    EXPECT_EQ(Draws(player)->GetGethero2Time(), 0);
}

TEST_F(GetHeroTest, AnyNumberButZeroAsksForTheFreeDraw) {
    Player player(42301);
    LoadWith(player, {}, {.gold = 500});
    PlayerLog log;
    Data request = Request({{"n", 2}});
    // 2^32 has all of its low 32 bits zero, yet the draw must still count as free: the kind-2 time
    // becomes the fixture's kNow and no gold is taken. The handler writes its reply code into this
    // same request, which is where it is read back.
    request["isfree"] = int64_t{1} << 32;
    player.OnMessage(emLogic_GetHero, GetHero::kGetHero123, request);
    EXPECT_EQ(Draws(player)->GetGethero2Time(), kNow);
    EXPECT_EQ(player.GetLogic<Gold>()->GetGold(), 500);
    EXPECT_EQ(request["code"].ToInt(), 0);
}

TEST_F(GetHeroTest, AMaterialDrawTakesOneUnitAndTheMaterialChoosesThePool) {
    Player player(42301);
    LoadWith(player, {}, {.material = "{[9002]=1,[9003]=2}"});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    // 9003 is the kind-3 material, so pool 3 gives template 101; one of its two units is taken,
    // and the saved material shows one left.
    Data request = Request({{"materialid", 9003}});
    player.OnMessage(emLogic_GetHero, GetHero::kGetHero123Material, request);
    const Strings lines = log.Take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], MaterialSaved("{[9002]=1,[9003]=1}"));
    EXPECT_EQ(lines[3], PlayerLog::Client(emLogic_GetHero, GetHero::kGetHero123MaterialReply,
                                          R"({["materialid"]=9003,["code"]=0,["heroid"]=101})"));
    EXPECT_EQ(Of(player)->GetHero(1)->tempid, 101);
    EXPECT_TRUE(capture.ConsoleLines().empty());
    EXPECT_EQ(Draws(player)->GetGethero1Num() + Draws(player)->GetGethero3Time(), 0);
}

TEST_F(GetHeroTest, TheDrawnTemplateIsThePoolsNextDrawForTheSeed) {
    // Two groups of equal ratio with different heroes, so which template comes out depends on the
    // generator.
    LoadXml<GetHero3_xml>("GetHero3.xml", R"(<GetHeroList>
        <GetHero ratio="0.5"><Hero tempid="101"/><Hero tempid="102"/></GetHero>
        <GetHero ratio="0.5"><Hero tempid="103"/><Hero tempid="102"/></GetHero></GetHeroList>)");
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        // Seeding, asking the config for its pick, then seeding again just before the draw makes
        // the draw start from the same generator state, whatever the player's load in between used
        // up, so the drawn hero must match.
        Talvik::srand(seed);
        const int expected = Talvik::SSingleton<GetHero3_xml>::Instance()->GetRandom();
        Player player(42301);
        LoadWith(player, {}, {.gold = 300});
        korvath_test::OutputCapture capture;
        Talvik::srand(seed);
        Draw(player, 3, false);
        ASSERT_EQ(Of(player)->GetHeros().size(), 1u);
        EXPECT_EQ(Of(player)->GetHeros().begin()->second->tempid, expected);
    }
}

TEST_F(GetHeroTest, EachRefusalPaysAndCountsNothing) {
    struct Case {
        const char* name;
        const char* pool;  // the pool of the kind drawn
        const char* setting;
        int kind;  // GetHero::kGetHero123 or kGetHero123Material
        Data request;
        Strings printed;
        Strings log;
    };
    // Kinds outside 1 to 3, an empty pool or a missing template print an error and send no reply;
    // a paid draw short of gold and a material the player lacks reply with a code and print
    // nothing.
    const Case cases[] = {
        {"kind 0",
         kPool102,
         "",
         GetHero::kGetHero123,
         Request({{"n", 0}, {"isfree", 1}}),
         {"GetHero::C_QZ_GET_HERO123 错误1"},
         {}},
        {"kind 4",
         kPool102,
         "",
         GetHero::kGetHero123,
         Request({{"n", 4}, {"isfree", 0}}),
         {"GetHero::C_QZ_GET_HERO123 错误1"},
         {}},
        {"a free draw from an empty pool",
         kEmptyPool,
         "",
         GetHero::kGetHero123,
         Request({{"n", 1}, {"isfree", 1}}),
         {"GetHero::C_QZ_GET_HERO123 错误2"},
         {}},
        {"a paid draw from an empty pool",
         kEmptyPool,
         "",
         GetHero::kGetHero123,
         Request({{"n", 1}, {"isfree", 0}}),
         {"GetHero::C_QZ_GET_HERO123 错误2"},
         {}},
        {"a free draw of a template that is gone",
         kPoolOfAMissingTemplate,
         "",
         GetHero::kGetHero123,
         Request({{"n", 1}, {"isfree", 1}}),
         {"GetHero::C_QZ_GET_HERO123 错误2"},
         {}},
        {"a paid draw short of gold",
         kPool102,
         "def_gethero1_money = 501",
         GetHero::kGetHero123,
         Request({{"n", 1}, {"isfree", 0}}),
         {},
         {Drawn(1, false, 2)}},
        {"a material no draw accepts",
         kPool102,
         "",
         GetHero::kGetHero123Material,
         Request({{"materialid", 9002}}),
         {"GetHero::C_QZ_GET_HERO123_MATERIAL 错误1"},
         {}},
        {"a draw material the player lacks",
         kPool102,
         "",
         GetHero::kGetHero123Material,
         Request({{"materialid", 9003}}),
         {},
         {PlayerLog::Client(emLogic_GetHero, GetHero::kGetHero123MaterialReply,
                            R"({["materialid"]=9003,["code"]=1})")}},
        {"a material draw from an empty pool",
         kEmptyPool,
         "",
         GetHero::kGetHero123Material,
         Request({{"materialid", 9001}}),
         {"GetHero::C_QZ_GET_HERO123_MATERIAL 错误2"},
         {}},
        {"an accepted material that chooses no pool",
         kPool102,
         "def_gethero1_materia2 = 9004",
         GetHero::kGetHero123Material,
         Request({{"materialid", 9004}}),
         {"GetHero::C_QZ_GET_HERO123_MATERIAL 错误2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's pool replaces pool 1, the one that kind 1 and material 9001 draw from.
        LoadPools(c.pool, kPool102, kPool101);
        // 9002 is no longer a draw material; 9003 is one the player lacks.
        ASSERT_EQ(luaL_dostring(Lua()->State(), "def_gethero1_materia2 = 9005"), 0);
        // An empty setting runs as an empty chunk; otherwise it overrides a value, such as a price
        // of 501 against the 500 gold, or 9004 as an accepted material.
        ASSERT_EQ(luaL_dostring(Lua()->State(), c.setting), 0);
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua()));
        Player player(42301);
        LoadWith(player, {}, {.material = "{[9001]=1,[9002]=1,[9004]=1}", .gold = 500});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = c.request;
        player.OnMessage(emLogic_GetHero, c.kind, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        Strings expected = c.log;
        EXPECT_EQ(log.Take(), expected);
        // Whatever the refusal, materials, gold, the free count, the last free time and the hero
        // list must all be exactly as loaded.
        EXPECT_EQ(Materials(player), "{[9001]=1,[9002]=1,[9004]=1}");
        EXPECT_EQ(player.GetLogic<Gold>()->GetGold(), 500);
        EXPECT_EQ(Draws(player)->GetGethero1Num(), 0);
        EXPECT_EQ(Draws(player)->GetGethero1Lastfree(), 0);
        EXPECT_TRUE(Of(player)->GetHeros().empty());
    }
}

}  // namespace
