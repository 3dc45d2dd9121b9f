// The bots read a battle's outcome from the report the engine writes, not from the
// engine: each case fights a battle and compares what the report tells a client (its
// sides, winner, last round and the stars shown) with what the battle's rule decided.
#include "tools/bots/battle_report.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"

namespace {

using korvath_bots::BattleOutcome;
using korvath_bots::ReadBattleReport;
using korvath_bots::StarsOf;

constexpr const char* kStrong = R"(hp="500" attack="1000" hit="100" brokenshield="100">)";
constexpr const char* kIdle = R"(hp="500"><Skill tempid="22"/>)";
constexpr const char* kPoisoner = R"(hp="10000"><Skill tempid="21"/>)";
constexpr const char* kLongIdle = R"(hp="10000"><Skill tempid="22"/>)";

// A side of template-101 heroes, each given as its attributes and children.
std::string SideText(int dex, const std::vector<std::string>& heroes) {
    std::string text = "<Player playerid=\"" + std::to_string(dex) + "\" name=\"s\" dex=\"" +
                       std::to_string(dex) + "\">";
    for (const std::string& hero : heroes)
        text += "<Hero tempid=\"101\" " + hero + "</Hero>";
    return text + "</Player>";
}

class BattleReportTest : public korvath_test::BattleTest {};

TEST_F(BattleReportTest, TheReportTellsTheRuleOutcome) {
    struct Row {
        const char* name;
        std::string side1;
        std::string side2;
        int wingroupid;
        int round;
        int stars;
    };
    const Row rows[] = {
        {"side 1 wins with one blow", SideText(10, {kStrong, kIdle}), SideText(5, {kStrong}), 1, 1,
         3},
        {"the faster side 2 wins with one blow", SideText(10, {kStrong}), SideText(11, {kStrong}),
         2, 1, 0},
        {"side 1 wins by poison in round 3", SideText(10, {kPoisoner}), SideText(5, {kLongIdle}), 1,
         3, 1},
        {"equal sums in round 3: no winner", SideText(5, {kIdle}), SideText(5, {kIdle}), 0, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto side1 = Side(row.side1);
        auto side2 = Side(row.side2);
        const Result fought = Fight(side1.get(), side2.get());
        ASSERT_EQ(fought.wingroupid, row.wingroupid) << "the case fights as described";
        ASSERT_EQ(fought.round, row.round) << "the case fights as described";

        const BattleOutcome outcome = ReadBattleReport(fought.report);
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.wingroupid, fought.wingroupid);
        EXPECT_EQ(outcome.round, fought.round);
        EXPECT_EQ(StarsOf(outcome), row.stars);
        EXPECT_EQ(outcome.side1, side1->playerid);
        std::map<int, int> heroes;
        for (const auto& [position, hero] : side1->GetHeroes())
            heroes[position] = 101;
        EXPECT_EQ(outcome.side1Heroes, heroes);

        // A report cut before its end tells no outcome.
        Talvik::Data cut;
        for (int i = 0; i + 2 < fought.report.GetNum(); ++i)
            cut.Push(*fought.report.GetValue(i));
        EXPECT_FALSE(ReadBattleReport(cut).complete);
    }
    EXPECT_FALSE(ReadBattleReport(Talvik::Data()).complete);
    EXPECT_FALSE(ReadBattleReport(Talvik::Data("text")).complete);
}

}  // namespace
