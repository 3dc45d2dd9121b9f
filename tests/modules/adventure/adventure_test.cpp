/*
 * Drives the adventure module through its requests on players loaded from stored rows, and checks
 * what is sent, printed and kept. Load reads the stage and box texts; Send adds seq 5 and hands a
 * request to the module. PlayerLog collects the saves, pushes and replies in order, and
 * OutputCapture collects the console. The tests cover reading the texts, the next-stage and
 * chapter views with a new day clearing the counts, refusals of battles, sweeps and resets, what a
 * sweep costs and gives, and boxes earned by passing star totals and then taken one by one.
 */
#include "game/modules/adventure/adventure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "game/core/player/player.h"
#include "game/modules/player/at.h"
#include "game/modules/player/gold.h"
#include "modules/adventure/adventure_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;
using Talvik::Data;

// Adds a dump of the stage records so a test can check that a request changed none of them.
class AdventureModuleTest : public korvath_test::AdventureTest {
  protected:
    // Every stage record, "chapter.stage=star,battlenum" joined by blanks.
    static std::string Records(Player& player) {
        std::string out;
        for (const auto& [chapter, stages] : Of(player)->GetStage()) {
            for (const auto& [stage, record] : stages) {
                // Each record is written as star,battlenum followed by a blank, e.g. "1.1=3,1
                // 1.2=0,2 " for chapter 1 stages 1 and 2. No records give an empty string.
                out += std::to_string(chapter) + "." + std::to_string(stage) + "=" +
                       record.ToString() + " ";
            }
        }
        return out;
    }
};

// A lost stage 1 (0,1) stays next with a total of 0. Stars on stages 1 to 3 of chapter 1 (3 + 1 +
// 2 = 6) move play to chapter 2 stage 1, and with both chapters starred nothing is next (0,0). A
// record for stage 7, absent from the data, still counts its star and sends play on to chapter 2.
// A text of one number is read as that many stars.
TEST_F(AdventureModuleTest, TheAdventureShowsTheStageToPlayNextAndEachChaptersStars) {
    struct Case {
        const char* name;
        const char* stage;
        const char* answer;
    };
    const Case cases[] = {
        {"a new player", "", R"(["cur_chapter"]=1,["cur_stage"]=1)"},
        {"the first stage lost", R"({[1]={[1]="0,1"}})",
         R"(["cur_chapter"]=1,["cur_stage"]=1,["star"]={[1]=0})"},
        {"the first stage won", R"({[1]={[1]="2,0"}})",
         R"(["cur_chapter"]=1,["cur_stage"]=2,["star"]={[1]=2})"},
        {"the first chapter cleared", R"({[1]={[1]="3,0",[2]="1,0",[3]="2,0"}})",
         R"(["cur_chapter"]=2,["cur_stage"]=1,["star"]={[1]=6})"},
        {"everything cleared", R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0"},[2]={[1]="1,0",[2]="2,0"}})",
         R"(["cur_chapter"]=0,["cur_stage"]=0,["star"]={[1]=9,[2]=3})"},
        {"a stage the data no longer has ends its chapter", R"({[1]={[7]="1,0"}})",
         R"(["cur_chapter"]=2,["cur_stage"]=1,["star"]={[1]=1})"},
        {"a stage text of one number", R"({[1]={[1]="3"}})",
         R"(["cur_chapter"]=1,["cur_stage"]=2,["star"]={[1]=3})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.stage = c.stage});
        ASSERT_FALSE(player.LoadFailed());
        PlayerLog log;
        // The adventure request carries no fields, so reply 28.1 begins with seq.
        Send(player, Adventure::kGetAdventure, Data());
        EXPECT_EQ(log.Take(),
                  Lines{PlayerLog::Client(28, 1, std::string(R"({["seq"]=5,)") + c.answer + "}")});
    }
}

// Texts that do not parse, or that hold a value of the wrong kind (a number where a stage text is
// expected, a text as a box id), set LoadFailed. A one-number stage text reads its count as 0, and
// an empty text reads as 0,0.
TEST_F(AdventureModuleTest, StoredRecordsReadBackAndTextsThatDoNotFailTheLoad) {
    struct Case {
        const char* name;
        const char* stage;
        const char* box;
        bool loads;
        const char* records;
    };
    const Case cases[] = {
        {"nothing stored", "", "", true, ""},
        {"two chapters", R"({[1]={[1]="3,1",[2]="0,2"},[2]={[1]="1,0"}})", R"({[1]={[1]=31}})",
         true, "1.1=3,1 1.2=0,2 2.1=1,0 "},
        {"a stage text of one number reads the count as 0", R"({[1]={[1]="3"}})", "", true,
         "1.1=3,0 "},
        {"an empty stage text reads as nothing won", R"({[1]={[1]=""}})", "", true, "1.1=0,0 "},
        {"a stage text that is no table", "garbage", "", false, ""},
        {"a stage record that is no text", R"({[1]={[1]=3}})", "", false, ""},
        {"a box list that is no table", "", R"({[1]=31})", false, ""},
        {"a box id that is text", "", R"({[1]={[1]="x"}})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korvath_test::OutputCapture capture;
        Player player(42301);
        Load(player, {.stage = c.stage, .box = c.box, .adventuretime = kNow - 60});
        EXPECT_EQ(player.LoadFailed(), !c.loads);
        if (c.loads) {
            EXPECT_EQ(Records(player), c.records);
            EXPECT_EQ(Of(player)->GetAdventureTime(), kNow - 60);
        }
    }
    // Box ids are read into sets, so 42 stored before 31 comes back in order, and each chapter
    // keeps its own set.
    Player player(42301);
    Load(player, {.box = R"({[1]={[1]=42,[2]=31},[2]={[1]=5}})"});
    EXPECT_EQ(Of(player)->GetBox(), (std::map<int, std::set<int>>{{1, {31, 42}}, {2, {5}}}));
}

// The two times lie on either side of the day's start, which kNow shares with thisMorning. The
// first request after a day change saves the new time and, if any count is above 0, the stage with
// every count at 0, both before the reply. A time of 0 or one from today saves nothing.
TEST_F(AdventureModuleTest, AChapterShowsItsStagesAndTheFirstRequestOfANewDayClearsTheCounts) {
    const int64_t yesterday = Time("2014-12-31 20:00:00");
    const int64_t thisMorning = Time("2015-01-01 00:00:00");
    struct Case {
        const char* name;
        const char* stage;
        int64_t adventuretime;
        Lines saved;
        const char* shown;
    };
    const Case cases[] = {
        {"never fought",
         R"({[1]={[1]="1,0"}})",
         0,
         {},
         R"(["stage"]={[1]={["star"]=1,["battlenum"]=0}})"},
        {"fought this morning",
         R"({[1]={[1]="2,3",[2]="0,1"}})",
         thisMorning,
         {},
         R"(["stage"]={[1]={["star"]=2,["battlenum"]=3},[2]={["star"]=0,["battlenum"]=1}})"},
        {"fought yesterday",
         R"({[1]={[1]="2,3",[2]="0,1"}})",
         yesterday,
         {TimeSaved(kNow), StageSaved(R"({[1]={[1]="2,0",[2]="0,0"}})")},
         R"(["stage"]={[1]={["star"]=2,["battlenum"]=0},[2]={["star"]=0,["battlenum"]=0}})"},
        {"fought yesterday, every count already 0",
         R"({[1]={[1]="2,0"}})",
         yesterday,
         {TimeSaved(kNow)},
         R"(["stage"]={[1]={["star"]=2,["battlenum"]=0}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.stage = c.stage, .adventuretime = c.adventuretime});
        PlayerLog log;
        Send(player, Adventure::kGetChapter, Chapter(1));
        // Saves come first, then the chapter reply, whose next stage is 1-2 in every case since
        // stage 1 has stars.
        Lines expected = c.saved;
        expected.push_back(Reply(3, R"(["chapter"]=1)",
                                 std::string(R"(,["cur_chapter"]=1,["cur_stage"]=2,)") + c.shown));
        EXPECT_EQ(log.Take(), expected);
        // The time moves to kNow only in the cases that saved it.
        EXPECT_EQ(Of(player)->GetAdventureTime(), c.saved.empty() ? c.adventuretime : kNow);
    }
    // A chapter never fought has no "stage".
    Player player(42301);
    // Chapter 1 stage 1 at 0 stars stays next, so the reply names 1,1.
    Load(player, {.stage = R"({[1]={[1]="0,0"}})"});
    PlayerLog log;
    Send(player, Adventure::kGetChapter, Chapter(2));
    EXPECT_EQ(log.Take(),
              Lines{Reply(3, R"(["chapter"]=2)", R"(,["cur_chapter"]=1,["cur_stage"]=1)")});
}

// Each refusal prints its error line: error 1 for a stage missing from the data or one without a
// battle scene, error 2 for a stage out of order. There is no reply, and the records, time and
// points stay as loaded.
TEST_F(AdventureModuleTest, AStageBattleIsRefusedBeforeAnythingIsCountedOrMade) {
    // Chapter 2 stage 2 is next here, so the only ground to refuse it is its missing scene.
    const char* allWonButTheLast = R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0"},[2]={[1]="1,0"}})";
    struct Case {
        const char* name;
        const char* stage;
        int chapter;
        int stageNumber;
        const char* printed;
    };
    const Case cases[] = {
        {"a stage the data lacks", "", 1, 9, "Adventure::C_QZ_ADVENTURE_BATTLE 错误1"},
        {"the second stage before the first is won", "", 1, 2,
         "Adventure::C_QZ_ADVENTURE_BATTLE 错误2"},
        {"the next chapter before this one is cleared", R"({[1]={[1]="3,0"}})", 2, 1,
         "Adventure::C_QZ_ADVENTURE_BATTLE 错误2"},
        {"a stage without a battle scene", allWonButTheLast, 2, 2,
         "Adventure::C_QZ_ADVENTURE_BATTLE 错误1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.stage = c.stage});
        const std::string before = Records(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Send(player, Adventure::kAdventureBattle, Ask(c.chapter, c.stageNumber));
        EXPECT_EQ(capture.ConsoleLines(), Lines{c.printed});
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(Records(player), before);
        EXPECT_EQ(Of(player)->GetAdventureTime(), 0);
        EXPECT_EQ(player.GetLogic<AT>()->GetAT(), 33);
    }
}

// Refusals with a code send reply 28.12 with the request's fields and the code. Bad counts, a
// missing stage or one out of order only print a line. Either way the records, points and time
// stay as loaded.
TEST_F(AdventureModuleTest, ASweepIsRefusedWithACodeOrALineAndChangesNothing) {
    // Stage 1 won with one battle today, stage 2 never won, stage 3 won but without a
    // daily limit; chapter 2 is next.
    const char* stored = R"({[1]={[1]="2,1",[2]="0,0",[3]="1,0"}})";
    struct Case {
        const char* name;
        const char* stage;
        int at;
        int chapter;
        int stageNumber;
        int64_t n;
        int code;  // 0: no reply
        const char* printed;
    };
    // Stage 1 already has one battle of 3, so 3 more would pass the limit, and 2147483647 sweeps
    // also give code 2. Two sweeps need 12 points, more than 11, which gives code 3. Counts of 0,
    // -1 and 2147483648 only print error 3.
    const Case cases[] = {
        {"never won", stored, 33, 1, 2, 1, 1, nullptr},
        {"past the daily limit", stored, 33, 1, 1, 3, 2, nullptr},
        {"a stage without a daily limit", stored, 33, 1, 3, 1, 2, nullptr},
        {"a count already past a lowered limit", R"({[1]={[1]="2,7"}})", 33, 1, 1, 1, 2, nullptr},
        {"every sweep there is", stored, 33, 1, 1, 2147483647, 2, nullptr},
        {"short of action points", stored, 11, 1, 1, 2, 3, nullptr},
        {"no sweep", stored, 33, 1, 1, 0, 0, "Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误3"},
        {"a negative count", stored, 33, 1, 1, -1, 0, "Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误3"},
        {"a count past the int range", stored, 33, 1, 1, 2147483648LL, 0,
         "Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误3"},
        {"a stage the data lacks", stored, 33, 1, 9, 1, 0,
         "Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误1"},
        {"a stage beyond the next", stored, 33, 2, 2, 1, 0,
         "Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.stage = c.stage, .at = c.at});
        const std::string before = Records(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Send(player, Adventure::kAdventureBattleMax, Sweep(c.chapter, c.stageNumber, c.n));
        Lines replies;
        if (c.code != 0) {
            // The reply echoes battlenum as sent, 2147483647 included.
            replies.push_back(Reply(12,
                                    "[\"chapter\"]=" + std::to_string(c.chapter) +
                                        ",[\"stage\"]=" + std::to_string(c.stageNumber) +
                                        ",[\"battlenum\"]=" + std::to_string(c.n),
                                    ",[\"code\"]=" + std::to_string(c.code)));
        }
        EXPECT_EQ(log.Take(), replies);
        EXPECT_EQ(capture.ConsoleLines(), c.printed != nullptr ? Lines{c.printed} : Lines{});
        EXPECT_EQ(Records(player), before);
        EXPECT_EQ(player.GetLogic<AT>()->GetAT(), c.at);
        EXPECT_EQ(Of(player)->GetAdventureTime(), 0);
    }
}

TEST_F(AdventureModuleTest, ThreeSweepsTakeTheirPointsAndGiveThreeDrawsAnsweredAsABattle) {
    // The same seed gives the same draws.
    std::string first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Re-seeded each round before the player is made, so both rounds draw alike.
        Talvik::srand(20150101);
        Player player(42301);
        Load(player, {.stage = R"({[1]={[1]="2,0"}})"});
        PlayerLog log;
        Send(player, Adventure::kAdventureBattleMax, Sweep(1, 1, 3));
        const Lines sent = log.Take();
        // The points, the first fight's time, each draw's silver save and push, the
        // answer, the stage.
        ASSERT_EQ(sent.size(), 11u);
        EXPECT_EQ(sent[0], RowSaved(100, 0, 15));
        EXPECT_EQ(sent[1], AtPushed(15));
        EXPECT_EQ(sent[2], TimeSaved(kNow));
        const std::string& reply = sent[9];
        EXPECT_EQ(reply.rfind("client 28.10 ", 0), 0u) << reply;
        // The reward table is keyed by sweep from 0, and each entry is a reward list keyed from 1.
        EXPECT_NE(reply.find(R"(["reward"]={[0]={[1]={["name"]="Silver",["value"]=)"),
                  std::string::npos)
            << reply;
        EXPECT_NE(reply.find(R"(},[1]={[1]={["name"]="Silver")"), std::string::npos) << reply;
        EXPECT_NE(reply.find(R"(},[2]={[1]={["name"]="Silver")"), std::string::npos) << reply;
        EXPECT_NE(reply.find(R"(["code"]=0)"), std::string::npos) << reply;
        EXPECT_EQ(sent[10], StageSaved(R"({[1]={[1]="2,3"}})"));
        // Each listed draw was given.
        int listed = 0;
        const std::string key = R"(["value"]=)";
        // Sums every value in the reply. Silver starts at 0, so the player's silver equals that
        // sum only if each listed draw was given once.
        for (size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1))
            listed += std::stoi(reply.substr(at + key.size()));
        EXPECT_EQ(player.GetLogic<Gold>()->GetSilver(), listed);
        EXPECT_EQ(player.GetLogic<AT>()->GetAT(), 15);
        EXPECT_EQ(Of(player)->GetAdventureTime(), kNow);
        if (round == 0)
            first = reply;
        else
            EXPECT_EQ(reply, first);
    }
}

// With everything starred there is no next stage, so chapter 2 stage 1 may be swept. Two sweeps
// cost 12 points (33 to 21), and that stage has no reward, so nothing else is saved. The answer is
// reply 28.10 as for a battle, the count becomes 2, and the time is not saved again.
TEST_F(AdventureModuleTest, OnceEverythingIsClearedAnyStageMayBeSwept) {
    Player player(42301);
    Load(player, {.stage = R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0"},[2]={[1]="1,0",[2]="2,0"}})",
                  .adventuretime = kNow - 60});
    ASSERT_EQ(Of(player)->GetCurStage(), (std::pair<int, int>{0, 0}));
    PlayerLog log;
    Send(player, Adventure::kAdventureBattleMax, Sweep(2, 1, 2));
    EXPECT_EQ(
        log.Take(),
        (Lines{RowSaved(100, 0, 21), AtPushed(21),
               Reply(10, R"(["chapter"]=2,["stage"]=1,["battlenum"]=2)", R"(,["code"]=0)"),
               StageSaved(R"({[1]={[1]="3,0",[2]="3,0",[3]="3,0"},[2]={[1]="1,2",[2]="2,0"}})")}));
}

// A refused request still clears yesterday's counts first. The sweep of never-won stage 2 saves
// the new time and stage 1 at 2,0 before its answer, so three sweeps of stage 1 fit the limit of 3
// again.
TEST_F(AdventureModuleTest, ANewDayLetsAStageAtItsLimitBeSweptAgain) {
    Player player(42301);
    Load(player, {.stage = R"({[1]={[1]="2,3"}})", .adventuretime = Time("2014-12-31 23:00:00")});
    PlayerLog log;
    Send(player, Adventure::kAdventureBattleMax, Sweep(1, 2, 1));  // never won: code 1
    const Lines sent = log.Take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], TimeSaved(kNow));
    EXPECT_EQ(sent[1], StageSaved(R"({[1]={[1]="2,0"}})"));
    Talvik::srand(7);
    Send(player, Adventure::kAdventureBattleMax, Sweep(1, 1, 3));
    const Lines again = log.Take();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), StageSaved(R"({[1]={[1]="2,3",[2]="0,0"}})"));
}

// A reset costs 20 gold. The money row is saved and the gold pushed, then the stage is saved with
// its count at 0, with no reply of its own. Too little gold prints error 1, a chapter with no
// record error 2, and a stage with no record error 3; each of these leaves the gold alone. A count
// already at 0 is still charged, taking 20 gold to 0.
TEST_F(AdventureModuleTest, AResetIsPaidInGoldAndRefusedWithItsLine) {
    const char* stored = R"({[1]={[1]="2,3"}})";
    struct Case {
        const char* name;
        const char* stage;
        int gold;
        int chapter;
        int stageNumber;
        const char* printed;  // null: done
    };
    const Case cases[] = {
        {"too little gold", stored, 19, 1, 1, "Adventure::C_QZ_RESET_BATTLE_NUM 错误1"},
        {"a chapter never fought", stored, 100, 2, 1, "Adventure::C_QZ_RESET_BATTLE_NUM 错误2"},
        {"a stage never fought", stored, 100, 1, 2, "Adventure::C_QZ_RESET_BATTLE_NUM 错误3"},
        {"a count of 3", stored, 100, 1, 1, nullptr},
        {"a count already 0 is paid all the same", R"({[1]={[1]="2,0"}})", 20, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.stage = c.stage, .gold = c.gold});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Send(player, Adventure::kResetBattleNum, Ask(c.chapter, c.stageNumber));
        if (c.printed != nullptr) {
            EXPECT_EQ(capture.ConsoleLines(), Lines{c.printed});
            EXPECT_TRUE(log.Take().empty());
            EXPECT_EQ(player.GetLogic<Gold>()->GetGold(), c.gold);
            continue;
        }
        // E.g. 100 - 20 = 80, or 20 - 20 = 0.
        const int gold = c.gold - 20;
        EXPECT_TRUE(capture.ConsoleLines().empty());
        EXPECT_EQ(log.Take(),
                  (Lines{RowSaved(gold, 0, 33),
                         PlayerLog::Client(12, 0, R"({["gold"]=)" + std::to_string(gold) + "}"),
                         StageSaved(R"({[1]={[1]="2,0"}})")}));
    }
}

// RaiseStar saves the box column at once when it earns boxes. Taking a box adds its reward (41
// gives 7 silver), answers 28.7 with code 0, and saves the list without it.
TEST_F(AdventureModuleTest, BoxesSharingAThresholdAreAllEarnedOnceAndTakenOneByOne) {
    Player player(42301);
    Load(player, {.stage = R"({[1]={[1]="2,0"}})"});
    PlayerLog log;
    // The chapter's total goes from 2 to 5: the boxes at 3, 4 and 4.
    Of(player)->RaiseStar(1, 2, 3);
    EXPECT_EQ(log.Take(), Lines{BoxSaved("{[1]={[1]=31,[2]=41,[3]=42}}")});
    Send(player, Adventure::kGetBoxList, Chapter(1));
    EXPECT_EQ(log.Take(),
              Lines{Reply(5, R"(["chapter"]=1)", R"(,["box"]={[1]=31,[2]=41,[3]=42})")});

    Data take;
    take["chapter"] = 1;
    take["id"] = 41;
    Send(player, Adventure::kGetBox, take);
    EXPECT_EQ(log.Take(),
              (Lines{RowSaved(100, 7, 33), PlayerLog::Client(12, 1, R"({["silver"]=7})"),
                     Reply(7, R"(["chapter"]=1,["id"]=41)", R"(,["code"]=0)"),
                     BoxSaved("{[1]={[1]=31,[2]=42}}")}));

    // Stars that do not raise the total, and later stars, earn nothing again.
    Of(player)->RaiseStar(1, 2, 2);
    Of(player)->RaiseStar(1, 3, 1);
    EXPECT_TRUE(log.Take().empty());
    // 2 + 3 + 1 = 6: the lower stage-2 star did not replace the 3.
    EXPECT_EQ(Of(player)->GetChapterStar(1), 6);
    EXPECT_EQ(Of(player)->GetBox(), (std::map<int, std::set<int>>{{1, {31, 42}}}));
}

// A box is earned only when this raise carries the chapter total past its threshold. 2 to 3 passes
// 3; 3 to 4 passes both 4s; 4 to 6 passes none not already passed; 0 to 3 passes 3.
TEST_F(AdventureModuleTest, OnlyAThresholdPassedNowEarnsItsBox) {
    struct Case {
        const char* name;
        const char* stage;
        int stageNumber;
        int star;
        std::set<int> earned;
    };
    const Case cases[] = {
        {"2 to 3", R"({[1]={[1]="2,0"}})", 2, 1, {31}},
        {"3 to 4", R"({[1]={[1]="3,0"}})", 2, 1, {41, 42}},
        {"4 to 6", R"({[1]={[1]="3,0",[2]="1,0"}})", 2, 3, {}},
        {"0 to 3", "", 1, 3, {31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.stage = c.stage});
        Of(player)->RaiseStar(1, c.stageNumber, c.star);
        const auto& box = Of(player)->GetBox();
        // A chapter with no earned box has no entry, so count guards the call to at.
        EXPECT_EQ(box.count(1) != 0 ? box.at(1) : std::set<int>{}, c.earned);
    }
}

// With 31 and 99 stored, a chapter without boxes (error 1) and an unearned box (error 2) are
// answered with code 1. Box 99, earned but absent from the data, only prints error 3. The stored
// list never changes.
TEST_F(AdventureModuleTest, ABoxNotEarnedIsRefusedAndTheLastOneTakenEmptiesTheChapter) {
    struct Case {
        const char* name;
        int chapter;
        int id;
        const char* printed;
        bool answered;
    };
    const Case cases[] = {
        {"a chapter without boxes", 2, 31, "Adventure::C_QZ_GET_BOX 错误1", true},
        {"a box not earned", 1, 41, "Adventure::C_QZ_GET_BOX 错误2", true},
        {"a box the data lacks", 1, 99, "Adventure::C_QZ_GET_BOX 错误3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {.box = "{[1]={[1]=31,[2]=99}}"});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data take;
        take["chapter"] = c.chapter;
        take["id"] = c.id;
        Send(player, Adventure::kGetBox, take);
        EXPECT_EQ(capture.ConsoleLines(), Lines{c.printed});
        const std::string request =
            "[\"chapter\"]=" + std::to_string(c.chapter) + ",[\"id\"]=" + std::to_string(c.id);
        EXPECT_EQ(log.Take(), c.answered ? Lines{Reply(7, request, R"(,["code"]=1)")} : Lines{});
        EXPECT_EQ(Of(player)->GetBox(), (std::map<int, std::set<int>>{{1, {31, 99}}}));
    }
    // Taking the last box gives its 5 gold (100 to 105) and saves an empty list. The chapter's
    // entry is then gone, so GetBox is empty and the box list reply adds nothing.
    Player player(42301);
    Load(player, {.box = "{[1]={[1]=31}}"});
    PlayerLog log;
    Data take;
    take["chapter"] = 1;
    take["id"] = 31;
    Send(player, Adventure::kGetBox, take);
    EXPECT_EQ(log.Take(),
              (Lines{RowSaved(105, 0, 33), PlayerLog::Client(12, 0, R"({["gold"]=105})"),
                     Reply(7, R"(["chapter"]=1,["id"]=31)", R"(,["code"]=0)"), BoxSaved("{}")}));
    EXPECT_TRUE(Of(player)->GetBox().empty());
    Send(player, Adventure::kGetBoxList, Chapter(1));
    EXPECT_EQ(log.Take(), Lines{Reply(5, R"(["chapter"]=1)", "")});
}

}  // namespace
