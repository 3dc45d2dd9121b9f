// Buffs through whole battles: a stun keeping its hero out of the opening and the turns, a
// buff given again renewing the one in effect, and each lifetime ending at its round end.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "framework/foundation/serialize.h"

namespace {

using korvath_test::BattleTest;
using Types = std::vector<int>;

// A side of one hero: its attributes, then its children.
std::string OneHeroSide(int dex, const std::string& hero) {
    return "<Player playerid=\"" + std::to_string(dex) + "\" name=\"s\" dex=\"" +
           std::to_string(dex) + "\"><Hero tempid=\"101\" " + hero + "</Hero></Player>";
}

// The records of the listed types, each as "p:d", in report order.
std::vector<std::string> RecordsOf(const Talvik::Data& report, const Types& types) {
    std::vector<std::string> out;
    for (int i = 0; i < report.GetNum(); ++i) {
        Talvik::Data record = *report.GetValue(i);
        const int p = record["p"].ToInt();
        for (const int type : types) {
            if (p == type)
                out.push_back(std::to_string(p) + ":" + Talvik::SSerialize::ToJson(record["d"]));
        }
    }
    return out;
}

// The record types up to (not including) the second record 4, that is round 1 and the
// buffs ending with it.
Types RoundOne(const Talvik::Data& report) {
    Types out;
    int rounds = 0;
    for (int i = 0; i < report.GetNum(); ++i) {
        const int p = report.GetValue(i)->GetValue(0)->ToInt();
        if (p == 4 && ++rounds == 2)
            break;
        out.push_back(p);
    }
    return out;
}

// The record of a removed buff.
std::string Removed(int groupid, int id) {
    return "8:{\"调试\":\"删除buff\",\"groupid\":" + std::to_string(groupid) +
           ",\"pos\":1,\"id\":" + std::to_string(id) + "}";
}

TEST_F(BattleTest, AStunnedHeroSkipsItsOpeningSkillsAndItsTurnsUntilTheStunEnds) {
    // Side 1 stuns in the opening, before side 2's opening is reached; its stun lasts the
    // round. Side 2's self buff (opening and turns) shows each time it acts.
    auto side1 = Side(OneHeroSide(10, R"(hp="500"><Skill tempid="27"/>)"));
    auto side2 = Side(OneHeroSide(5, R"(hp="500"><Skill tempid="24"/>)"));
    const Result r = Fight(side1.get(), side2.get());

    Types expected = {0, 4, 2, 6, 3};
    for (int turn = 1; turn <= 20; ++turn)
        expected.push_back(5);  // nobody acts: side 1 has no skill for turns
    expected.push_back(8);      // the stun ends with round 1
    EXPECT_EQ(RoundOne(r.report), expected);

    const std::vector<std::string> actions = RecordsOf(r.report, {6, 8, 4});
    ASSERT_GE(actions.size(), 5u);
    EXPECT_EQ(actions[0], R"(4:{"round":1})");
    // A buff of the stopping kind is recorded without a debug text.
    EXPECT_EQ(actions[1],
              R"(6:{"groupid":1,"pos":1,"skill":27,"hero":{"1":{"groupid":2,"pos":1,"ismain":1,)"
              R"("random":1}},"anger":0,"effect":{"1":{"tempid":9,"groupid":2,"pos":1,"id":1}}})");
    EXPECT_EQ(actions[2], Removed(2, 1));
    EXPECT_EQ(actions[3], R"(4:{"round":2})");
    // Round 2: side 2 acts first, free again.
    EXPECT_EQ(actions[4],
              R"(6:{"groupid":2,"pos":1,"skill":24,"hero":{"1":{"groupid":2,"pos":1,"ismain":1,)"
              R"("random":1}},"anger":0,"effect":{"1":{"调试":"增加改变属性buff","tempid":8,)"
              R"("groupid":2,"pos":1,"id":1}}})");
}

TEST_F(BattleTest, ABuffGivenAgainKeepsItsIdAndCountsItsTurnsAnew) {
    // An attack ratio buff that outlives two turn ends. Given only in the opening, it ends
    // at the end of turn 3; given again at each of the hero's turns (1, 3, 5, ...), it
    // never reaches its third turn end and lasts until the round ends.
    const std::string buff =
        R"(<Buff type="1" bufftime="4" num="2" effect="8" attributetype="4" value="5000"/>)";
    struct Row {
        const char* name;
        int skill;       // 22: opening only; 24: opening and turns
        size_t removal;  // where in the records below the buff's removal comes
    };
    // Once: after turn 3's record. Again: after turn 20's, at the round's end.
    for (const Row& row : std::vector<Row>{{"given once", 22, 5}, {"given again", 24, 32}}) {
        SCOPED_TRACE(row.name);
        auto side1 =
            Side(OneHeroSide(10, "hp=\"500\"><Skill tempid=\"" + std::to_string(row.skill) + "\">" +
                                     buff + "</Skill>"));
        auto side2 = Side(OneHeroSide(5, R"(hp="500"><Skill tempid="22"/>)"));
        const Result r = Fight(side1.get(), side2.get());

        // Side 1's actions, the turns and the removals of round 1.
        std::vector<std::string> records;
        for (const std::string& record : RecordsOf(r.report, {4, 5, 6, 8})) {
            if (record == R"(4:{"round":2})")
                break;
            if (record.rfind("6:{\"groupid\":2", 0) != 0)
                records.push_back(record);
        }
        std::vector<std::string> expected = {R"(4:{"round":1})"};
        const std::string given =
            "6:{\"groupid\":1,\"pos\":1,\"skill\":" + std::to_string(row.skill) +
            R"(,"hero":{"1":{"groupid":1,"pos":1,"ismain":1,"random":1}},"anger":0,)"
            R"("effect":{"1":{"调试":"增加改变属性buff","tempid":8,"groupid":1,"pos":1,"id":1}}})";
        expected.push_back(given);  // the opening
        for (int turn = 1; turn <= 20; ++turn) {
            expected.push_back("5:{\"turn\":" + std::to_string(turn) + "}");
            if (row.skill == 24 && turn % 2 == 1)
                expected.push_back(given);  // the same buff, id 1
        }
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(row.removal), Removed(1, 1));
        EXPECT_EQ(records, expected);
    }
}

TEST_F(BattleTest, BuffsOfLifetimeOneTwoAndThreeEndAtTheirRoundEnds) {
    // Side 1's opening gives itself three buffs: lifetime 1 on magic (id 1), 2 on attack
    // (id 2), 3 on defence (id 3). Side 2 gives itself a lifetime-3 buff at every action,
    // so it holds one again in round 2.
    auto side1 =
        Side(OneHeroSide(10, R"(hp="500"><Skill tempid="22">)"
                             R"(<Buff type="1" bufftime="1" attributetype="7" value="10"/>)"
                             R"(<Buff type="1" bufftime="2" attributetype="3" value="20"/>)"
                             R"(<Buff type="1" bufftime="3" attributetype="5" value="30"/>)"
                             R"(</Skill>)"));
    auto side2 = Side(OneHeroSide(5, R"(hp="500"><Skill tempid="24">)"
                                     R"(<Buff type="1" bufftime="3" attributetype="4" value="1"/>)"
                                     R"(</Skill>)"));
    const Result r = Fight(side1.get(), side2.get());
    // Round 1 ends side 1's lifetime-3 buff and side 2's; round 2 (side 2 first) ends
    // side 2's new one and side 1's lifetime-2 buff; the lifetime-1 buff still counts in
    // round 3's magic.
    EXPECT_EQ(RecordsOf(r.report, {4, 8, 10, 12}),
              (std::vector<std::string>{
                  R"(4:{"round":1})",
                  Removed(1, 3),
                  Removed(2, 1),
                  R"(4:{"round":2})",
                  Removed(2, 1),
                  Removed(1, 2),
                  R"(4:{"round":3})",
                  R"(10:{"1":{"groupid":2,"magic":0,"hp":500},"2":{"groupid":1,"magic":10,)"
                  R"("hp":500}})",
                  R"(12:{"wingroupid":1})",
              }));
    EXPECT_EQ(r.round, 3);
}

}  // namespace
