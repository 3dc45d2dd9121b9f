// Stage battles against computer opponents: the report before the answer, stars by the
// winning round, action points and rewards only for a win, the daily limit, the order of
// play, the day's reset and the stages the engine cannot fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "game/core/player/player.h"
#include "game/modules/adventure/adventure.h"
#include "game/modules/player/at.h"
#include "game/modules/player/base_info.h"
#include "modules/adventure/adventure_battle_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;
using Talvik::Data;

// Every stage of chapter 1 is won with three stars and no battle today, so chapter 2 stage 1 is
// the stage to fight. The no-opponent case fights it and expects scene 21.
constexpr const char* kChapterOneWon = R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0",[4]="3,0"}})";
// Adds chapter 2 stage 1 with one star, which opens chapter 2 stage 2. The case whose scene 22
// names a rule the engine lacks fights that stage.
constexpr const char* kChapterTwoBegun =
    R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0",[4]="3,0"},[2]={[1]="1,0"}})";

// Builds the expected lines of stage battles: the report cut to its opening, the money row as
// these fights save it, and the battle answer with its added fields.
class StageBattleTest : public korvath_test::AdventureBattleTest {
  protected:
    // The report line shortened to its opening: the scene, its kind and its description.
    static std::string Opening(const std::string& line) {
        // Cutting at the first angle_init entry means only the scene part is compared, and the
        // rest of the report may vary. A line without that entry comes back whole.
        const size_t end = line.find(R"(,["angle_init"])");
        return end == std::string::npos ? line : line.substr(0, end);
    }
    // Writes the opening as Opening leaves it, ending where the scenedata table closes. In these
    // tests the scene id is chapter times ten plus stage: 11 for chapter 1 stage 1 and 14 for
    // stage 4.
    static std::string ReportOf(int sceneid, int chapter, int stage) {
        return "client 4.1 {[1]={[\"p\"]=0,[\"d\"]={[\"sceneid\"]=" + std::to_string(sceneid) +
               R"(,["scenetype"]=2,["scenedata"]={["chapter"]=)" + std::to_string(chapter) +
               R"(,["stage"]=)" + std::to_string(stage) + "}";
    }
    // What was sent, the report shortened to its opening.
    static Lines Shortened(Lines lines) {
        for (std::string& line : lines) {
            // rfind with position 0 is a starts-with test, so only report lines are shortened and
            // every other line is compared as sent.
            if (line.rfind("client 4.1 ", 0) == 0)
                line = Opening(line);
        }
        return lines;
    }
    // This row text carries level=1. Points below the cap of 33 carry attime=kNow, so
    // RowSaved(100, 0, 27) gives at=27,attime=kNow, while at=33 gives attime=0.
    static std::string RowSaved(int gold, int silver, int at) {
        return PlayerLog::Key(
            "4_42301_0", "update Player set level=1,exp=0,gold=" + std::to_string(gold) +
                             ",silver=" + std::to_string(silver) + ",bindgold=0,at=" +
                             std::to_string(at) + ",attime=" + std::to_string(at < 33 ? kNow : 0) +
                             ",power=0,dex=0 where playerid=42301");
    }
    // The battle answer, reply 28.10: the request's chapter and stage, seq 5, then the added code,
    // star and reward.
    static std::string Answer(int chapter, int stage, const std::string& added) {
        return PlayerLog::Client(28, 10,
                                 "{[\"chapter\"]=" + std::to_string(chapter) + ",[\"stage\"]=" +
                                     std::to_string(stage) + R"(,["seq"]=5)" + added + "}");
    }
};

// Trace from 33 points and no stored stage. The day's time is saved first, since adventuretime is
// 0, and then the report. The six points are taken (33 to 27) and saved before the silver reward
// is saved and pushed, so the row appears twice. The answer follows, then box 31 because the
// chapter total rose from 0 to 3, then the stage with 3 stars and one battle.
TEST_F(StageBattleTest, AWinSendsTheReportThenTheAnswerAndTakesPointsAndGivesTheReward) {
    Player player(42301);
    LoadFighter(player, {});
    PlayerLog log;
    Talvik::srand(7);
    Fight(player, 1, 1);
    EXPECT_EQ(Shortened(log.Take()),
              (Lines{TimeSaved(kNow), ReportOf(11, 1, 1), RowSaved(100, 0, 27), AtPushed(27),
                     RowSaved(100, 1, 27), PlayerLog::Client(12, 1, R"({["silver"]=1})"),
                     Answer(1, 1,
                            R"(,["code"]=0,["star"]=3,["reward"]={[1]={["name"]="Silver",)"
                            R"(["value"]=1}})"),
                     BoxSaved("{[1]={[1]=31}}"), StageSaved(R"({[1]={[1]="3,1"}})")}));
    EXPECT_EQ(Of(player)->GetAdventureTime(), kNow);
    EXPECT_EQ(player.GetLogic<AT>()->GetAT(), 27);

    // The second battle of the day leaves the time alone; a win in round 2 after three
    // stars keeps three and earns no box.
    Talvik::srand(7);
    // Points go from 27 to 21 and gold from 100 to 101, and the stage text records stage 2 at 2
    // stars with one battle.
    Fight(player, 1, 2);
    EXPECT_EQ(Shortened(log.Take()),
              (Lines{ReportOf(12, 1, 2), RowSaved(100, 1, 21), AtPushed(21), RowSaved(101, 1, 21),
                     PlayerLog::Client(12, 0, R"({["gold"]=101})"),
                     Answer(1, 2,
                            R"(,["code"]=0,["star"]=2,["reward"]={[1]={["name"]="Gold",)"
                            R"(["value"]=1}})"),
                     StageSaved(R"({[1]={[1]="3,1",[2]="2,1"}})")}));
}

// Runs the same two fights twice from seed 1234 on fresh players and compares every sent line
// whole, full reports included. The result must therefore depend only on the seed and the stored
// state.
TEST_F(StageBattleTest, TheSameSeedGivesTheSameReportAndRewards) {
    Lines first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Player player(42301);
        LoadFighter(player, {.stage = R"({[1]={[1]="3,0"}})"});
        PlayerLog log;
        Talvik::srand(1234);
        Fight(player, 1, 1);
        Fight(player, 1, 2);
        const Lines sent = log.Take();
        if (run == 0)
            first = sent;
        else
            EXPECT_EQ(sent, first);
    }
}

// Stage 2 is stored with three stars. The round-2 win is answered with star 2, yet the record
// keeps 3 with its count raised to 1, and the chapter stays at 3 + 3 = 6. Because the total does
// not rise, no box is earned.
TEST_F(StageBattleTest, AWinInRoundTwoAfterThreeStarsKeepsThemAndEarnsNoBox) {
    Player player(42301);
    LoadFighter(player, {.stage = R"({[1]={[1]="3,0",[2]="3,0"}})"});
    PlayerLog log;
    Talvik::srand(7);
    Fight(player, 1, 2);
    const Lines sent = log.Take();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(),
                                    Answer(1, 2,
                                           R"(,["code"]=0,["star"]=2,["reward"]={[1]={["name"]=)"
                                           R"("Gold",["value"]=1}})")));
    EXPECT_EQ(sent.back(), StageSaved(R"({[1]={[1]="3,0",[2]="3,1"}})"));
    EXPECT_TRUE(Of(player)->GetBox().empty());
    EXPECT_EQ(Of(player)->GetChapterStar(1), 6);
}

TEST_F(StageBattleTest, AWinInTheThirdRoundEarnsOneStar) {
    // Stage 2's foe with 1,500 hit points lasts into the third round (seed 1).
    std::string xml = kAdventureXml;
    const std::string fair = R"(name="fair" dex="1"><Hero tempid="101" hp="600"/>)";
    // Checks the text is present; otherwise find would give npos and replace would throw.
    ASSERT_NE(xml.find(fair), std::string::npos);
    xml.replace(xml.find(fair), fair.size(),
                R"(name="fair" dex="1"><Hero tempid="101" hp="1500"/>)");
    // The opponents are loaded again after the changed xml, so stage 2's foe takes the new hit
    // points.
    LoadXml<Adventure_xml>("Adventure.xml", xml.c_str());
    Talvik::SSingleton<VirtualPlayerManager>::Instance()->Load();

    Player player(42301);
    LoadFighter(player, {.stage = R"({[1]={[1]="3,0"}})"});
    PlayerLog log;
    Talvik::srand(1);
    Fight(player, 1, 2);
    const Lines sent = log.Take();
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(),
                                    Answer(1, 2,
                                           R"(,["code"]=0,["star"]=1,["reward"]={[1]={["name"]=)"
                                           R"("Gold",["value"]=1}})")));
    ASSERT_FALSE(sent.empty());
    // One star and one battle are stored, and the chapter total becomes 3 + 1 = 4.
    EXPECT_EQ(sent.back(), StageSaved(R"({[1]={[1]="3,0",[2]="1,1"}})"));
    EXPECT_EQ(Of(player)->GetChapterStar(1), 4);
}

// The time is already today, so there is no TimeSaved. A loss is answered with star 0 and no
// reward, and it counts a battle (0,1). It leaves the 33 points, and stage 4 stays the next one.
TEST_F(StageBattleTest, ALostBattleCountsButTakesNoPointsAndGivesNothing) {
    Player player(42301);
    LoadFighter(player,
                {.stage = R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0"}})", .adventuretime = kNow});
    PlayerLog log;
    Talvik::srand(7);
    Fight(player, 1, 4);
    EXPECT_EQ(Shortened(log.Take()),
              (Lines{ReportOf(14, 1, 4), Answer(1, 4, R"(,["code"]=0,["star"]=0)"),
                     StageSaved(R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0",[4]="0,1"}})")}));
    EXPECT_EQ(player.GetLogic<AT>()->GetAT(), 33);
    EXPECT_EQ(Of(player)->GetCurStage(), (std::pair<int, int>{1, 4}));
}

// Each refusal sends only the answer with its code, prints nothing, and leaves the points and the
// adventure time at their loaded values. Code 1 covers a stage with no limit, a count at the limit
// and a count above it. Code 2 covers a player with 5 points, fewer than the 6 a fight takes.
TEST_F(StageBattleTest, TheDailyLimitAndTheActionPointsRefuseWithACode) {
    struct Case {
        const char* name;
        const char* stage;
        int at;
        int stageNumber;
        int code;
    };
    const Case cases[] = {
        {"a stage without a daily limit", R"({[1]={[1]="3,0",[2]="3,0"}})", 33, 3, 1},
        {"the limit reached", R"({[1]={[1]="3,3"}})", 33, 1, 1},
        {"a count past a lowered limit", R"({[1]={[1]="3,7"}})", 33, 1, 1},
        {"too few action points", R"({[1]={[1]="3,0"}})", 5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadFighter(player, {.stage = c.stage, .at = c.at});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Fight(player, 1, c.stageNumber);
        EXPECT_EQ(log.Take(),
                  Lines{Answer(1, c.stageNumber, ",[\"code\"]=" + std::to_string(c.code))});
        EXPECT_TRUE(capture.ConsoleLines().empty());
        EXPECT_EQ(player.GetLogic<AT>()->GetAT(), c.at);
        // Still 0, because the refusal comes before the day's time is saved.
        EXPECT_EQ(Of(player)->GetAdventureTime(), 0);
    }
}

TEST_F(StageBattleTest, AStageTheEngineCannotFightIsPrintedAndChangesNothing) {
    struct Case {
        const char* name;
        const char* stage;
        int stageNumber;
        const char* engine;
    };
    const Case cases[] = {
        {"no opponent", kChapterOneWon, 1, "Battle::Start 错误4,没有对手,sceneid=21"},
        {"a rule the engine does not know", kChapterTwoBegun, 2,
         "Battle::Start 错误2,战斗规则不存在,rule=9,sceneid=22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadFighter(player, {.stage = c.stage});
        // Chapter 2 has no record in the first case and one record (stage 1) in the second.
        const size_t records = Of(player)->GetStage().count(2);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Fight(player, 2, c.stageNumber);
        // The engine's own line is printed first, then the module's error 1, and nothing is sent.
        EXPECT_EQ(capture.ConsoleLines(),
                  (Lines{c.engine, "Adventure::C_QZ_ADVENTURE_BATTLE 错误1"}));
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(Of(player)->GetStage().count(2), records);
        // Where chapter 2 already had stage 1, stage 2 got no record from the failed start.
        if (records != 0) {
            EXPECT_EQ(Of(player)->GetStage().at(2).size(), 1u) << "no record made";
        }
        EXPECT_EQ(Of(player)->GetAdventureTime(), 0);
        EXPECT_EQ(player.GetLogic<AT>()->GetAT(), 33);
    }
}

// Chapter 2 stage 2 carries a star, so no stage is next (0,0) and any stage may be fought. Chapter
// 1 stage 1 is at its limit of 3 battles.
TEST_F(StageBattleTest, OnceTheLastStageHasAStarAnyStageMayBeFought) {
    Player player(42301);
    LoadFighter(player, {.stage = R"({[1]={[1]="1,3",[2]="3,0",[3]="3,0",[4]="3,0"},)"
                                  R"([2]={[1]="1,0",[2]="1,0"}})",
                         .adventuretime = kNow});
    EXPECT_EQ(Of(player)->GetCurStage(), (std::pair<int, int>{0, 0}));
    // Stage 1 is at its limit until the day changes.
    SetNow(kNow + 86400);
    PlayerLog log;
    Talvik::srand(7);
    Fight(player, 1, 1);
    const Lines sent = log.Take();
    ASSERT_GE(sent.size(), 2u);
    // The new day's time is saved first. The stage ends with 3 stars and one battle, because its
    // count was cleared before this fight.
    EXPECT_EQ(sent[0], TimeSaved(kNow + 86400));
    EXPECT_EQ(sent.back(), StageSaved(R"({[1]={[1]="3,1",[2]="3,0",[3]="3,0",[4]="3,0"},)"
                                      R"([2]={[1]="1,0",[2]="1,0"}})"));
}

// Two fights on the same day count 2. The next day's first fight saves the time, then the stage
// with its count cleared to 0, and only then the fight's own result with count 1.
TEST_F(StageBattleTest, ADayChangeBetweenTwoBattlesClearsTheCountsAndSavesTheTimeAgain) {
    Player player(42301);
    LoadFighter(player, {});
    PlayerLog log;
    Talvik::srand(7);
    Fight(player, 1, 1);
    Fight(player, 1, 1);
    EXPECT_EQ(Of(player)->GetStage().at(1).at(1).battlenum, 2);
    log.Take();
    SetNow(kNow + 86400);
    Fight(player, 1, 1);
    const Lines sent = log.Take();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], TimeSaved(kNow + 86400));
    EXPECT_EQ(sent[1], StageSaved(R"({[1]={[1]="3,0"}})"));
    EXPECT_EQ(sent.back(), StageSaved(R"({[1]={[1]="3,1"}})"));
    EXPECT_EQ(Of(player)->GetAdventureTime(), kNow + 86400);
}

TEST_F(StageBattleTest, AComputerOpponentsProfileIsAnsweredAtOnce) {
    Player player(42301);
    LoadFighter(player, {});
    PlayerLog log;
    Data ask;
    ask["playerid"] = 7001;
    ask["seq"] = 5;
    player.OnMessage(emLogic_BaseInfo, BaseInfo::kGetPlayerInfo, ask);
    EXPECT_EQ(log.Take(),
              Lines{PlayerLog::Client(
                  4, 7,
                  R"({["playerid"]=7001,["seq"]=5,["name"]="guard",["dex"]=6,["level"]=12,)"
                  R"(["hero"]={[1]={["tempid"]=101,["level"]=3},[2]={["tempid"]=102,)"
                  R"(["level"]=2}},["herox"]={["tempid"]=101,["level"]=4}})")});
}

}  // namespace
