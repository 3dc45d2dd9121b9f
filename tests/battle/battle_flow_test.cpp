// Whole battles between small sides: the order of the records, who acts first, the band
// draws, the buffs' lifetimes, the magic comparison, the renumbering between rounds and
// the spare entering play.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "framework/foundation/random.h"

namespace {

using korvath_test::BattleTest;
using Types = std::vector<int>;

// hp 500, attack 1000, hit 100, brokenshield 100: one blow kills whatever the band.
constexpr const char* kStrong = R"(hp="500" attack="1000" hit="100" brokenshield="100")";

// A side of heroes, each given as the attributes and children of one hero element.
std::string SideText(int dex, const std::vector<std::string>& heroes, const char* herox = nullptr) {
    // Each hero string supplies its own attributes and the ">" that closes its start tag, since
    // only "</Hero>" is appended; for example R"(hp="500">)" becomes <Hero tempid="101"
    // hp="500"></Hero>.
    std::string text = "<Player playerid=\"" + std::to_string(dex) + "\" name=\"s\" dex=\"" +
                       std::to_string(dex) + "\">";
    for (const std::string& hero : heroes)
        text += "<Hero tempid=\"101\" " + hero + "</Hero>";
    // The optional Herox element comes after every hero. Only the spare row below passes one,
    // where it shows as record 9 once side 2's hero dies.
    if (herox != nullptr)
        text += std::string("<Herox tempid=\"101\" ") + herox + "</Herox>";
    return text + "</Player>";
}

// Both sides kill in one blow, so the faster side 1 wins at turn 1 of round 1. The report is a
// type 0 record with the scene and both groups, then round 4, the bare 2 and 3, turn 5, the one
// action 6, winner 12 and the bare 1.
TEST_F(BattleTest, OneBlowEndsTheBattleAndTheReportShowsItWhole) {
    auto side1 = OneHero(10, kStrong);
    auto side2 = OneHero(5, kStrong);
    const Result r = Fight(side1.get(), side2.get());
    EXPECT_EQ(RecordTypes(r.report), (Types{0, 4, 2, 3, 5, 6, 12, 1}));
    EXPECT_EQ(r.wingroupid, 1);
    EXPECT_EQ(r.round, 1);
    // Seed 1: the band roll 18468 (hit band) takes two draws, the check one (6335).
    EXPECT_EQ(Talvik::rand(), 26500) << "three draws in all";
    const std::string hero = R"({"tempid":101,"pos":1,"name":"h","hp":500,"rank":1})";
    // The blow's hp change of -1000 is the attacker's whole attack of 1000, not capped at the
    // defender's 500. The two anger gains of 20 match the fixture's base setting.
    EXPECT_EQ(Json(r.report),
              R"({"1":{"p":0,"d":{"sceneid":0,"scenetype":1,"angle_init":0,"angle_max":100,)"
              R"("group1":{"playerid":10,"name":"s","dex":10,"hero":{"1":)" +
                  hero + R"(}},"group2":{"playerid":5,"name":"s","dex":5,"hero":{"1":)" + hero +
                  R"(}}}},"2":{"p":4,"d":{"round":1}},"3":{"p":2},"4":{"p":3},)"
                  R"("5":{"p":5,"d":{"turn":1}},)"
                  R"("6":{"p":6,"d":{"groupid":1,"pos":1,"skill":1,)"
                  R"("hero":{"1":{"groupid":2,"pos":1,"ismain":1,"random":1}},"anger":20,)"
                  R"("effect":{"1":{"调试":"命中","tempid":5,"groupid":2,"pos":1},)"
                  R"("2":{"调试":"改变血量","tempid":1,"groupid":2,"pos":1,"hptype":0,"hp":-1000},)"
                  R"("3":{"调试":"改变怒气","tempid":11,"groupid":2,"pos":1,"anger":20},)"
                  R"("4":{"调试":"死亡","tempid":8,"groupid":2,"pos":1}}}},)"
                  R"("7":{"p":12,"d":{"wingroupid":1}},"8":{"p":1}})");
}

// Each row fights a fresh pair of sides parsed from its text, then checks only the fields it sets.
TEST_F(BattleTest, FixtureBattles) {
    struct Row {
        const char* name;
        std::string side1;
        std::string side2;
        // With prefix set, a longer report is cut to this length before comparing. A shorter one
        // is compared whole, so it fails. An empty list with prefix set checks no types at all.
        Types types;  // the whole list, or its beginning when prefix is set
        bool prefix;
        int wingroupid;
        int round;
        // When record is set but recordText is empty, the row only checks that the chosen record
        // mentions "groupid":2 somewhere.
        int record;    // a record type to look at, 0 for none
        size_t index;  // which of them
        std::string recordText;
    };
    // With 10000 hit points, the 10-a-tick poison never kills, so the third row sees the buff's
    // full lifetime.
    const std::string poisoner = R"(hp="10000"><Skill tempid="21"/>)";
    const std::string idle = R"(hp="10000"><Skill tempid="22"/>)";
    // Rows: dex 11 against 10 puts side 2 first, so it wins. A 0% hit against 100% miss leaves
    // both alive. The poison ticks at the ends of turns 1 and 2 and is removed (8) at the end of
    // turn 3. Idle sides of equal values reach round 3's magic record 10 with winner 0. A spare on
    // side 2 enters (9) after side 1's blow and wins.
    const std::vector<Row> rows = {
        {"the faster side 2 acts first",
         SideText(10, {std::string(kStrong) + ">"}),
         SideText(11, {std::string(kStrong) + ">"}),
         {0, 4, 2, 3, 5, 6, 12, 1},
         false,
         2,
         1,
         6,
         0,
         ""},
        {"a miss leaves the battle going",
         SideText(10, {R"(hp="500" attack="1000" hit="0">)"}),
         SideText(5, {R"(hp="500" attack="1000" hit="100" miss="100">)"}),
         {0, 4, 2, 3, 5, 6, 5},
         true,
         -1,
         -1,
         6,
         0,
         R"({"groupid":1,"pos":1,"skill":1,"hero":{"1":{"groupid":2,"pos":1,"ismain":1,)"
         R"("random":1}},"anger":20,"effect":{"1":{"调试":"闪避","tempid":4,"groupid":2,"pos":1}}})"},
        {"an enemy hp buff ticks twice and ends at the third turn end",
         SideText(10, {poisoner}),
         SideText(5, {idle}),
         {0, 4, 2, 6, 6, 3, 5, 7, 5, 7, 5, 8, 5, 5},
         true,
         1,
         3,
         7,
         1,
         R"({"调试":"Buff改变血量","groupid":2,"pos":1,"id":1,"effect":{"1":{"调试":"改变血量",)"
         R"("tempid":71,"groupid":2,"pos":1,"hptype":0,"hp":-10},"2":{"调试":"改变怒气",)"
         R"("tempid":711,"groupid":2,"pos":1,"anger":20}}})"},
        {"equal sums in round 3 give no winner",
         SideText(5, {R"(hp="500"><Skill tempid="22"/>)"}),
         SideText(5, {R"(hp="500"><Skill tempid="22"/>)"}),
         {},
         true,
         0,
         3,
         10,
         0,
         R"({"1":{"groupid":2,"magic":0,"hp":500},"2":{"groupid":1,"magic":0,"hp":500}})"},
        {"a spare enters for the dead",
         SideText(10, {std::string(kStrong) + ">"}),
         SideText(5, {std::string(kStrong) + ">"}, (std::string(kStrong) + ">").c_str()),
         {0, 4, 2, 3, 5, 6, 9, 5, 6, 12, 1},
         false,
         2,
         1,
         9,
         0,
         R"({"tempid":101,"pos":1,"name":"h","hp":500,"rank":1,"groupid":2})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto side1 = Side(row.side1);
        auto side2 = Side(row.side2);
        const Result r = Fight(side1.get(), side2.get());
        Types types = RecordTypes(r.report);
        // The size test keeps resize from growing a short list with zeros; a short list must fail
        // as it stands.
        if (row.prefix && types.size() > row.types.size())
            types.resize(row.types.size());
        EXPECT_EQ(types, row.types);
        // A value of -1 in the row means the field is not checked.
        if (row.wingroupid >= 0) {
            EXPECT_EQ(r.wingroupid, row.wingroupid);
        }
        if (row.round >= 0) {
            EXPECT_EQ(r.round, row.round);
        }
        if (row.record != 0) {
            const std::vector<std::string> records = Records(r.report, row.record);
            ASSERT_GT(records.size(), row.index);
            if (!row.recordText.empty())
                EXPECT_EQ(records[row.index], row.recordText);
            else
                EXPECT_NE(records[row.index].find(R"("groupid":2)"), std::string::npos);
        }
    }
}

// Skill 20 takes 100000 hit points from the hero opposite. So in the opening, side 1's killers at
// 1 and 3 and side 2's killers at 2 and 4 each kill the hero facing them. That leaves no hero
// facing another in turn 1.
TEST_F(BattleTest, SidesThatNoLongerFaceEachOtherAreRenumberedForRoundTwo) {
    // The opening leaves side 1 at positions 1 and 3, side 2 at 2 and 4.
    const std::string killer = R"(hp="500"><Skill tempid="20"/>)";
    const std::string plain = R"(hp="500">)";
    auto side1 = Side(SideText(10, {killer, plain, killer, plain}));
    auto side2 = Side(SideText(5, {plain, killer, plain, killer}));
    const Result r = Fight(side1.get(), side2.get());
    // Four opening actions, a turn with none, then round 2's two actions after renumbering. Round
    // 3 holds only the magic comparison (10) and the result.
    EXPECT_EQ(RecordTypes(r.report), (Types{0, 4, 2, 6, 6, 6, 6, 3, 5, 4, 5, 6, 6, 4, 10, 12, 1}));
    const std::vector<std::string> actions = Records(r.report, 6);
    ASSERT_EQ(actions.size(), 6u);
    // Round 2: side 2 first; its hero from position 2 now stands at 1, facing side 1's 1.
    const std::string round2First =
        R"({"groupid":2,"pos":1,"skill":20,"hero":{"1":{"groupid":1,"pos":1,"ismain":1,)"
        R"("random":1}})";
    const std::string round2Second =
        R"({"groupid":1,"pos":2,"skill":20,"hero":{"1":{"groupid":2,"pos":2,"ismain":1,)"
        R"("random":1}})";
    // Only the start of each record is compared, up to the target, so the effects the kill
    // produces are left unchecked.
    EXPECT_EQ(actions[4].substr(0, round2First.size()), round2First);
    EXPECT_EQ(actions[5].substr(0, round2Second.size()), round2Second);
    // Both sides still hold one hero after round 2 and have equal magic, so round 3 ends with no
    // winner.
    EXPECT_EQ(r.wingroupid, 0);
    EXPECT_EQ(r.round, 3);
}

// Under rule 1 the blow goes to the enemy opposite at position 1. Under rule 2 it goes to a drawn
// living enemy. Each hero has 10 hit points, so one blow ends either battle.
TEST_F(BattleTest, RuleTwoAimsAtARandomLivingEnemy) {
    auto side1 = OneHero(10, kStrong);
    auto side2 = Side(R"(<Player dex="5"><Hero tempid="101" hp="10"/><Hero tempid="101" hp="10"/>)"
                      R"(<Hero tempid="101" hp="10"/></Player>)");
    struct Row {
        const char* scene;
        int target;
    };
    // Seed 1 draws 41 first: the third of three living enemies under rule 2.
    for (const Row& row :
         std::vector<Row>{{R"(<BattleScene rule="1"/>)", 1}, {R"(<BattleScene rule="2"/>)", 3}}) {
        SCOPED_TRACE(row.scene);
        const Result r = Fight(side1.get(), side2.get(), row.scene);
        const std::vector<std::string> actions = Records(r.report, 6);
        ASSERT_FALSE(actions.empty());
        // The match stops after the position digit, so it cannot also match another target's
        // record.
        const std::string aimed = R"("hero":{"1":{"groupid":2,"pos":)" + std::to_string(row.target);
        EXPECT_NE(actions[0].find(aimed), std::string::npos) << actions[0];
    }
}

}  // namespace

// Both rows expect the same record types; they differ only in whether side 2's tick also records a
// death and in the winner.
TEST_F(BattleTest, SidesOutAtTheSameCheckLeaveNoWinner) {
    // Each side poisons the other in the opening (10 hit points a turn end); side 1's tick
    // comes first at the end of turn 1.
    struct Row {
        const char* name;
        const char* hp2;
        Types types;
        int wingroupid;
    };
    const std::vector<Row> rows = {
        {"both fall to the same turn end", "10", {0, 4, 2, 6, 6, 3, 5, 7, 7, 12, 1}, 0},
        {"side 2 outlives the tick", "20", {0, 4, 2, 6, 6, 3, 5, 7, 7, 12, 1}, 2},
    };
    // The lambda builds a record 7 from its parts. A death adds effect "3" before the closing
    // braces of effect and record.
    const auto tick = [](int groupid, int hp, bool dies) {
        const std::string g = R"("groupid":)" + std::to_string(groupid) + R"(,"pos":1)";
        std::string text = R"({"调试":"Buff改变血量",)" + g +
                           R"(,"id":1,"effect":{"1":{"调试":"改变血量","tempid":71,)" + g +
                           R"(,"hptype":0,"hp":)" + std::to_string(hp) +
                           R"(},"2":{"调试":"改变怒气","tempid":711,)" + g + R"(,"anger":20})";
        if (dies)
            text += R"(,"3":{"调试":"死亡","tempid":8,)" + g + "}";
        return text + "}}";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto side1 = Side(SideText(10, {R"(hp="10"><Skill tempid="21"/>)"}));
        auto side2 =
            Side(SideText(5, {std::string("hp=\"") + row.hp2 + R"("><Skill tempid="21"/>)"}));
        const Result r = Fight(side1.get(), side2.get());
        EXPECT_EQ(RecordTypes(r.report), row.types);
        // Side 2's tick is still recorded after side 1 dies, so the out check comes only after
        // both turn-end ticks. With hp 10 on both sides, both are out at that one check and the
        // winner is 0.
        EXPECT_EQ(
            Records(r.report, 7),
            (std::vector<std::string>{tick(1, -10, true), tick(2, -10, row.wingroupid == 0)}));
        EXPECT_EQ(
            Records(r.report, 12),
            std::vector<std::string>{R"({"wingroupid":)" + std::to_string(row.wingroupid) + "}"});
        EXPECT_EQ(r.wingroupid, row.wingroupid);
        EXPECT_EQ(r.round, 1);
    }
}

// Skill 23 is for turns only, so the opening uses 24, 26 and 22 in slot order. Turn 1 picks 24,
// which is usable in both and precedes 23.
TEST_F(BattleTest, TheOpeningUsesEveryOpeningSkillInSlotOrderAndATurnTheFirstForTurns) {
    // Slots in reading order: 24 (both), 23 (turns), 26 (opening), 22 (opening).
    auto side1 = Side(SideText(10, {R"(hp="500"><Skill tempid="24"/><Skill tempid="23"/>)"
                                    R"(<Skill tempid="26"/><Skill tempid="22"/>)"}));
    auto side2 = Side(SideText(5, {R"(hp="500"><Skill tempid="22"/>)"}));
    const Result r = Fight(side1.get(), side2.get());
    const std::string self =
        R"("hero":{"1":{"groupid":1,"pos":1,"ismain":1,"random":1}},"anger":0,)";
    const std::string rage = R"({"groupid":1,"pos":1,"skill":24,)" + self +
                             R"("effect":{"1":{"调试":"增加改变属性buff","tempid":8,"groupid":1,)"
                             R"("pos":1,"id":1}}})";
    const std::vector<std::string> actions = Records(r.report, 6);
    ASSERT_GE(actions.size(), 5u);
    EXPECT_EQ(actions[0], rage);
    // Skill 26 raises the maximum by 10%: 500 becomes 550, and the current hit points rise with
    // it.
    EXPECT_EQ(actions[1], R"({"groupid":1,"pos":1,"skill":26,)" + self +
                              R"("effect":{"1":{"调试":"改变血量上限","tempid":12,"groupid":1,)"
                              R"("pos":1,"hpmax":550,"hp":550}}})");
    // Skill 22 gives no buffs, so its action records an empty effect map.
    EXPECT_EQ(actions[2], R"({"groupid":1,"pos":1,"skill":22,)" + self + R"("effect":{}})");
    // Side 2's opening comes only after all three of side 1's opening actions. The rfind at
    // position 0 is a prefix test.
    EXPECT_EQ(actions[3].rfind(R"({"groupid":2,"pos":1,"skill":22,)", 0), 0u) << actions[3];
    // Turn 1: the first skill for turns, renewing its buff under id 1.
    EXPECT_EQ(actions[4], rage);
    Types types = RecordTypes(r.report);
    // The min keeps resize from padding a report shorter than ten records. The ten are 0, 4, 2,
    // four opening actions, 3, turn 5 and turn 1's action.
    types.resize(std::min<size_t>(types.size(), 10));
    EXPECT_EQ(types, (Types{0, 4, 2, 6, 6, 6, 6, 3, 5, 6}));
}
