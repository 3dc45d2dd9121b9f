/*
 * Tests the enlightenment request, which raises a skill's exp either from a held book or by
 * feeding it another skill, at one silver for each exp gained. Each test loads player 42301
 * through the skill growth fixture, sends the request through Use, and compares the recorded
 * database and client lines and the console output. Refusal tests also compare the Goods snapshot
 * taken before the request. A refusal either prints an error numbered 1 to 4 and logs nothing, or
 * replies with code 1 (skill at the maximum) or code 2 (too little silver). A success saves the
 * materials or deletes the fed skill, pays the silver, then raises the skill.
 */
#include "game/modules/skill/skill_enlightenment.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "modules/skill/skill_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::Holding;
using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;

class SkillEnlightenmentTest : public korvath_test::SkillGrowthTest {
  protected:
    // Request {"skillid", "iscanwubook", "id"}; a field of -1 is left out.
    static void Use(Player& player, int skillid, int book, int id) {
        Talvik::Data request;
        if (skillid != -1)
            request["skillid"] = skillid;
        if (book != -1)
            request["iscanwubook"] = book;
        if (id != -1)
            request["id"] = id;
        player.OnMessage(emLogic_Skill_Enlightenment, Skill_Enlightenment::kUse, request);
    }
    // Builds the expected reply, client message 26, 1, echoing the three request fields; rest is
    // the code text and may carry further fields after it, such as the new level and exp.
    static std::string Reply(int skillid, int book, int id, const std::string& rest) {
        return PlayerLog::Client(26, 1,
                                 "{[\"skillid\"]=" + std::to_string(skillid) +
                                     ",[\"iscanwubook\"]=" + std::to_string(book) + ",[\"id\"]=" +
                                     std::to_string(id) + ",[\"code\"]=" + rest + "}");
    }

    // Skill 1 at level 1 with 30 exp, 2 at level 3 with 20, 3 at the highest level, 4 hero
    // 1's own first skill, 5 in hero 1's second position, 6 at level 3 with the most exp
    // an int holds; books 7001 and 7009 held.
    static Holding Skills(int silver) {
        // Skill 2 embodies 100 + 200 for levels 2 and 3 plus its 20 exp, 320 in all, while skill 6
        // embodies INT_MAX + 300, more than any int silver amount covers. Hero 1 holds skills 4
        // and 5, which is why neither may be fed.
        return {{{7001, 1}, {7009, 1}},
                silver,
                {{1, 1, 1, 30}, {2, 1, 3, 20}, {3, 1, 4}, {4, 4}, {5}, {6, 1, 3, INT_MAX}},
                {{.id = 1, .skill = "{[1]=4,[2]=5}"}}};
    }
};

TEST_F(SkillEnlightenmentTest, RefusalsTakeNothing) {
    struct Case {
        const char* name;
        int silver;
        int skillid;
        int book;
        int id;
        Strings log;
        const char* printed;
    };
    // Prices follow the exp given: book 7001 costs 50, so 49 silver gets code 2; skill 2 costs
    // 320, so 319 fails; skill 6's price passes INT_MAX, so even INT_MAX silver fails.
    const Case cases[] = {
        {"no skillid", 1000, -1, 1, 7001, {}, "错误1"},
        {"a skill the player lacks", 1000, 9, 1, 7001, {}, "错误1"},
        {"a skill at the highest level", 1000, 3, 1, 7001, {Reply(3, 1, 7001, "1")}, nullptr},
        {"a material that is no book", 1000, 1, 1, 7009, {}, "错误2"},
        {"no id for a book", 1000, 1, 1, -1, {}, "错误2"},
        {"a book not held", 1000, 1, 1, 7002, {}, "错误3"},
        {"a skill to feed the player lacks", 1000, 1, 0, 9, {}, "错误4"},
        {"no iscanwubook is a skill to feed", 1000, 1, -1, 9, {}, "错误4"},
        {"the raised skill fed to itself", 1000, 1, 0, 1, {}, "错误4"},
        {"a hero's own first skill fed", 1000, 1, 0, 4, {}, "错误4"},
        {"a skill a hero uses fed", 1000, 1, 0, 5, {}, "错误4"},
        {"too little silver for a book", 49, 1, 1, 7001, {Reply(1, 1, 7001, "2")}, nullptr},
        {"too little silver for a skill's 320 exp", 319, 1, 0, 2, {Reply(1, 0, 2, "2")}, nullptr},
        {"a price past the int range", INT_MAX, 1, 0, 6, {Reply(1, 0, 6, "2")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, Skills(c.silver));
        // The snapshot is taken after Load, so the final comparison proves a refusal changed no
        // material, silver or skill value.
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Use(player, c.skillid, c.book, c.id);
        EXPECT_EQ(log.Take(), c.log);
        // Printed refusals carry the handler's name as a prefix; cases answered with a reply code
        // print nothing.
        const Strings printed =
            c.printed != nullptr
                ? Strings{std::string("Skill_Enlightenment::C_QZ_SE_USE ") + c.printed}
                : Strings{};
        EXPECT_EQ(capture.ConsoleLines(), printed);
        EXPECT_EQ(Goods(player), before);
    }
}

TEST_F(SkillEnlightenmentTest, AFedLevelThreeSkillGivesItsLevelsAndItsExpForAsMuchSilver) {
    Player player(42301);
    Load(player, Skills(1000));
    PlayerLog log;
    korvath_test::OutputCapture capture;
    // 100 + 200 for levels 2 and 3, and its own 20: 30 + 320 = 350 climbs two levels.
    Use(player, 1, 0, 2);
    // The fed skill's pending keyed save is dropped and its row deleted before silver is paid
    // (1000 - 320 = 680). The two level pushes follow, then the raised skill is saved twice at
    // level 3 with 350 - 100 - 200 = 50 exp left.
    Strings expected = {
        "db " + std::to_string(DBInterface::QZ_DB_DEL_KEY) + " {[\"key\"]=\"7_42301_2\"}",
        PlayerLog::Sql("delete from SkillTable where playerid=42301 and id=2")};
    for (const std::string& line : SilverPaid(680))
        expected.push_back(line);
    for (const std::string& line :
         {LevelPush(1, 2), LevelPush(1, 3), SkillSaved(1, 3, 50, 0, "", AttackParam(3)),
          SkillSaved(1, 3, 50, 0, "", AttackParam(3)),
          Reply(1, 0, 2, "0,[\"level\"]=3,[\"exp\"]=50")})
        expected.push_back(line);
    EXPECT_EQ(log.Take(), expected);
    EXPECT_EQ(capture.ConsoleLines(), Strings{});
    // After a success the fed skill is no longer in the table.
    EXPECT_EQ(player.GetLogic<SkillTable>()->GetSkill(2), nullptr);
}

// Book 7001 gives 50 exp for 50 silver: the book leaves the material map, so only 7009 remains,
// and silver falls from 1000 to 950. Skill 1 goes from 30 to 80 exp, short of level 2's 100, so
// there is no level push, only two identical saves.
TEST_F(SkillEnlightenmentTest, ABookIsTakenForItsExpInSilver) {
    Player player(42301);
    Load(player, Skills(1000));
    PlayerLog log;
    Use(player, 1, 1, 7001);
    Strings expected = {MaterialSaved("{[7009]=1}")};
    for (const std::string& line : SilverPaid(950))
        expected.push_back(line);
    expected.push_back(SkillSaved(1, 1, 80, 0, "", AttackParam(1)));
    expected.push_back(SkillSaved(1, 1, 80, 0, "", AttackParam(1)));
    expected.push_back(Reply(1, 1, 7001, "0,[\"level\"]=1,[\"exp\"]=80"));
    EXPECT_EQ(log.Take(), expected);
}

// Book 7003's exp of -50 makes it refused like material 7009, with error 2, and nothing is logged
// or taken.
TEST_F(SkillEnlightenmentTest, ABookOfNegativeExpIsNoBookAndPaysNothing) {
    Player player(42301);
    Load(player, {{{7003, 1}}, 1000, {{1, 1, 1, 30}}});
    const std::string before = Goods(player);
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Use(player, 1, 1, 7003);
    EXPECT_EQ(capture.ConsoleLines(), Strings{"Skill_Enlightenment::C_QZ_SE_USE 错误2"});
    EXPECT_EQ(log.Take(), Strings{});
    EXPECT_EQ(Goods(player), before);
}

// A skill stored at level 9, beyond the table's highest level 4, is refused with reply code 1, the
// same as a skill at exactly level 4, and the book stays held.
TEST_F(SkillEnlightenmentTest, ASkillAboveTheHighestLevelIsAtItsMaximum) {
    Player player(42301);
    Load(player, {{{7001, 1}}, 1000, {{1, 1, 9}}});
    PlayerLog log;
    Use(player, 1, 1, 7001);
    EXPECT_EQ(log.Take(), Strings{Reply(1, 1, 7001, "1")});
    EXPECT_EQ(player.GetLogic<Material>()->GetMaterial(7001), 1);
}

// EmbodiedExp adds the exp rows from level 2 up to the skill's own level plus its exp: 30 at level
// 1; 100 + 200 + 20 = 320; 100 + 200 + 300 = 600 at level 4 with no exp; and 100 + 200 + INT_MAX
// for skill 6, which only fits in 64 bits.
TEST_F(SkillEnlightenmentTest, TheExpASkillEmbodiesIsSummedIn64Bits) {
    Player player(42301);
    Load(player, Skills(0));
    SkillTable* skills = player.GetLogic<SkillTable>();
    EXPECT_EQ(Skill_Enlightenment::EmbodiedExp(*skills->GetSkill(1)), 30);
    EXPECT_EQ(Skill_Enlightenment::EmbodiedExp(*skills->GetSkill(2)), 320);
    EXPECT_EQ(Skill_Enlightenment::EmbodiedExp(*skills->GetSkill(3)), 600);
    EXPECT_EQ(Skill_Enlightenment::EmbodiedExp(*skills->GetSkill(6)), INT_MAX + 300LL);
}

}  // namespace
