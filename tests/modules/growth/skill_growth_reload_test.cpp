// Skills made from fragments, enlightened and researched, every statement run on the game
// database by the logic database server's stand-in, and the player loaded again from it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/growth/skill_enlightenment.h"
#include "game/modules/growth/skill_fragment.h"
#include "game/modules/growth/skill_research.h"
#include "game/modules/player/material.h"
#include "game/modules/player/skill_table.h"
#include "modules/growth/skill_growth_fixture.h"
#include "peers/peer_fixture.h"
#include "tools/peers/logic_db_stand_in.h"

namespace {

using Talvik::Data;

class SkillGrowthReloadTest : public korvath_test::SkillGrowthTest {
  protected:
    void SetUp() override {
        SkillGrowthTest::SetUp();
        peer_.SetDatabase(korvath_test::FreshDatabase(folder_, "Korvath.db"));
        const int port = korvath_test::FreePort();
        ASSERT_TRUE(peer_.Start(port));
        link_ = korvath_test::PeerSocket::Connect(port);
        ASSERT_TRUE(link_.Valid());
        // The first login's row.
        Data first;
        first["sql"] =
            "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
            "bindgold,at) values(42301,42,301,301,0,7,8000,9,33)";
        ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(DBInterface::QZ_DB_SQL, first)));
        ASSERT_TRUE(peer_.WaitStatements(1));
    }

    std::unique_ptr<Player> LoadPlayer() {
        auto player = std::make_unique<Player>(42301);
        Data reply = peer_.LoadReply(42301);
        player->DBRead(reply);
        EXPECT_FALSE(player->LoadFailed());
        return player;
    }

    // Sends every message the game made since the last call to the stand-in, in order, and
    // waits until each ran; none may fail.
    void RunAll() {
        const auto entries = Db()->Backlog().TakeAll();
        const size_t before = peer_.StatementCount();
        for (const StatementBacklog::Entry& entry : entries) {
            ASSERT_TRUE(link_.WriteAll(korvath_test::Frame(
                entry.id, std::string(entry.payload.begin(), entry.payload.end()))));
        }
        ASSERT_TRUE(peer_.WaitStatements(before + entries.size()));
        EXPECT_EQ(peer_.Failures(), 0u);
    }

    // The request as the client sends it; the reply goes nowhere, what it changed is
    // checked in the player.
    static void Ask(Player& player, int fid, Data request) { player.OnMessage(fid, 0, request); }

    korvath_test::WorkFolder folder_;
    korvath_peers::LogicDbStandIn peer_;
    korvath_test::PeerSocket link_;
};

TEST_F(SkillGrowthReloadTest, SkillsMadeFedEnlightenedAndResearchedLoadAgainAsInMemory) {
    std::unique_ptr<Player> player = LoadPlayer();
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
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Talvik::SSerialize::ToString(again->GetInfo()),
              Talvik::SSerialize::ToString(player->GetInfo()));
    EXPECT_EQ(Goods(*again), Goods(*player));
    EXPECT_EQ(Goods(*again),
              "silver 7450\n" + Talvik::SSerialize::ToString(skills->GetSkill(1)->ToData()));
}

}  // namespace
