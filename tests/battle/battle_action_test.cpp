// Actions: the bands with their forced outcomes, damage by distance, counters that never
// kill, the skills' kinds and ranges, anger, and whole 6v6 battles replayed from a seed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/tools.h"

namespace {

using korvath_test::BattleTest;

// The first seed from 1 up whose first band roll falls in [low, high).
unsigned int SeedRolling(int low, int high) {
    // Each seed is tried by reseeding and taking one draw over 1 to 100000; low must be below high
    // within that span, or the loop never returns. Example: band [66666, 100001) stops at the
    // first seed whose draw is 66666 or more.
    for (unsigned int seed = 1;; ++seed) {
        Talvik::srand(seed);
        const int u = Talvik::Tools::RandomInt(1, 100000);
        if (u >= low && u < high)
            return seed;
    }
}

// The effect list of the battle's first action.
std::string FirstEffects(const std::vector<std::string>& actions) {
    if (actions.empty())
        return "";
    // Everything from the effect key to the end is kept, so a row may expect a piece from
    // mid-list, as the counter row does with its fourth effect.
    const size_t at = actions[0].find(R"("effect":)");
    return at == std::string::npos ? "" : actions[0].substr(at);
}

TEST_F(BattleTest, EachBandsOutcomeChangesTheBlowAsItShould) {
    // One row per forced outcome: low and high bound the first roll the seed must give, attacker
    // and defender hold the heroes' attributes, and effects is a piece expected in the first
    // action's effects.
    struct Row {
        const char* name;
        int low;
        int high;
        const char* attacker;
        const char* defender;
        const char* effects;
    };
    // Both values of a band 0: the check fails; the attacker's value alone: it succeeds.
    const std::vector<Row> rows = {
        {"block fails: half the blow comes back", 33333, 66666, R"(hp="500" attack="101")",
         R"(hp="500")",
         R"("effect":{"1":{"调试":"格挡","tempid":6,"groupid":2,"pos":1},)"
         R"("2":{"调试":"改变血量","tempid":1,"groupid":2,"pos":1,"hptype":2,"hp":-50},)"
         R"("3":{"调试":"改变怒气","tempid":11,"groupid":2,"pos":1,"anger":20},)"
         R"("4":{"调试":"改变血量","tempid":1,"groupid":1,"pos":1,"hptype":2,"hp":-51},)"
         R"("5":{"调试":"改变怒气","tempid":11,"groupid":1,"pos":1,"anger":20}}})"},
        {"block fails on a blow of 1: only the attacker bleeds", 33333, 66666,
         R"(hp="500" attack="1")", R"(hp="500")",
         R"("effect":{"1":{"调试":"格挡","tempid":6,"groupid":2,"pos":1},)"
         R"("2":{"调试":"改变血量","tempid":1,"groupid":1,"pos":1,"hptype":2,"hp":-1},)"
         R"("3":{"调试":"改变怒气","tempid":11,"groupid":1,"pos":1,"anger":20}}})"},
        {"a counter never kills", 33333, 66666, R"(hp="1" attack="101")", R"(hp="500")",
         R"("4":{"调试":"改变血量","tempid":1,"groupid":1,"pos":1,"hptype":2,"hp":0},)"},
        {"block broken", 33333, 66666, R"(hp="500" attack="101" brokenshield="1")", R"(hp="500")",
         R"("effect":{"1":{"调试":"破招","tempid":7,"groupid":2,"pos":1},)"
         R"("2":{"调试":"改变血量","tempid":1,"groupid":2,"pos":1,"hptype":0,"hp":-101},)"},
        {"critical hit doubles and doubles the anger", 66666, 100001, R"(hp="500" attack="100")",
         R"(hp="500")",
         R"("effect":{"1":{"调试":"暴击","tempid":2,"groupid":2,"pos":1},)"
         R"("2":{"调试":"改变血量","tempid":1,"groupid":2,"pos":1,"hptype":1,"hp":-200},)"
         R"("3":{"调试":"改变怒气","tempid":11,"groupid":2,"pos":1,"anger":40}}})"},
        {"critical hit held", 66666, 100001, R"(hp="500" attack="100")", R"(hp="500" holdcrit="1")",
         R"("effect":{"1":{"调试":"防暴","tempid":3,"groupid":2,"pos":1},)"
         R"("2":{"调试":"改变血量","tempid":1,"groupid":2,"pos":1,"hptype":0,"hp":-100},)"},
        {"defence above the blow leaves 1", 1, 33333, R"(hp="500" attack="10" hit="1")",
         R"(hp="500" defend="50")",
         R"("2":{"调试":"改变血量","tempid":1,"groupid":2,"pos":1,"hptype":0,"hp":-1},)"},
    };
    // The rows use three bands: [1, 33333) for the hit check, [33333, 66666) for the block and
    // [66666, 100001) for the critical. With attack 101, a failed block costs the defender 50 and
    // the attacker 51. A critical 100 becomes 200, with anger 40 instead of 20.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each side holds one hero, side 1 at dex 10 and side 2 at dex 5, and every expected piece
        // has side 2's hero taking the first blow.
        auto side1 = OneHero(10, row.attacker);
        auto side2 = OneHero(5, row.defender);
        // The seed is chosen so the battle's first band roll lands in the row's band.
        const Result r = Fight(side1.get(), side2.get(), R"(<BattleScene rule="1"/>)",
                               SeedRolling(row.low, row.high));
        const std::string effects = FirstEffects(Records(r.report, 6));
        // When the piece is absent, the failure prints the effects that were recorded.
        EXPECT_NE(effects.find(row.effects), std::string::npos) << effects;
    }
}

TEST_F(BattleTest, DistanceShrinksTheBlowAndRangesReachTheirHeroes) {
    // Every band succeeds without changing the blow: 1 at distance 0, 0 at distance 1.
    const std::string sure = R"(hp="500" hit="100" brokenshield="100")";
    // Attack 10 against defend 50, with every band sure to succeed and the critical held, isolates
    // the distance rule.
    auto side1 = Side("<Player dex=\"10\"><Hero tempid=\"101\" attack=\"10\" " + sure +
                      "><Skill tempid=\"29\"/></Hero></Player>");
    auto side2 = Side(R"(<Player dex="5"><Hero tempid="101" hp="500" defend="50" holdcrit="1"/>)"
                      R"(<Hero tempid="101" hp="500" defend="50" holdcrit="1"/></Player>)");
    const Result r = Fight(side1.get(), side2.get());
    const std::vector<std::string> actions = Records(r.report, 6);
    ASSERT_FALSE(actions.empty());
    // The opening's cleave (range 8): the enemy opposite and its neighbour at 2.
    const std::string first = actions[0];
    // The head up to the anger must list exactly the two targets, in order.
    EXPECT_EQ(first.substr(0, first.find(R"(,"anger")")),
              R"({"groupid":1,"pos":1,"skill":29,"hero":{"1":{"groupid":2,"pos":1,"ismain":1,)"
              R"("random":1},"2":{"groupid":2,"pos":2,"ismain":1,"random":1}})");
    // Distance 0 deals 1 and distance 1 deals 0, and a change of 0 is not recorded, so pos 2 has
    // no hit-point effect.
    EXPECT_NE(first.find(R"("groupid":2,"pos":1,"hptype":0,"hp":-1})"), std::string::npos) << first;
    EXPECT_EQ(first.find(R"("groupid":2,"pos":2,"hptype")"), std::string::npos) << first;
    EXPECT_NE(first.find(R"("anger":0,)"), std::string::npos) << "an own skill spends the anger";
}

// A side of heroes, each given as the attributes and children of one hero element.
std::string Heroes(int dex, const std::vector<std::string>& heroes) {
    // Each hero string supplies its own closing '>' of the opening tag plus any children, which is
    // why plain and dead end in '>'.
    std::string text = "<Player dex=\"" + std::to_string(dex) + "\">";
    for (const std::string& hero : heroes)
        text += "<Hero tempid=\"101\" " + hero + "</Hero>";
    return text + "</Player>";
}

// The first record 6 of the skill, up to its anger: the actor, the skill and its targets.
std::string FirstUse(const std::vector<std::string>& actions, int skill) {
    // The trailing comma keeps skill 3 from matching 30 or 31.
    const std::string key = R"("skill":)" + std::to_string(skill) + ",";
    for (const std::string& action : actions) {
        // The returned piece stops before the anger, leaving the actor, the skill and the targets
        // to compare.
        if (action.find(key) != std::string::npos)
            return action.substr(0, action.find(R"(,"anger")"));
    }
    return "";
}

TEST_F(BattleTest, RangesTwoFourAndSixReachTheirHeroes) {
    const std::string plain = R"(hp="500">)";
    const std::string dead = R"(hp="0">)";  // dead from the start
    struct Row {
        const char* name;
        std::vector<std::string> side1;
        std::vector<std::string> side2;
        int skill;
        int actor;                    // side 1's acting hero, the first to act in turn 1
        int groupid;                  // the targets' side
        std::vector<int> candidates;  // the targets, or the heroes one is drawn from
        bool random;
    };
    const std::vector<Row> rows = {
        {"range 4 at the first position: itself and the next",
         {R"(hp="500"><Skill tempid="31"/>)", plain, plain},
         {plain},
         31,
         1,
         1,
         {1, 2},
         false},
        {"range 4 in the middle: a dead neighbour is dropped, no one further is reached",
         {plain, dead, R"(hp="500"><Skill tempid="31"/>)", plain, plain},
         {dead, plain, plain},
         31,
         3,
         1,
         {3, 4},
         false},
        {"range 4 at the last position: the one before and itself",
         {plain, plain, R"(hp="500"><Skill tempid="31"/>)"},
         {dead, dead, plain},
         31,
         3,
         1,
         {2, 3},
         false},
        {"range 6: one living enemy drawn, whatever stands opposite",
         {R"(hp="500"><Skill tempid="30"/>)"},
         {plain, dead, plain, dead, plain},
         30,
         1,
         2,
         {1, 3, 5},
         true},
        {"range 2: one living hero of its own side drawn, itself included",
         {R"(hp="500"><Skill tempid="34"/>)", dead, plain, plain},
         {plain},
         34,
         1,
         1,
         {1, 3, 4},
         true},
    };
    // One target's entry as the report writes it, with ismain and random present even for fixed
    // targets.
    const auto entry = [](int groupid, int pos) {
        return R"({"groupid":)" + std::to_string(groupid) + R"(,"pos":)" + std::to_string(pos) +
               R"(,"ismain":1,"random":1})";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto side1 = Side(Heroes(10, row.side1));
        auto side2 = Side(Heroes(5, row.side2));
        const std::string head = R"({"groupid":1,"pos":)" + std::to_string(row.actor) +
                                 R"(,"skill":)" + std::to_string(row.skill) + R"(,"hero":{)";
        std::vector<bool> drawn(row.candidates.size(), false);
        // The skill's draw is the battle's first, so the generator seeded alike names it.
        for (unsigned int seed = 1; seed <= (row.random ? 12u : 1u); ++seed) {
            SCOPED_TRACE(seed);
            std::string expected = head;
            if (row.random) {
                // Reseeding and drawing over the candidates predicts the skill's pick. Example:
                // with candidates 1, 3, 5, a draw of 1 expects the hero at pos 3.
                Talvik::srand(seed);
                const int at =
                    Talvik::Tools::RandomInt(0, static_cast<int>(row.candidates.size()) - 1);
                drawn[static_cast<size_t>(at)] = true;
                expected += R"("1":)" + entry(row.groupid, row.candidates[at]);
            } else {
                for (size_t i = 0; i < row.candidates.size(); ++i)
                    expected += (i == 0 ? "" : ",") + ("\"" + std::to_string(i + 1) + "\":") +
                                entry(row.groupid, row.candidates[i]);
            }
            expected += "}";
            const Result r = Fight(side1.get(), side2.get(), R"(<BattleScene rule="1"/>)", seed);
            EXPECT_EQ(FirstUse(Records(r.report, 6), row.skill), expected);
        }
        if (row.random) {
            // Over the 12 seeds, every candidate must have been drawn at least once, so the pick
            // spans all of them.
            EXPECT_EQ(drawn, std::vector<bool>(row.candidates.size(), true))
                << "the seeds reach every candidate";
        }
    }
}

TEST_F(BattleTest, HealingHelpsTheOwnSideAndResurrectionNeedsTheDead) {
    // Side 1's second hero heals (range 3) and would revive; side 2 does nothing.
    auto side1 = Side(R"(<Player dex="10"><Hero tempid="101" hp="500"><Skill tempid="25"/></Hero>)"
                      R"(<Hero tempid="101" hp="500"><Skill tempid="23"/></Hero></Player>)");
    auto side2 = Side(R"(<Player dex="5"><Hero tempid="101" hp="500"><Skill tempid="22"/></Hero>)"
                      R"(<Hero tempid="101" hp="500"><Skill tempid="22"/></Hero></Player>)");
    const Result r = Fight(side1.get(), side2.get());
    const std::vector<std::string> actions = Records(r.report, 6);
    // The opening's two idle skills, then turn 1: the resurrection finds no one dead and
    // is not recorded; the healer heals both at full hit points, no anger.
    ASSERT_GE(actions.size(), 3u);
    // Index 2 skips the two opening records. Each of side 1's heroes gets hptype 0 and hp 50, in
    // position order.
    EXPECT_EQ(actions[2],
              R"({"groupid":1,"pos":2,"skill":23,"hero":{"1":{"groupid":1,"pos":1,"ismain":1,)"
              R"("random":1},"2":{"groupid":1,"pos":2,"ismain":1,"random":1}},"anger":0,)"
              R"("effect":{"1":{"调试":"改变血量","tempid":1,"groupid":1,"pos":1,"hptype":0,)"
              R"("hp":50},"2":{"调试":"改变血量","tempid":1,"groupid":1,"pos":2,"hptype":0,)"
              R"("hp":50}}})");
}

// Six heroes a side with skills of every kind and a spare each.
std::string SixHeroes(int dex) {
    // Each hero has its own value for every attribute, and some carry two skills, so the bands and
    // skills produce varied blows.
    const char* heroes[] = {
        R"(<Hero tempid="101" hp="3000" attack="300" defend="50" magic="200" crit="30" holdcrit="20" miss="20" hit="60" shield="30" brokenshield="40"><Skill tempid="29"/></Hero>)",
        R"(<Hero tempid="101" hp="2500" attack="250" defend="80" magic="100" crit="10" holdcrit="40" miss="40" hit="50" shield="60" brokenshield="20"><Skill tempid="21"/><Skill tempid="28"/></Hero>)",
        R"(<Hero tempid="101" hp="2800" attack="200" defend="60" magic="300" crit="20" holdcrit="20" miss="30" hit="40" shield="40" brokenshield="30"><Skill tempid="24"/></Hero>)",
        R"(<Hero tempid="101" hp="2000" attack="150" defend="40" magic="50" crit="5" holdcrit="5" miss="10" hit="30" shield="20" brokenshield="10"><Skill tempid="26"/><Skill tempid="23"/></Hero>)",
        R"(<Hero tempid="101" hp="2200" attack="280" defend="70" magic="120" crit="15" holdcrit="25" miss="25" hit="45" shield="35" brokenshield="25"><Skill tempid="27"/><Skill tempid="25"/></Hero>)",
        R"(<Hero tempid="101" hp="2600" attack="260" defend="30" magic="90" crit="25" holdcrit="15" miss="15" hit="55" shield="25" brokenshield="35"><Skill tempid="30"/></Hero>)",
    };
    // playerid and dex both take the given number, so the two sides differ in both.
    std::string text = "<Player playerid=\"" + std::to_string(dex) + "\" name=\"six\" dex=\"" +
                       std::to_string(dex) + "\">";
    for (const char* hero : heroes)
        text += hero;
    // The Herox after the six Hero elements is the spare each side carries.
    return text + R"(<Herox tempid="101" hp="4000" attack="400" defend="90" hit="80"/></Player>)";
}

std::string Binary(const Talvik::Data& report) {
    // ToBinary_Helper writes into a 1 MiB buffer and returns the bytes written; a non-positive
    // size fails the expectation and yields an empty string.
    std::vector<char> buffer(1 << 20);
    const int size = Talvik::SSerialize::ToBinary_Helper(report, buffer.data(),
                                                         static_cast<unsigned int>(buffer.size()));
    EXPECT_GT(size, 0);
    return std::string(buffer.data(), size > 0 ? static_cast<size_t>(size) : 0);
}

TEST_F(BattleTest, OneSeedReplaysASixAgainstSixBattleByteForByte) {
    auto side1 = Side(SixHeroes(10));
    auto side2 = Side(SixHeroes(8));
    const char* scene = R"(<BattleScene rule="1" sceneid="3"/>)";
    // The same sides fight three times: the two runs with seed 12345 must match byte for byte, and
    // the run with 54321 must differ.
    const Result once = Fight(side1.get(), side2.get(), scene, 12345);
    const Result twice = Fight(side1.get(), side2.get(), scene, 12345);
    const Result other = Fight(side1.get(), side2.get(), scene, 54321);
    // Requiring more than 10 action records keeps the comparison from passing on a near-empty
    // report.
    EXPECT_GT(Records(once.report, 6).size(), 10u);
    EXPECT_EQ(Binary(once.report), Binary(twice.report));
    EXPECT_NE(Binary(once.report), Binary(other.report));
    // Rule 2 with the same seed must still produce a report, and one that differs from rule 1's.
    const Result rule2 = Fight(side1.get(), side2.get(), R"(<BattleScene rule="2"/>)", 12345);
    EXPECT_FALSE(rule2.report.IsNil()) << "rule 2 fights the rounds too";
    EXPECT_NE(rule2.wingroupid, -1);
    EXPECT_NE(Binary(rule2.report), Binary(once.report));
}

}  // namespace
