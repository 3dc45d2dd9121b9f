// Computer opponents: read from their elements, held by the manager in three maps,
// picked at random by level, and rebuilt at "reload".
#include "game/battle/virtual_player_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle_fixture.h"
#include "framework/foundation/random.h"
#include "game/battle/value_skill.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/level_skill_e.h"
#include "game/config/virtual_player_xml.h"
#include "game/core/net_listener.h"
#include "support/output_capture.h"

namespace {

using korvath_test::BattleTest;
using korvath_test::OutputCapture;
using Ids = std::vector<int64_t>;
using Talvik::SSingleton;

// Adds hero and skill tables on top of BattleTest and empties the three opponent tables, so a test
// that calls Load sees only the entries it loads itself.
class VirtualPlayerTest : public BattleTest {
  protected:
    void SetUp() override {
        BattleTest::SetUp();
        // 102 has its own skill, the attack of Skill.xml entry 29 (value 100).
        LoadExcel(SSingleton<Hero_E>::Instance(), "Hero_E",
                  "tempid\tname\trank\tskill\trace\thp\tattack\tdefend\tmagic\tcrit\tholdcrit\t"
                  "miss\thit\tshield\tbrokenshield\thpup\tattackup\tdefendup\tmagicup\n"
                  "101\th\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n"
                  "102\tk\t1\t29\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n");
        LoadXml<Skill_xml>("Skill.xml", R"(<SkillList>
    <Skill tempid="1"><Param value="0"/></Skill>
    <Skill tempid="29"><Param value="100" valueup="10"/></Skill>
    <Skill tempid="23"><Param value="50"/></Skill>
</SkillList>)");
        // Skills rise to level 5.
        LoadExcel(SSingleton<Level_Skill_E>::Instance(), "Level_Skill_E",
                  "level\trank\texp\n2\t1\t10\n3\t1\t20\n4\t1\t30\n5\t1\t40\n");
        // The manager reads all three tables; a test gives those it needs their entries.
        LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml", "<List/>");
        LoadXml<Battle_xml>("Battle.xml", "<List/>");
        LoadXml<Adventure_xml>("Adventure.xml", "<List/>");
    }
    void TearDown() override {
        // The manager is a process-wide singleton; clearing it before BattleTest's tear-down keeps
        // one test's opponents from showing up in the next.
        Manager()->Clear();
        BattleTest::TearDown();
    }
    static VirtualPlayerManager* Manager() { return SSingleton<VirtualPlayerManager>::Instance(); }
    // The cast result is dereferenced without a check, so callers must pass a skill whose kind
    // derives from ValueSkill.
    static int64_t Value(Skill* skill) { return dynamic_cast<ValueSkill*>(skill)->value; }
};

TEST_F(VirtualPlayerTest, AnOpponentHasItsHeroesInReadingOrderAndOneSpare) {
    // Only Hero and Herox children are read, and Other is skipped. The three Hero elements take
    // positions 1 to 3 in reading order. Of the two Herox elements the later one, 102, is kept as
    // the spare at position 0.
    auto player = Side(R"(<Player playerid="77" name="foe" dex="9" level="12">
        <Hero tempid="101"/><Other/><Hero tempid="102" name="named"/>
        <Herox tempid="101" hp="1"/><Hero tempid="101"/><Herox tempid="102"/></Player>)");
    EXPECT_EQ(player->playerid, 77);
    EXPECT_EQ(player->name, "foe");
    EXPECT_EQ(player->dex, 9);
    EXPECT_EQ(player->level, 12);
    ASSERT_EQ(player->GetHeroes().size(), 3u);
    for (int pos = 1; pos <= 3; ++pos)
        EXPECT_EQ(player->GetHero(pos)->pos, pos);
    EXPECT_EQ(player->GetHero(4), nullptr);
    EXPECT_EQ(player->GetHero(1)->name, "h") << "the template's name";
    EXPECT_EQ(player->GetHero(2)->name, "named");
    ASSERT_NE(player->GetHerox(), nullptr);
    EXPECT_EQ(player->GetHerox()->tempid, 102) << "the last Herox counts";
    EXPECT_EQ(player->GetHerox()->pos, 0);
}

// Hero 101 has no template skill, so its child Skill takes key 1. Hero 102's template skill 29
// takes key 1 at level 1 with value 100. With default_skill_level 4 it grows 10 per level above 1,
// giving 100 + 3 × 10 = 130, and the child moves to key 2.
TEST_F(VirtualPlayerTest, TheTemplatesSkillComesFirstAtItsDefaultLevel) {
    auto player = Side(R"(<Player>
        <Hero tempid="101"><Skill tempid="23"/></Hero>
        <Hero tempid="102"/>
        <Hero tempid="102" default_skill_level="4"><Skill tempid="23"/></Hero></Player>)");
    const auto& plain = player->GetHero(1)->GetSkills();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain.at(1)->tempid, 23) << "no skill of its own: the child takes key 1";
    const auto& own = player->GetHero(2)->GetSkills();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.at(1)->level, 1);
    EXPECT_EQ(Value(own.at(1).get()), 100);
    const auto& grown = player->GetHero(3)->GetSkills();
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_EQ(grown.at(1)->level, 4);
    EXPECT_EQ(Value(grown.at(1).get()), 130);
    EXPECT_EQ(grown.at(2)->tempid, 23);
}

// An absent, negative or zero level gives 1, and 5 is the highest. Anything above 5 is capped to 5
// with one printed line. The value follows the capped level: 5 gives 100 + 4 × 10 = 140.
TEST_F(VirtualPlayerTest, TheDefaultSkillLevelStopsAtTheHighestLevel) {
    struct Row {
        const char* level;  // null: no attribute
        int expected;
        bool printed;
    };
    const std::vector<Row> rows = {
        {nullptr, 1, false}, {"-3", 1, false}, {"0", 1, false},
        {"5", 5, false},     {"6", 5, true},   {"2147483647", 5, true},
    };
    for (const Row& row : rows) {
        const std::string level = row.level != nullptr ? row.level : "absent";
        SCOPED_TRACE(level);
        const std::string attribute =
            row.level != nullptr ? std::string(" default_skill_level=\"") + row.level + "\"" : "";
        OutputCapture output;
        auto player = Side("<Player><Hero tempid=\"102\"" + attribute + "/></Player>");
        const auto& skills = player->GetHero(1)->GetSkills();
        ASSERT_EQ(skills.size(), 1u);
        EXPECT_EQ(skills.at(1)->level, row.expected);
        EXPECT_EQ(Value(skills.at(1).get()), 100 + 10 * (row.expected - 1));
        std::vector<std::string> printed;
        if (row.printed)
            printed.push_back("VirtualHero::ReadXml 技能等级超出最高等级,hero=102,skill=29,level=" +
                              level + ",max=5");
        EXPECT_EQ(output.ConsoleLines(), printed);
    }
}

// Levels 10 to 20 include both ends and select ids 2, 3 and 5, while 9 and 21 fall outside. With
// seed 1, index 2 of 2, 3, 5 picks 5, and then index 1 of the remaining 2, 3 picks 3.
TEST_F(VirtualPlayerTest, RandomPlayersComeFromTheLevelRange) {
    LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml", R"(<List>
        <Player playerid="1" level="9"/><Player playerid="2" level="10"/>
        <Player playerid="3" level="20"/><Player playerid="4" level="21"/>
        <Player playerid="5" level="15"/></List>)");
    ASSERT_TRUE(Manager()->Load());
    struct Row {
        const char* name;
        int min;
        int max;
        int count;
        Ids expected;
    };
    // Seed 1 draws 41 first: 41 % 3 = 2, then 18467 % 2 = 1.
    const std::vector<Row> rows = {
        {"count above the candidates: all, ascending", 10, 20, 4, {2, 3, 5}},
        {"count equal: all, ascending", 10, 20, 3, {2, 3, 5}},
        {"one drawn", 10, 20, 1, {5}},
        {"two drawn, no repeat", 10, 20, 2, {5, 3}},
        {"count 0", 10, 20, 0, {}},
        {"no candidate", 30, 40, 2, {}},
        {"bounds included", 9, 9, 5, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reseeding before each row makes every row draw from the same sequence, so no row depends
        // on another's draws.
        Talvik::srand(1);
        // The 99 placed beforehand is absent from every expectation, so GetRandomPlayers empties
        // the output before filling it.
        Ids out = {99};
        Manager()->GetRandomPlayers(out, row.min, row.max, row.count);
        EXPECT_EQ(out, row.expected);
    }
}

// Each table fills its own map: VirtualPlayer.xml by playerid, Battle.xml by battle tempid, and
// Adventure.xml by chapter and stage. A battle's Player is found even inside Wrap and even without
// a playerid. An entry with no Player prints a line and makes Load return false, yet the other
// entries are still loaded.
TEST_F(VirtualPlayerTest, TheManagerFindsEachMapsOpponentsOnlyThroughItsOwnKey) {
    LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml",
                               R"(<List><Player playerid="5" name="a" level="3"/></List>)");
    LoadXml<Battle_xml>("Battle.xml", R"(<List>
        <Battle tempid="1"><BattleScene rule="1"/><Wrap><Player playerid="6" name="b"/></Wrap></Battle>
        <Battle tempid="2"><BattleScene rule="1"/></Battle>
        <Battle tempid="3"><Player name="c"/></Battle></List>)");
    LoadXml<Adventure_xml>("Adventure.xml", R"(<List>
        <Chapter n="1"><Stage n="1"><Player name="d"/></Stage><Stage n="2"/></Chapter></List>)");
    OutputCapture output;
    EXPECT_FALSE(Manager()->Load()) << "entry 2 and stage 1-2 have no opponent";
    EXPECT_EQ(output.ConsoleLines(),
              (std::vector<std::string>{
                  "VirtualPlayerManager::Load 错误1,Battle.xml没有Player,tempid=2",
                  "VirtualPlayerManager::Load 错误2,Adventure.xml没有Player,chapter=1,stage=2"}));
    ASSERT_NE(Manager()->GetPlayer(5), nullptr);
    EXPECT_EQ(Manager()->GetPlayer(5)->name, "a");
    EXPECT_EQ(Manager()->GetPlayer(6), nullptr) << "a battle's opponent is not found by id";
    ASSERT_NE(Manager()->GetBattlePlayer(1), nullptr);
    EXPECT_EQ(Manager()->GetBattlePlayer(1)->name, "b");
    EXPECT_EQ(Manager()->GetBattlePlayer(2), nullptr);
    EXPECT_EQ(Manager()->GetBattlePlayer(3)->name, "c");
    EXPECT_EQ(Manager()->GetAdventurePlayer(1, 1)->name, "d");
    EXPECT_EQ(Manager()->GetAdventurePlayer(1, 2), nullptr);
    EXPECT_EQ(Manager()->GetAdventurePlayer(2, 1), nullptr);
}

// LoadVirtualPlayers reads the tables as loaded now. The second call drops player 5, so a reload
// replaces the maps rather than adding to them.
TEST_F(VirtualPlayerTest, StartUpAndReloadBuildTheOpponentsFromTheTablesInUse) {
    LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml",
                               R"(<List><Player playerid="5" name="old"/></List>)");
    NetListener listener;
    EXPECT_TRUE(listener.LoadVirtualPlayers());
    EXPECT_EQ(Manager()->GetPlayer(5)->name, "old");
    LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml",
                               R"(<List><Player playerid="6" name="new"/></List>)");
    EXPECT_TRUE(listener.LoadVirtualPlayers());
    EXPECT_EQ(Manager()->GetPlayer(5), nullptr);
    EXPECT_EQ(Manager()->GetPlayer(6)->name, "new");
}

}  // namespace
