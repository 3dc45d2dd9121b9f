// Fragment snatching against computer opponents: the opponent list filled from them by
// level, and a battle against one, its report, the roll after a win and the fragment given.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/singleton.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/material_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/config/virtual_player_xml.h"
#include "game/core/registry/m_logic_manager.h"
#include "game/modules/player/at.h"
#include "game/modules/player/level.h"
#include "game/modules/player/material.h"
#include "game/services/snatch_fragment.h"
#include "modules/adventure/adventure_battle_fixture.h"
#include "support/player_log.h"
#include "support/settings_check.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

constexpr int kFragment = 6001;

// Snatching switched on (2 action points an attempt, chance 0.5 at equal levels) for
// player 42301 online with hero 1 in its line-up, and the computer opponents each test loads.
class SnatchComputerTest : public korvath_test::AdventureBattleTest {
  protected:
    void SetUp() override {
        AdventureBattleTest::SetUp();
        ASSERT_EQ(luaL_dostring(Lua()->State(),
                                "def_sf_enable = 1 def_sf_at = 2 def_sf_sceneid = 31 "
                                "def_sf_saveplayer_num = 5 def_sf_ratio_base = 0.5 "
                                "def_sf_ratio_level = 0.05 def_sf_ratio_max = 0.8"),
                  0);
        ASSERT_TRUE(korvath_test::StartUpAccepts(Lua()));
        Managers()->ReRegisterForTest();
        ASSERT_EQ(Managers()->GetMap().count(emLogic_SnatchFragment), 1u);
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n6001\ta\t6\n");
        LoadExcel(Talvik::SSingleton<Skill_Fragment_E>::Instance(), "Skill_Fragment_E",
                  "tempid\tskill_tempid\n6001\t1\n");
        player_ = std::make_unique<Player>(42301);
        LoadFighter(*player_, {});
        player_->SetState(1);
    }
    void TearDown() override {
        player_.reset();
        AdventureBattleTest::TearDown();
        // The settings are gone: the registry is back to the delivered three.
        Managers()->ReRegisterForTest();
    }

    static MLogicManager* Managers() { return Talvik::SSingleton<MLogicManager>::Instance(); }

    void Opponents(const char* xml) {
        LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml", xml);
        // Adventure.xml's stage without an opponent is reported; the others load.
        Talvik::SSingleton<VirtualPlayerManager>::Instance()->Load();
    }

    // The request of fid 30 and what reached the client of it: reports and answers.
    Lines Ask(int kind, Talvik::Data request) {
        PlayerLog log;
        player_->OnMessage(emLogic_SnatchFragment, kind, request);
        Lines out;
        for (const std::string& line : log.Take()) {
            if (line.rfind("client 30.", 0) == 0 || line.rfind("client 4.", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    std::unique_ptr<Player> player_;
};

TEST_F(SnatchComputerTest, TheListTakesComputerOpponentsNearAndAboveTheLevel) {
    // Levels 4 (too low), 5, 10, 15 (near level 10), 16 and 30 (above it).
    Opponents(R"(<List>
    <Player playerid="8001" name="a" level="4"><Hero tempid="101"/></Player>
    <Player playerid="8002" name="b" level="5"><Hero tempid="101"/></Player>
    <Player playerid="8003" name="c" level="10"><Hero tempid="101"/></Player>
    <Player playerid="8004" name="d" level="15"><Hero tempid="101"/></Player>
    <Player playerid="8005" name="e" level="16"><Hero tempid="101"/></Player>
    <Player playerid="8006" name="f" level="30"><Hero tempid="101"/></Player>
</List>)");
    struct Row {
        int level;
        const char* answer;
    } rows[] = {
        // The two above first, then the near ones, each in ascending order.
        {10, "{[1]=8005,[2]=8006,[3]=8002,[4]=8003,[5]=8004}"},
        // Only level 30 is near; none is above.
        {25, "{[1]=8006}"},
        {40, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        player_->GetLogic<Level>()->SetLevel(row.level);
        Talvik::srand(3);
        EXPECT_EQ(Ask(SnatchFragment::C_QZ_GET_SF_KIND, Talvik::Data()),
                  Lines{PlayerLog::Client(30, 1, row.answer)});
    }
}

TEST_F(SnatchComputerTest, ABattleAgainstAComputerOpponentRollsOnlyAfterAWin) {
    // Both at the player's level 1: a won battle's roll has the chance 5000.
    Opponents(R"(<List>
    <Player playerid="8101" name="weak" dex="1" level="1"><Hero tempid="101" hp="1"/></Player>
    <Player playerid="8102" name="strong" dex="9" level="1">
        <Hero tempid="101" hp="100000" attack="100000"/>
    </Player>
</List>)");
    struct Row {
        const char* name;
        int64_t opponent;
        unsigned seed;
        const char* chance;  // base and largest chance
        int code;
        int fragments;
    } rows[] = {
        {"won, the roll granted", 8101, 1, "0.5", 0, 1},
        {"won, the roll refused", 8101, 2, "0.5", 1, 1},
        // The same battle is won: only the roll refused above.
        {"won, a roll that cannot fail", 8101, 2, "1", 0, 2},
        {"lost, no roll however sure", 8102, 1, "1", 1, 2},
    };
    int points = player_->GetLogic<AT>()->GetAT();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Talvik::Data request;
        request["playerid"] = row.opponent;
        request["fragment"] = kFragment;
        ASSERT_EQ(luaL_dostring(Lua()->State(), (std::string("def_sf_ratio_base = ") + row.chance +
                                                 " def_sf_ratio_max = " + row.chance)
                                                    .c_str()),
                  0);
        Talvik::srand(row.seed);
        const Lines sent = Ask(SnatchFragment::C_QZ_SF_KIND, request);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].rfind("client 4.1 {[1]={[\"p\"]=0,[\"d\"]={[\"sceneid\"]=31,", 0), 0u)
            << sent[0];
        EXPECT_EQ(sent[1], PlayerLog::Client(30, 3,
                                             "{[\"playerid\"]=" + std::to_string(row.opponent) +
                                                 ",[\"fragment\"]=6001,[\"code\"]=" +
                                                 std::to_string(row.code) + "}"));
        points -= 2;
        EXPECT_EQ(player_->GetLogic<AT>()->GetAT(), points);
        EXPECT_EQ(player_->GetLogic<Material>()->GetMaterial(kFragment), row.fragments);
    }
}

}  // namespace
