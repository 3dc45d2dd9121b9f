/*
 * Tests the research request, which raises a skill's research level by one using the
 * Skill_Research_E row for the next level. It takes that row's count of material 8001 and its
 * silver, then adds the template's research bonus once more. A missing row for the next level
 * counts as the maximum. Refusals print errors 1 to 4 and leave Goods unchanged; only the silver
 * refusal also replies, with code 1.
 */
#include "game/modules/skill/skill_research.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/player/player.h"
#include "modules/skill/skill_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::Holding;
using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;

class SkillResearchTest : public korvath_test::SkillGrowthTest {
  protected:
    // Request {"skillid"} (none when skillid is 0).
    static void Use(Player& player, int skillid) {
        Talvik::Data request;
        if (skillid != 0)
            request["skillid"] = skillid;
        player.OnMessage(emLogic_Skill_Research, Skill_Research::kUse, request);
    }
    static std::string Printed(int number) {
        return "Skill_Research::C_QZ_RESEARCH_USE 错误" + std::to_string(number);
    }
};

// Skill 1 at research 0 needs row 1, one material and 500 silver, so 499 silver fails with error
// 4. Skill 4 at research 1 needs row 2's two materials and holds one, giving error 3. Skills 2 and
// 3, at research 3 and 7, find no row 4 or 8, giving error 2.
TEST_F(SkillResearchTest, RefusalsTakeNothing) {
    struct Case {
        const char* name;
        int silver;
        int materials;
        int skillid;
        Strings log;
        Strings printed;
    };
    // Skill 1 without research, 2 at the highest research level, 3 above it, 4 at level 1.
    const Case cases[] = {
        {"no skillid", 500, 1, 0, {}, {Printed(1)}},
        {"a skill the player lacks", 500, 1, 9, {}, {Printed(1)}},
        {"at the highest research level", 5000, 9, 2, {}, {Printed(2)}},
        {"above the highest research level", 5000, 9, 3, {}, {Printed(2)}},
        {"too little research material", 5000, 1, 4, {}, {Printed(3)}},
        {"too little silver",
         499,
         1,
         1,
         {PlayerLog::Client(27, 1, "{[\"skillid\"]=1,[\"code\"]=1}")},
         {Printed(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {{{8001, c.materials}},
                      c.silver,
                      {{1, 13}, {2, 13, 1, 0, 3}, {3, 13, 1, 0, 7}, {4, 13, 1, 0, 1}}});
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Use(player, c.skillid);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(Goods(player), before);
    }
}

// With only rows 1, 2 and 4, a skill at research 2 looks for row 3, finds none and is refused as
// at the maximum, even though row 4 exists.
TEST_F(SkillResearchTest, AMissingRowForTheNextLevelIsTheMaximum) {
    LoadResearch("level\tmaterialnum\tsilver\n1\t1\t500\n2\t2\t1000\n4\t4\t2000\n");
    Player player(42301);
    Load(player, {{{8001, 9}}, 5000, {{1, 13, 1, 0, 2}}});
    const std::string before = Goods(player);
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Use(player, 1);
    EXPECT_EQ(log.Take(), Strings{});
    EXPECT_EQ(capture.ConsoleLines(), Strings{Printed(2)});
    EXPECT_EQ(Goods(player), before);
}

// Going from research 1 to 2 uses row 2: 3 - 2 leaves one material and 1600 - 1000 leaves 600
// silver. In the reply map key 3 holds attack 5 and key 2 holds the hp ratio 0.01 as 100, in
// ten-thousandths.
TEST_F(SkillResearchTest, ResearchTakesMaterialAndSilverAndAddsTheBonusAgain) {
    Player player(42301);
    Load(player, {{{8001, 3}}, 1600, {{1, 13, 1, 0, 1}}});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Use(player, 1);
    // The template's bonus once (a level-1 skill stored without its own research map
    // starts from nothing): attack 5 and a hit point ratio of 0.01.
    Strings expected = {MaterialSaved("{[8001]=1}")};
    for (const std::string& line : SilverPaid(600))
        expected.push_back(line);
    // The skill is saved with research level 2, the bonus as research text and empty data.
    expected.push_back(SkillSaved(1, 1, 0, 2, "hp_ratio=0.01,attack=5", ""));
    expected.push_back(PlayerLog::Client(
        27, 1,
        "{[\"skillid\"]=1,[\"code\"]=0,[\"researchlevel\"]=2,[\"research\"]={[2]=100,[3]=5}}"));
    EXPECT_EQ(log.Take(), expected);
    EXPECT_EQ(capture.ConsoleLines(), Strings{});
}

}  // namespace
