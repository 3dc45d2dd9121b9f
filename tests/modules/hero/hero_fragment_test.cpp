/*
 * Tests the fragment exchange of Hero_Fragment. A request names a fragment tempid. The player's
 * own fragments of it are spent first, and universal fragments of the hero's rank make up the
 * rest. A full exchange inserts the hero's skill and then the hero. Each test compares what
 * PlayerLog records (pushes and statements), the lines OutputCapture catches, the stored material
 * text and the hero ids with what the exchange must leave.
 */
#include "game/modules/hero/hero_fragment.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "modules/hero/hero_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

class HeroFragmentTest : public korvath_test::HeroGrowthTest {
  protected:
    static std::string Replied(const std::string& data) {
        return PlayerLog::Client(emLogic_Hero_Fragment, Hero_Fragment::kUseFragmentReply, data);
    }
    // The insert of a new template 101 hero. Its values are those of Hero_E row 101, and position
    // 1 of its skill text holds skillId, the skill inserted for it just before.
    static std::string Insert101(int id, int skillId) {
        return PlayerLog::Sql(
            "insert into HeroTable(playerid,id,tempid,level,exp,rank,potent,breakthrough,star,"
            "wxjj,inedia,hp,attack,defend,magic,crit,holdcrit,miss,hit,shield,brokenshield,hpup,"
            "attackup,defendup,magicup,skill,weapon,armour,ornament,helm) values(42301," +
            std::to_string(id) + ",101,1,0,1,0,0,0,0,0,500,100,50,40,9,8,7,6,5,4,50,10,5,4,'{[1]=" +
            std::to_string(skillId) + "}',0,0,0,0)");
    }
    // The SkillTable insert of the template 4 skill, at rank 4, that hero 101's template skill
    // makes under skill id `id`.
    static std::string SkillInsert(int id) {
        return PlayerLog::Sql(
            "insert into SkillTable(playerid,id,tempid,level,exp,rank,researchlevel,data) "
            "values(42301," +
            std::to_string(id) + ",4,1,0,4,0,'')");
    }
};

// Checks on the fragment row print a numbered error and push nothing, while too few fragments push
// code 1 and print nothing. Either way the materials and the hero list stay as loaded.
TEST_F(HeroFragmentTest, EachRefusalTakesNothing) {
    struct Case {
        const char* name;
        const char* material;
        Data request;
        Strings printed;
        Strings log;
    };
    // Worked counts for the last two cases: 3 of 901 and 6 of 1101 make 9, one short of the 10
    // that row 1101 asks. 903 is of rank 2 while hero 101 is rank 1, so there only the 6 own
    // fragments count.
    const Case cases[] = {
        {"a fragment the player lacks",
         "{[901]=20}",
         Request({{"tempid", 1101}}),
         {"Hero_Fragment::C_QZ_USE_HF 错误1"},
         {}},
        {"no fragment named", "{[1101]=20}", Request({}), {"Hero_Fragment::C_QZ_USE_HF 错误1"}, {}},
        {"a material that is no fragment",
         "{[950]=20}",
         Request({{"tempid", 950}}),
         {"Hero_Fragment::C_QZ_USE_HF 错误2"},
         {}},
        {"a universal fragment on its own",
         "{[901]=20}",
         Request({{"tempid", 901}}),
         {"Hero_Fragment::C_QZ_USE_HF 错误3"},
         {}},
        {"a fragment of a hero template that is gone",
         "{[1199]=5}",
         Request({{"tempid", 1199}}),
         {"Hero_Fragment::C_QZ_USE_HF 错误2"},
         {}},
        {"a row that asks for no fragments",
         "{[1103]=1}",
         Request({{"tempid", 1103}}),
         {"Hero_Fragment::C_QZ_USE_HF 错误2"},
         {}},
        {"a row that asks for fewer than none",
         "{[1104]=1}",
         Request({{"tempid", 1104}}),
         {"Hero_Fragment::C_QZ_USE_HF 错误2"},
         {}},
        {"too few even with the universal ones",
         "{[901]=3,[1101]=6}",
         Request({{"tempid", 1101}}),
         {},
         {Replied(R"({["code"]=1})")}},
        {"universal fragments of another rank do not count",
         "{[903]=9,[1101]=6}",
         Request({{"tempid", 1101}}),
         {},
         {Replied(R"({["code"]=1})")}},
    };
    // Each case loads a fresh player, so a refusal in one case cannot change the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        LoadWith(player, {}, {.material = c.material});
        const std::string before = Materials(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        // OnMessage takes the request by reference, so each case sends a copy of its const data.
        Data request = c.request;
        player.OnMessage(emLogic_Hero_Fragment, Hero_Fragment::kUseFragment, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Materials(player), before);
        EXPECT_TRUE(Of(player)->GetHeros().empty());
    }
}

// Hero 101 needs 10. The 6 own fragments go first, then all 3 of 901 and 1 of 905, and each step
// is a keyed save of the whole material text. The skill row is inserted before the hero row so
// that the hero can name skill id 1.
TEST_F(HeroFragmentTest, OwnFragmentsGoFirstThenUniversalOnesFromTheLowestId) {
    Player player(42301);
    // 950 lies between the two universal fragments and is skipped.
    LoadWith(player, {}, {.material = "{[901]=3,[905]=2,[950]=4,[1101]=6}"});
    Hero_Fragment* fragments = player.GetLogic<Hero_Fragment>();
    // Rank 1 counts the 3 of 901 and the 2 of 905. No rank 2 universal fragment is held, so rank 2
    // counts 0.
    EXPECT_EQ(fragments->GetUniversalNum(1), 5);
    EXPECT_EQ(fragments->GetUniversalNum(2), 0);
    PlayerLog log;
    Data request = Request({{"tempid", 1101}});
    player.OnMessage(emLogic_Hero_Fragment, Hero_Fragment::kUseFragment, request);
    EXPECT_EQ(
        log.Take(),
        (Strings{MaterialSaved("{[901]=3,[905]=2,[950]=4}"), MaterialSaved("{[905]=2,[950]=4}"),
                 MaterialSaved("{[905]=1,[950]=4}"), SkillInsert(1), Insert101(1, 1),
                 Replied(R"({["code"]=0,["hero_tempid"]=101})")}));
    EXPECT_EQ(Materials(player), "{[905]=1,[950]=4}");
    EXPECT_EQ(HeroIds(player), (std::vector<int>{1}));
}

TEST_F(HeroFragmentTest, EnoughOwnFragmentsLeaveTheUniversalOnes) {
    Player player(42301);
    // 12 own fragments cover the 10 alone, so a single save leaves 1101 at 2 and 901 untouched.
    // The new hero takes id 5, one past the held hero 4.
    LoadWith(player, {{.id = 4}}, {.material = "{[901]=3,[1101]=12}"});
    PlayerLog log;
    Data request = Request({{"tempid", 1101}});
    player.OnMessage(emLogic_Hero_Fragment, Hero_Fragment::kUseFragment, request);
    EXPECT_EQ(log.Take(),
              (Strings{MaterialSaved("{[901]=3,[1101]=2}"), SkillInsert(1), Insert101(5, 1),
                       Replied(R"({["code"]=0,["hero_tempid"]=101})")}));
    EXPECT_EQ(HeroIds(player), (std::vector<int>{4, 5}));
}

TEST_F(HeroFragmentTest, TheUniversalCountStopsAtTheIntRange) {
    Player player(42301);
    // Two counts of INT_MAX would overflow an int sum, and the universal count holds at INT_MAX
    // instead.
    LoadWith(player, {}, {.material = "{[901]=2147483647,[905]=2147483647}"});
    EXPECT_EQ(player.GetLogic<Hero_Fragment>()->GetUniversalNum(1), INT_MAX);
}

}  // namespace
