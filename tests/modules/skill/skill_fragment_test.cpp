/*
 * Tests the fragment request, which makes a skill from a whole set of fragments. Use sends the
 * tempid of a held fragment; the handler finds its skill template, requires one of every fragment
 * of that set, and takes one of each with a material save apiece. It then adds the skill under the
 * next free id and replies code 0 with the skill's tempid. Refusals print error 1 (no fragment
 * named, or one not held) or error 2 (not a fragment, no template, no skill object, no id left),
 * or reply code 1 for an incomplete set, and Goods stays as loaded.
 */
#include "game/modules/skill/skill_fragment.h"

#include <gtest/gtest.h>

#include <climits>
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

class SkillFragmentTest : public korvath_test::SkillGrowthTest {
  protected:
    // Request {"tempid"} (none when tempid is 0).
    static void Use(Player& player, int tempid) {
        Talvik::Data request;
        if (tempid != 0)
            request["tempid"] = tempid;
        player.OnMessage(emLogic_Skill_Fragment, Skill_Fragment::kUse, request);
    }
};

TEST_F(SkillFragmentTest, RefusalsTakeNothing) {
    struct Case {
        const char* name;
        Holding holding;
        int tempid;
        Strings log;
        Strings printed;
    };
    const Strings error1 = {"Hero_Fragment::C_QZ_SF_USE 错误1"};
    const Strings error2 = {"Hero_Fragment::C_QZ_SF_USE 错误2"};
    // The no-id case holds a skill with id INT_MAX, so no id follows it. Fragment 6011's skill is
    // of type 6 and 6021's of template 99, and neither makes a skill.
    const Case cases[] = {
        {"no tempid", {{{6001, 1}}}, 0, {}, error1},
        {"a fragment not held", {{{6002, 1}, {6003, 1}}}, 6001, {}, error1},
        {"a material that is no fragment", {{{6031, 1}}}, 6031, {}, error2},
        {"a set whose skill has no template", {{{6021, 1}}}, 6021, {}, error2},
        {"a set whose skill makes no skill object", {{{6011, 1}}}, 6011, {}, error2},
        {"no skill id left after the last one",
         {{{6001, 1}, {6002, 1}, {6003, 1}}, 0, {{INT_MAX}}},
         6001,
         {},
         error2},
        {"two of a set of three held",
         {{{6001, 1}, {6003, 4}}},
         6003,
         {PlayerLog::Client(25, 1, "{[\"code\"]=1}")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.holding);
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Use(player, c.tempid);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(Goods(player), before);
    }
}

// Any fragment of the set may be named: asking for 6002 still takes 6001 first (2 to 1), then
// 6002, then 6003 (5 to 4), and each save shows the map after that step. The new skill gets id 4,
// one past the held id 3.
TEST_F(SkillFragmentTest, AWholeSetTakesOneOfEachFragmentAndMakesTheSkill) {
    Player player(42301);
    Load(player, {{{6001, 2}, {6002, 1}, {6003, 5}, {7001, 1}}, 0, {{3, 4}}});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Use(player, 6002);
    EXPECT_EQ(log.Take(),
              (Strings{MaterialSaved("{[6001]=1,[6002]=1,[6003]=5,[7001]=1}"),
                       MaterialSaved("{[6001]=1,[6003]=5,[7001]=1}"),
                       MaterialSaved("{[6001]=1,[6003]=4,[7001]=1}"),
                       PlayerLog::Sql("insert into SkillTable(playerid,id,tempid,level,exp,rank,"
                                      "researchlevel,data) values(42301,4,1,1,0,1,0,'" +
                                      AttackParam(1) + "')"),
                       PlayerLog::Client(25, 1, "{[\"code\"]=0,[\"skill_tempid\"]=1}")}));
    EXPECT_EQ(capture.ConsoleLines(), Strings{});
    // Only the materials line is checked: 6002 is gone and book 7001 is untouched.
    EXPECT_EQ(Goods(player).substr(0, Goods(player).find('\n')), "6001x1 6003x4 7001x1 silver 0");
    ASSERT_NE(player.GetLogic<SkillTable>()->GetSkill(4), nullptr);
    EXPECT_EQ(player.GetLogic<SkillTable>()->GetSkill(4)->GetSkill()->tempid, 1);
}

}  // namespace
