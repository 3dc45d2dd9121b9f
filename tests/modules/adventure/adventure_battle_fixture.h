#pragma once
// Stage battles on a small campaign with computer opponents: player 42301 brings hero 1
// (template 101, hit points 500, attack 100) in its line-up and fights with the default
// attack. Chapter 1: stage 1 (3 a day, one draw among 1, 2 and 4 silver) against a foe of
// 1 hit point, stage 2 (3 a day, 1 gold) against a foe that takes two rounds (seed 7), stage 3 (no
// daily limit) and stage 4 (3 a day) against a foe the player cannot beat; boxes 31 at 3
// stars and 61 at 6. Chapter 2: stage 1 (2 a day) without an opponent, stage 2 (2 a day)
// on a scene of a rule the engine does not know.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/battle/value_skill.h"
#include "game/battle/virtual_player_manager.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/skill_xml.h"
#include "game/config/virtual_player_xml.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/adventure/adventure.h"
#include "modules/hero/hero_fixture.h"
#include "support/player_log.h"
#include "support/settings_check.h"

namespace korvath_test {

class AdventureBattleTest : public HeroTest {
  protected:
    static constexpr const char* kAdventureXml = R"(<Adventure>
    <Chapter n="1">
        <Stage n="1" battlenum="3">
            <BattleScene rule="1" sceneid="11"/>
            <Reward><Random>
                <Silver value="1" ratio="1"/><Silver value="2" ratio="1"/><Silver value="4" ratio="1"/>
            </Random></Reward>
            <Player playerid="911" name="weak" dex="1"><Hero tempid="101" hp="1"/></Player>
        </Stage>
        <Stage n="2" battlenum="3">
            <BattleScene rule="1" sceneid="12"/>
            <Reward><Gold value="1"/></Reward>
            <Player playerid="912" name="fair" dex="1"><Hero tempid="101" hp="600"/></Player>
        </Stage>
        <Stage n="3">
            <BattleScene rule="1" sceneid="13"/>
            <Player playerid="913" name="any" dex="1"><Hero tempid="101" hp="1"/></Player>
        </Stage>
        <Stage n="4" battlenum="3">
            <BattleScene rule="1" sceneid="14"/>
            <Reward><Gold value="1"/></Reward>
            <Player playerid="914" name="strong" dex="9">
                <Hero tempid="101" hp="100000" attack="100000"/>
            </Player>
        </Stage>
        <BoxList>
            <Box star="3" id="31"><Gold value="5"/></Box>
            <Box star="6" id="61"><Gold value="7"/></Box>
        </BoxList>
    </Chapter>
    <Chapter n="2">
        <Stage n="1" battlenum="2"><BattleScene rule="1" sceneid="21"/></Stage>
        <Stage n="2" battlenum="2">
            <BattleScene rule="9" sceneid="22"/>
            <Player playerid="922" name="odd" dex="1"><Hero tempid="101" hp="1"/></Player>
        </Stage>
    </Chapter>
</Adventure>)";

    // A computer opponent players may look at: two heroes and a spare.
    static constexpr const char* kVirtualPlayerXml = R"(<List>
    <Player playerid="7001" name="guard" dex="6" level="12">
        <Hero tempid="101" level="3"/><Hero tempid="102" level="2"/><Herox tempid="101" level="4"/>
    </Player>
</List>)";

    void SetUp() override {
        HeroTest::SetUp();
        ASSERT_EQ(luaL_dostring(Lua()->State(),
                                "def_battle_angle_init = 0\n"
                                "def_battle_angle_max = 100\n"
                                "def_battle_angle_base = 20\n"),
                  0);
        ASSERT_TRUE(StartUpAccepts(Lua()));
        Talvik::SSingleton<AttackSkill>::Instance()->ReadXml(
            Talvik::SSingleton<Skill_xml>::Instance()->Get(1));
        LoadXml<Adventure_xml>("Adventure.xml", kAdventureXml);
        LoadXml<Battle_xml>("Battle.xml", "<List/>");
        LoadXml<VirtualPlayer_xml>("VirtualPlayer.xml", kVirtualPlayerXml);
        // Chapter 2 stage 1 has no opponent, which the manager reports.
        Talvik::SSingleton<VirtualPlayerManager>::Instance()->Load();
    }
    void TearDown() override {
        Talvik::SSingleton<VirtualPlayerManager>::Instance()->Clear();
        HeroTest::TearDown();
    }

    // The stored columns of the player's row that the tests vary.
    struct Row {
        const char* stage = "";
        const char* box = "";
        int64_t adventuretime = 0;
        int at = 33;
        int gold = 100;
    };
    static void LoadFighter(Player& player, const Row& row) {
        Talvik::Data others;
        Talvik::Data& p = others["player"];
        p["at"] = row.at;
        p["gold"] = row.gold;
        p["adventuretime"] = row.adventuretime;
        p["hero"] = "{[1]=1}";
        if (*row.stage != '\0')
            p["stage"] = row.stage;
        if (*row.box != '\0')
            p["box"] = row.box;
        Load(player, {StoredHero{.id = 1}}, others);
        ASSERT_FALSE(player.LoadFailed());
    }
    static Adventure* Of(Player& player) { return player.GetLogic<Adventure>(); }
    static void SetNow(int64_t seconds) { Talvik::Clock::SetForTest(seconds * 1000); }

    static Talvik::Data Ask(int chapter, int stage) {
        Talvik::Data d;
        d["chapter"] = chapter;
        d["stage"] = stage;
        d["seq"] = 5;
        return d;
    }
    static void Fight(Player& player, int chapter, int stage) {
        Talvik::Data d = Ask(chapter, stage);
        player.OnMessage(emLogic_Adventure, Adventure::kAdventureBattle, d);
    }
    static void Send(Player& player, int kind, Talvik::Data d) {
        d["seq"] = 5;
        player.OnMessage(emLogic_Adventure, kind, d);
    }

    // The keyed save of the stage column with this text (as stored, before quoting).
    static std::string StageSaved(const std::string& text) {
        return PlayerLog::Key("28_42301_0",
                              "update Player set stage='" + text + "' where playerid=42301");
    }
    static std::string BoxSaved(const std::string& text) {
        return PlayerLog::Sql("update Player set box='" + text + "' where playerid=42301");
    }
    static std::string TimeSaved(int64_t time) {
        return PlayerLog::Sql("update Player set adventuretime=" + std::to_string(time) +
                              " where playerid=42301");
    }
};

}  // namespace korvath_test
