// Skills made from fragments, enlightened and researched, every statement run on the game
// database by the logic database server's stand-in, and the player loaded again from it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "game/modules/player/material.h"
#include "game/modules/skill/skill_enlightenment.h"
#include "game/modules/skill/skill_fragment.h"
#include "game/modules/skill/skill_research.h"
#include "game/modules/skill/skill_table.h"
#include "modules/player/reload_database.h"
#include "modules/skill/skill_growth_fixture.h"

namespace {

using Talvik::Data;

class SkillGrowthReloadTest : public korvath_test::SkillGrowthTest {
  protected:
    void SetUp() override {
        SkillGrowthTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(db_.Start());
    }

    // The request as the client sends it; the reply goes nowhere, what it changed is
    // checked in the player.
    static void Ask(Player& player, int fid, Data request) { player.OnMessage(fid, 0, request); }

    korvath_test::ReloadDatabase db_;
};

TEST_F(SkillGrowthReloadTest, SkillsMadeFedEnlightenedAndResearchedLoadAgainAsInMemory) {
    std::unique_ptr<Player> player = db_.LoadPlayer();
    Material* materials = player->GetLogic<Material>();
    for (int tempid : {6001, 6002, 6003, 6001, 6002, 6003, 7001, 8001})
        materials->AddMaterial(tempid, 1);
    // Two skills of template 1 from two sets; the second feeds the first, then a book.
    Data fragment;
    fragment["tempid"] = 6001;
    Ask(*player, emLogic_Skill_Fragment, fragment);
    Ask(*player, emLogic_Skill_Fragment, fragment);
    Data feed;
    feed["skillid"] = 1;
    feed["iscanwubook"] = 0;
    feed["id"] = 2;
    Ask(*player, emLogic_Skill_Enlightenment, feed);
    Data book;
    book["skillid"] = 1;
    book["iscanwubook"] = 1;
    book["id"] = 7001;
    Ask(*player, emLogic_Skill_Enlightenment, book);
    Data research;
    research["skillid"] = 1;
    Ask(*player, emLogic_Skill_Research, research);
    SkillTable* skills = player->GetLogic<SkillTable>();
    ASSERT_EQ(skills->GetSkills().size(), 1u);
    EXPECT_TRUE(materials->GetMaterials().empty());
    EXPECT_EQ(skills->GetSkill(1)->GetSkill()->exp, 50);
    EXPECT_EQ(skills->GetSkill(1)->GetSkill()->researchlevel, 1);
    db_.RunAll();

    std::unique_ptr<Player> again = db_.LoadPlayer();
    EXPECT_EQ(Talvik::SSerialize::ToString(again->GetInfo()),
              Talvik::SSerialize::ToString(player->GetInfo()));
    EXPECT_EQ(Goods(*again), Goods(*player));
    EXPECT_EQ(Goods(*again),
              "silver 7450\n" + Talvik::SSerialize::ToString(skills->GetSkill(1)->ToData()));
}

}  // namespace
