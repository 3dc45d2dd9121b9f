// The battle line-up of the player's base information: the client's line-up request with
// its refusals, the save and push, the line-up as the login and the hero table see it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_e.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/player/base_info.h"
#include "modules/hero/hero_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using korvath_test::StoredHero;
using Strings = std::vector<std::string>;
using Talvik::Data;

class LineupTest : public korvath_test::HeroTest {
  protected:
    void SetUp() override {
        HeroTest::SetUp();
        // Five templates, so that a full line-up and its extra hero can all differ.
        LoadExcel(Talvik::SSingleton<Hero_E>::Instance(), "Hero_E",
                  "tempid\tname\trank\tskill\trace\thp\tattack\tdefend\tmagic\tcrit\tholdcrit\t"
                  "miss\thit\tshield\tbrokenshield\thpup\tattackup\tdefendup\tmagicup\n"
                  "101\tfirst\t1\t0\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n"
                  "102\tsecond\t1\t0\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n"
                  "103\tthird\t1\t0\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n"
                  "104\tfourth\t1\t0\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n"
                  "105\tfifth\t1\t0\t1\t500\t100\t50\t40\t9\t8\t7\t6\t5\t4\t50\t10\t5\t4\n");
    }

    static BaseInfo* Info(Player& player) { return player.GetLogic<BaseInfo>(); }

    // Player 42301 at the level with heroes 1-5 of templates 101-105 and hero 6 of 101 again,
    // its stored line-up and extra hero.
    static void LoadPlayer(Player& player, int level, const char* lineup = "{[1]=2}",
                           int herox = 0) {
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["yuanshiquhao"] = 301;
        data["player"]["level"] = level;
        data["player"]["hero"] = lineup;
        data["player"]["herox"] = herox;
        // Hero 6 shares template 101 with hero 1, which lets the cases reach the
        // one-hero-per-template refusal and the free-hero query.
        const StoredHero heros[] = {{.id = 1, .tempid = 101}, {.id = 2, .tempid = 102},
                                    {.id = 3, .tempid = 103}, {.id = 4, .tempid = 104},
                                    {.id = 5, .tempid = 105}, {.id = 6, .tempid = 101}};
        // Hero rows go under the HeroTable logic's key, which is where DBRead takes that table's
        // rows from.
        for (const StoredHero& h : heros)
            data[static_cast<int>(emLogic_HeroTable)].Push(Row(h));
        player.DBRead(data);
        ASSERT_FALSE(player.LoadFailed());
        // The socket is set only after the load, so later pushes reach the log.
        player.SetSocketID(0x01000001u);
    }

    static Data Request(const char* text) {
        Data request;
        // EXPECT rather than ASSERT: a text that fails to parse is reported, and the case goes on
        // with whatever request holds.
        EXPECT_TRUE(Talvik::SSerialize::FromString(request, text)) << text;
        return request;
    }

    // Entry(1, 3, 103) gives {["pos"]=1,["id"]=3,["tempid"]=103}, one element of the pushed
    // line-up.
    static std::string Entry(int pos, int id, int tempid) {
        return "{[\"pos\"]=" + std::to_string(pos) + ",[\"id\"]=" + std::to_string(id) +
               ",[\"tempid\"]=" + std::to_string(tempid) + "}";
    }
};

// Each refusal is printed with its number; nothing is answered, written or changed.
TEST_F(LineupTest, RefusedLineupsArePrintedAndChangeNothing) {
    struct Case {
        const char* name;
        int level;
        const char* request;
        int code;  // 0: nothing printed either
    };
    // In these cases code 1 is a position out of range, not a number, or more positions than the
    // level opens. Code 2 is a line-up hero that is no owned int id, 3 a hero twice, and 4 a
    // line-up missing position 1 or with a gap. Codes 5 to 7 are an extra hero below its level,
    // unowned, or also in the line-up, and 8 is two heroes of one template. 4294967297 is 2^32 +
    // 1, which cut to 32 bits would name owned hero 1. A missing, empty or non-table line-up is
    // refused without any line.
    const Case cases[] = {
        {"a gap", 1, R"({["hero"]={[1]=1,[3]=3},["herox"]=0})", 4},
        {"no position 1", 1, R"({["hero"]={[2]=1},["herox"]=0})", 4},
        {"position 0", 1, R"({["hero"]={[0]=1},["herox"]=0})", 1},
        {"a negative position", 1, R"({["hero"]={[-1]=1},["herox"]=0})", 1},
        {"a position that is no number", 1, R"({["hero"]={["a"]=1},["herox"]=0})", 1},
        {"four positions where three are open", 1, R"({["hero"]={[1]=1,[2]=2,[3]=3,[4]=4}})", 1},
        {"seven positions at the top", 20,
         R"({["hero"]={[1]=1,[2]=2,[3]=3,[4]=4,[5]=5,[6]=6,[7]=7}})", 1},
        {"a hero the player lacks", 1, R"({["hero"]={[1]=1,[2]=99}})", 2},
        {"a hero id that is no number", 1, R"({["hero"]={[1]="1"}})", 2},
        {"a hero id past the int range", 1, R"({["hero"]={[1]=4294967297}})", 2},
        {"one hero twice", 1, R"({["hero"]={[1]=1,[2]=1},["herox"]=0})", 3},
        {"an extra hero below its level", 19, R"({["hero"]={[1]=1},["herox"]=2})", 5},
        {"an extra hero the player lacks", 20, R"({["hero"]={[1]=1},["herox"]=99})", 6},
        {"an extra hero that is no number", 20, R"({["hero"]={[1]=1},["herox"]="2"})", 6},
        {"the extra hero in the line-up", 20, R"({["hero"]={[1]=1,[2]=2},["herox"]=1})", 7},
        {"two heroes of one template", 1, R"({["hero"]={[1]=1,[2]=6},["herox"]=0})", 8},
        {"an extra hero of a line-up template", 20, R"({["hero"]={[1]=1},["herox"]=6})", 8},
        {"an empty line-up", 20, R"({["hero"]={},["herox"]=3})", 0},
        {"no line-up", 20, R"({["herox"]=3})", 0},
        {"a line-up that is no table", 20, R"({["hero"]=1,["herox"]=3})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadPlayer(player, c.level);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Request(c.request);
        // 4 is also the id the line-up push carries.
        player.OnMessage(4, BaseInfo::kUpdateHeroList, request);
        const Strings printed =
            c.code == 0 ? Strings{}
                        : Strings{"BaseInfo::C_QZ_UPDATE_HERO_LIST 错误" + std::to_string(c.code)};
        // The console must hold exactly the one refusal line, or nothing for code 0.
        EXPECT_EQ(capture.ConsoleLines(), printed);
        EXPECT_EQ(log.Take(), Strings{});
        // The loaded line-up {[1]=2} with no extra hero must survive every refusal.
        EXPECT_EQ(Info(player)->GetHero(), (std::map<int, int>{{1, 2}}));
        EXPECT_EQ(Info(player)->GetHerox(), 0);
    }
}

// An accepted line-up replaces the old one whole, is saved, then pushed.
TEST_F(LineupTest, AcceptedLineupsAreSavedThenPushed) {
    struct Case {
        const char* name;
        int level;
        const char* request;
        std::map<int, int> hero;
        int herox;
        Strings log;
    };
    // Positions may arrive in any order and are saved in position order. A missing herox key saves
    // 0. Hero 6 may stand at position 1 because its template twin, hero 1, is not in the line-up.
    // The pushed extra hero carries only id and tempid, no pos.
    const Case cases[] = {
        {"one hero, no extra hero key",
         1,
         R"({["hero"]={[1]=3}})",
         {{1, 3}},
         0,
         {PlayerLog::Sql("update Player set hero='{[1]=3}',herox=0 where playerid=42301"),
          PlayerLog::Client(4, 3, "{[\"hero\"]={[1]=" + Entry(1, 3, 103) + "}}")}},
        {"four positions open at level 5",
         5,
         R"({["hero"]={[4]=4,[2]=2,[3]=3,[1]=1},["herox"]=0})",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
         0,
         {PlayerLog::Sql(
              "update Player set hero='{[1]=1,[2]=2,[3]=3,[4]=4}',herox=0 where playerid=42301"),
          PlayerLog::Client(4, 3,
                            "{[\"hero\"]={[1]=" + Entry(1, 1, 101) + ",[2]=" + Entry(2, 2, 102) +
                                ",[3]=" + Entry(3, 3, 103) + ",[4]=" + Entry(4, 4, 104) + "}}")}},
        {"with an extra hero at level 20",
         20,
         R"({["hero"]={[1]=6,[2]=2},["herox"]=5})",
         {{1, 6}, {2, 2}},
         5,
         {PlayerLog::Sql("update Player set hero='{[1]=6,[2]=2}',herox=5 where playerid=42301"),
          PlayerLog::Client(4, 3,
                            "{[\"hero\"]={[1]=" + Entry(1, 6, 101) + ",[2]=" + Entry(2, 2, 102) +
                                "},[\"herox\"]={[\"id\"]=5,[\"tempid\"]=105}}")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadPlayer(player, c.level);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Request(c.request);
        player.OnMessage(4, BaseInfo::kUpdateHeroList, request);
        EXPECT_EQ(capture.ConsoleLines(), Strings{});
        // In each case the save statement comes before the push.
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Info(player)->GetHero(), c.hero);
        EXPECT_EQ(Info(player)->GetHerox(), c.herox);
    }
}

// The hero table asks the line-up which heroes are free.
TEST_F(LineupTest, TheHeroTableSeesTheLineupAndTheExtraHero) {
    Player player(42301);
    LoadPlayer(player, 20, "{[1]=1,[2]=2}", 5);
    const BaseInfo* info = Info(player);
    struct Case {
        int id;
        bool in;
    };
    // The extra hero counts as in the line-up; an unassigned hero and id 0 do not.
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{5, true}, Case{6, false},
                          Case{3, false}, Case{0, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(info->IsInLineup(c.id), c.in);
    }
    // Of the two template-101 heroes, hero 1 is in the line-up, so only hero 6 is free.
    const std::map<int, Hero*> free = player.GetLogic<HeroTable>()->GetFreeHerosByTempid(101);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free.begin()->first, 6);
    // Without an extra hero, 0 is not in the line-up.
    Player other(42301);
    LoadPlayer(other, 1, "{[1]=1}", 0);
    // With herox 0 meaning no extra hero, asking about id 0 must not match it.
    EXPECT_FALSE(Info(other)->IsInLineup(0));
}

// A stored line-up naming a hero the player no longer owns shows the others, and the
// login data carries the line-up between dex and the maximum power.
TEST_F(LineupTest, HeroDataLeavesOutHeroesThePlayerLacks) {
    struct Case {
        const char* name;
        const char* lineup;
        int herox;
        std::string data;
    };
    // An unowned line-up hero is skipped and the rest are renumbered from 1, so hero 2 at position
    // 2 appears under key 1 with pos still 2. An unowned extra hero drops the herox key, and an
    // empty stored line-up gives an empty hero table.
    const Case cases[] = {
        {"every hero owned", "{[1]=1,[2]=2}", 3,
         "{[\"hero\"]={[1]=" + Entry(1, 1, 101) + ",[2]=" + Entry(2, 2, 102) +
             "},[\"herox\"]={[\"id\"]=3,[\"tempid\"]=103}}"},
        {"a line-up hero and the extra hero missing", "{[1]=99,[2]=2}", 98,
         "{[\"hero\"]={[1]=" + Entry(2, 2, 102) + "}}"},
        {"no line-up", "", 0, "{[\"hero\"]={}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadPlayer(player, 20, c.lineup, c.herox);
        PlayerLog log;
        EXPECT_EQ(Talvik::SSerialize::ToString(Info(player)->GetHeroData()), c.data);
        // GetData nests the same hero data between dex and maxpower.
        EXPECT_EQ(Talvik::SSerialize::ToString(Info(player)->GetData()),
                  "{[\"name\"]=\"\",[\"power\"]=0,[\"dex\"]=0,[\"hero\"]=" + c.data +
                      ",[\"maxpower\"]=100}");
        // Building either answer saves and pushes nothing.
        EXPECT_EQ(log.Take(), Strings{});
    }
}

// SaveHero writes the line-up as it stands, unchecked, as the operators' console sets it.
TEST_F(LineupTest, SaveHeroWritesAnUncheckedPosition) {
    Player player(42301);
    LoadPlayer(player, 1, "{[1]=2}", 0);
    PlayerLog log;
    // Position 5 lies past the three open at level 1 and hero 99 is not owned, yet SetLineupHero
    // stores them.
    Info(player)->SetLineupHero(5, 99);
    Info(player)->SaveHero();
    // The save writes 99 at position 5 as it stands, while the push, like GetHeroData, leaves out
    // the unowned hero.
    EXPECT_EQ(log.Take(),
              (Strings{PlayerLog::Sql(
                           "update Player set hero='{[1]=2,[5]=99}',herox=0 where playerid=42301"),
                       PlayerLog::Client(4, 3, "{[\"hero\"]={[1]=" + Entry(1, 2, 102) + "}}")}));
}

}  // namespace
