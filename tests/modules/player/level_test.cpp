/*
 * Checks the Level logic of a Player: its state when new, what DBRead takes from the player row,
 * how AddExp climbs the level table while paying each level and queuing its reward, and how
 * pending rewards are listed and taken. Each test loads player 42301 from a hand-written row, then
 * compares the exact PlayerLog lines (saves and client pushes) and the captured console text.
 * LevelUpTest loads its own four-level table and Level.xml before each test, so every expected
 * number comes from those tables and its Load defaults.
 */
#include "game/modules/player/level.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_e.h"
#include "game/config/level_xml.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using Talvik::Data;

class LevelTest : public korvath_test::ModuleTest {};

TEST_F(LevelTest, ANewPlayerIsAtLevelOneWithNothingPending) {
    Player player(42301);
    const Level* level = player.GetLogic<Level>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLogicId(), 11);
    EXPECT_EQ(level->GetName(), "Level");
    EXPECT_EQ(level->GetLevel(), 1);
    EXPECT_EQ(level->GetExp(), 0);
    EXPECT_TRUE(level->GetLevelReward().empty());
}

TEST_F(LevelTest, DBReadTakesTheLevelTheExpAndThePendingLevels) {
    struct Case {
        const char* name;
        const char* row;
        int level;
        int exp;
        std::set<int> pending;
        bool failed;
    };
    // The stored list's values are gathered into a set, so the duplicate 5 in the first case
    // yields {5, 10}. An empty string means nothing pending and does not fail. A list cut short or
    // holding strings fails the load, yet level and exp are still taken from the same row.
    const Case cases[] = {
        {"every column",
         R"({["quhao"]=301,["level"]=12,["exp"]=340,["levelreward"]="{[1]=5,[2]=10,[3]=5}"})",
         12,
         340,
         {5, 10},
         false},
        {"an empty list",
         R"({["quhao"]=301,["level"]=3,["exp"]=0,["levelreward"]=""})",
         3,
         0,
         {},
         false},
        {"a broken list",
         R"({["quhao"]=301,["level"]=3,["exp"]=9,["levelreward"]="{[1]="})",
         3,
         9,
         {},
         true},
        {"a list of texts",
         R"({["quhao"]=301,["level"]=3,["exp"]=9,["levelreward"]="{[1]='a'}"})",
         3,
         9,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        // The outer row must parse, so in the failing cases only the levelreward text, itself a
        // serialized list, can break the load.
        ASSERT_TRUE(Talvik::SSerialize::FromString(data["player"], c.row));
        korvath_test::OutputCapture capture;
        player.DBRead(data);
        const Level* level = player.GetLogic<Level>();
        EXPECT_EQ(level->GetLevel(), c.level);
        EXPECT_EQ(level->GetExp(), c.exp);
        EXPECT_EQ(level->GetLevelReward(), c.pending);
        // A list that does not read back fails the load, naming where it is stored.
        EXPECT_EQ(player.LoadFailed(), c.failed);
        // Comparing the search result with failed means a good load prints no such line, while a
        // failed one names player 42301's Player row and the levelreward column.
        EXPECT_EQ(
            capture.ConsoleText().find("玩家数据无法读取,playerid=42301,table=Player,row=42301,"
                                       "column=levelreward") != std::string::npos,
            c.failed);
    }
}

}  // namespace

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

// Levels 2 (100 exp, 10 gold) and 3 (200 exp, 50 silver) up to 4 (400 exp, the highest);
// level 2 has a Level.xml reward of 5 bound gold, level 3 none.
class LevelUpTest : public korvath_test::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // A row's exp is what reaching that level from the one below costs: from level 1, 350 exp
        // buys level 2 for 100 and level 3 for 200, leaving 50, while level 4 would need 400.
        LoadExcel(Talvik::SSingleton<Level_E>::Instance(), "Level_E",
                  "level\texp\tgold\tsilver\tbindgold\n"
                  "1\t0\t0\t0\t0\n"
                  "2\t100\t10\t0\t0\n"
                  "3\t200\t0\t50\t0\n"
                  "4\t400\t0\t0\t0\n");
        LoadXml<Level_xml>(
            "Level.xml",
            R"(<LevelList><Level level="2"><Bindgold value="5"/></Level></LevelList>)");
    }

    // Player 42301 at the level with the exp, 10 of 33 action points, 7 gold, 8000 silver,
    // 9 bound gold, online.
    std::unique_ptr<Player> Load(int level, int exp, const char* levelreward = "") {
        auto player = std::make_unique<Player>(42301);
        Data data;
        data["player"]["quhao"] = 301;
        data["player"]["level"] = level;
        data["player"]["exp"] = exp;
        data["player"]["levelreward"] = levelreward;
        data["player"]["gold"] = 7;
        data["player"]["silver"] = 8000;
        data["player"]["bindgold"] = 9;
        data["player"]["at"] = 10;
        // The socket is set after DBRead, so later pushes appear in the log as client lines next
        // to the saves.
        player->DBRead(data);
        player->SetSocketID(0x01000001u);
        return player;
    }

    // The common save of the shared row values. Below the cap the points' clock has run
    // since the load; at the cap it has stopped.
    static std::string Row(int level, int exp, int gold, int silver, int bindgold, int at) {
        // attime follows at: below the cap of 33 that maxat reports it is the fixture's kNow, and
        // at 33 it is 0. So Row(2, 250, 17, 8000, 9, 10) ends at=10,attime=kNow, and the row after
        // the refill ends at=33,attime=0.
        return "key 4_42301_0 update Player set level=" + std::to_string(level) +
               ",exp=" + std::to_string(exp) + ",gold=" + std::to_string(gold) +
               ",silver=" + std::to_string(silver) + ",bindgold=" + std::to_string(bindgold) +
               ",at=" + std::to_string(at) + ",attime=" + std::to_string(at < 33 ? kNow : 0) +
               ",power=0,dex=0 where playerid=42301";
    }
    // The pending set is saved by its own statement, and an emptied set is written as '' rather
    // than {}.
    static std::string Pending(const char* list) {
        return "sql update Player set levelreward='" + std::string(list) + "' where playerid=42301";
    }
    static std::string LevelData(int level, int exp, const char* expup) {
        return PlayerLog::Client(11, 0,
                                 "{[\"level\"]=" + std::to_string(level) +
                                     ",[\"exp\"]=" + std::to_string(exp) + ",[\"maxlevel\"]=4," +
                                     expup + "[\"maxheropos\"]=3,[\"canuseherox\"]=0}");
    }
};

TEST_F(LevelUpTest, ExpRisesLevelByLevelPayingEachOneAndSavingOnceAtTheEnd) {
    std::unique_ptr<Player> player = Load(1, 0);
    PlayerLog log;
    // 350 - 100 = 250 at level 2, paid 10 gold (7 to 17) and refilled from 10 to 33 points. Then
    // 250 - 200 = 50 at level 3, paid 50 silver (8000 to 8050), with no refill push since the
    // points are already 33. Level 4 costs 400, more than 50, so the climb stops and the push
    // carries expup 400.
    player->GetLogic<Level>()->AddExp(350);
    EXPECT_EQ(
        log.Take(),
        (Lines{
            // Level 2: its gold, its push, the points refilled, its reward kept.
            Row(2, 250, 17, 8000, 9, 10),
            PlayerLog::Client(12, 0, R"({["gold"]=17})"),
            PlayerLog::Client(11, 1, R"({["level"]=2,["gold"]=10,["silver"]=0,["bindgold"]=0})"),
            Row(2, 250, 17, 8000, 9, 33),
            PlayerLog::Client(13, 0, R"({["at"]=33,["maxat"]=33})"),
            Pending("{[1]=2}"),
            // Level 3: its silver, its push, the points already full.
            Row(3, 50, 17, 8050, 9, 33),
            PlayerLog::Client(12, 1, R"({["silver"]=8050})"),
            PlayerLog::Client(11, 1, R"({["level"]=3,["gold"]=0,["silver"]=50,["bindgold"]=0})"),
            LevelData(3, 50, R"(["expup"]=400,)"),
            Row(3, 50, 17, 8050, 9, 33),
        }));
    EXPECT_EQ(player->GetLogic<Level>()->GetLevelReward(), (std::set<int>{2}));
}

TEST_F(LevelUpTest, TheHighestLevelTakesNoMoreExp) {
    struct Case {
        const char* name;
        int level, exp, n;
        int endLevel, endExp;
        bool changed;
    };
    // Reaching level 4 drops the rest (50 + 1000 - 400 would leave 650). A level past the table's
    // last row takes nothing, and a negative amount only lowers exp, 50 - 80 = -30, at level 3.
    // The last case starts 647 below INT_MAX, so adding 1000 passes the int range, yet the result
    // must still be level 4 with 0 exp.
    const Case cases[] = {
        {"reaching the highest drops the rest", 3, 50, 1000, 4, 0, true},
        {"at the highest", 4, 0, 500, 4, 0, false},
        {"past the highest (the GM's level)", 9, 3, 500, 9, 3, false},
        {"nothing", 2, 10, 0, 2, 10, false},
        {"a negative amount never lowers the level", 3, 50, -80, 3, -30, true},
        {"the top of the int range", 3, 2147483000, 1000, 4, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Player> player = Load(c.level, c.exp);
        PlayerLog log;
        Level* level = player->GetLogic<Level>();
        level->AddExp(c.n);
        EXPECT_EQ(level->GetLevel(), c.endLevel);
        EXPECT_EQ(level->GetExp(), c.endExp);
        const Lines lines = log.Take();
        if (!c.changed) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_GE(lines.size(), 2u);
        // rfind from position 0 is a starts-with test: the last line must be the save of the final
        // level and exp, whatever columns follow.
        EXPECT_EQ(lines.back().rfind(
                      "key 4_42301_0 update Player set level=" + std::to_string(c.endLevel) +
                          ",exp=" + std::to_string(c.endExp) + ",",
                      0),
                  0u)
            << lines.back();
    }
}

TEST_F(LevelUpTest, AGapInTheTableStopsTheRise) {
    LoadExcel(Talvik::SSingleton<Level_E>::Instance(), "Level_E",
              "level\texp\tgold\tsilver\tbindgold\n1\t0\t0\t0\t0\n2\t100\t0\t0\t0\n"
              "4\t400\t0\t0\t0\n");
    std::unique_ptr<Player> player = Load(1, 0);
    PlayerLog log;
    // 5000 - 100 = 4900 at level 2. With no row for level 3 the climb stops there and keeps all
    // 4900, even though level 4's row exists.
    player->GetLogic<Level>()->AddExp(5000);
    EXPECT_EQ(player->GetLogic<Level>()->GetLevel(), 2);
    EXPECT_EQ(player->GetLogic<Level>()->GetExp(), 4900);
    // Gold stays 7 because this table pays nothing at level 2, but the points are still refilled
    // to 33.
    EXPECT_EQ(log.Take().back(), Row(2, 4900, 7, 8000, 9, 33));
}

TEST_F(LevelUpTest, TheLineUpOpensByLevel) {
    ASSERT_EQ(luaL_dostring(Lua()->State(),
                            "def_level_hero_4 = 10 def_level_hero_5 = 20 "
                            "def_level_hero_6 = 30 def_level_herox = 35"),
              0);
    // Three positions are open below 10, with one more at each threshold up to 6 at 30; 35 opens
    // the extra hero but no seventh position.
    const std::pair<int, int> cases[] = {{1, 3},  {9, 3},  {10, 4}, {19, 4},
                                         {20, 5}, {30, 6}, {35, 6}};
    for (const auto& [at, positions] : cases) {
        SCOPED_TRACE(at);
        std::unique_ptr<Player> player = Load(at, 0);
        EXPECT_EQ(player->GetLogic<Level>()->GetMaxHeroPos(), positions);
        EXPECT_EQ(player->GetLogic<Level>()->CanUseHerox(), at >= 35);
    }
}

TEST_F(LevelUpTest, APendingRewardIsTakenOnce) {
    std::unique_ptr<Player> player = Load(3, 0, "{[1]=2,[2]=3}");
    Level* level = player->GetLogic<Level>();
    PlayerLog log;
    Data ask;
    level->OnMessage(Level::kGetLevel, ask);
    EXPECT_EQ(log.Take(), (Lines{PlayerLog::Client(11, 3, "{[1]=2,[2]=3}")}));

    korvath_test::OutputCapture output;
    // The second take of level 2 finds it no longer pending, so it prints the error line and logs
    // nothing.
    for (int time = 0; time < 2; ++time) {
        Data take;
        take["level"] = 2;
        level->OnMessage(Level::kGetLevelReward, take);
    }
    // Level 3 has no reward in the table: taking it removes it and gives nothing.
    Data take3;
    take3["level"] = 3;
    level->OnMessage(Level::kGetLevelReward, take3);
    // Only the first take of level 2 pays: 5 bound gold (9 to 14) is saved with at still 10 and
    // pushed, and the list is rewritten as {[1]=3}. Taking level 3 only rewrites the list, now
    // empty and saved as ''.
    EXPECT_EQ(log.Take(),
              (Lines{Row(3, 0, 7, 8000, 14, 10), PlayerLog::Client(12, 2, R"({["bindgold"]=14})"),
                     Pending("{[1]=3}"), Pending("")}));
    EXPECT_NE(output.ConsoleText().find("Level::C_QZ_GET_LEVEL_REWARD 错误1"), std::string::npos);
    EXPECT_TRUE(level->GetLevelReward().empty());
    Data none;
    level->OnMessage(Level::kGetLevel, none);
    EXPECT_EQ(log.Take(), (Lines{PlayerLog::Client(11, 3, "{}")}));
}

}  // namespace
