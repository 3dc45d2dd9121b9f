#pragma once
// A small campaign and player 42301 loaded from a stored row, online, so its replies and
// pushes are recorded.
// Chapter 1: stage 1 (3 a day, a reward of one draw among 1, 2 and 4 silver), stage 2 (3 a
// day, 1 gold), stage 3 (no daily limit); boxes 31 at 3 stars (5 gold), 41 and 42 both
// at 4 stars (7 and 9 silver). Chapter 2: stage 1 (2 a day, no reward) and stage 2 (2 a
// day, no battle scene). Every stage but chapter 2 stage 2 has a scene.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "game/config/adventure_xml.h"
#include "game/core/player/player.h"
#include "game/modules/adventure/adventure.h"
#include "modules/player/module_fixture.h"
#include "support/player_log.h"

namespace korvath_test {

class AdventureTest : public ModuleTest {
  protected:
    static constexpr const char* kAdventureXml = R"(<Adventure>
    <Chapter n="1">
        <Stage n="1" battlenum="3">
            <BattleScene rule="1"/>
            <Reward><Random>
                <Silver value="1" ratio="1"/><Silver value="2" ratio="1"/><Silver value="4" ratio="1"/>
            </Random></Reward>
        </Stage>
        <Stage n="2" battlenum="3"><BattleScene rule="1"/><Reward><Gold value="1"/></Reward></Stage>
        <Stage n="3"><BattleScene rule="1"/></Stage>
        <BoxList>
            <Box star="3" id="31"><Gold value="5"/></Box>
            <Box star="4" id="41"><Silver value="7"/></Box>
            <Box star="4" id="42"><Silver value="9"/></Box>
        </BoxList>
    </Chapter>
    <Chapter n="2">
        <Stage n="1" battlenum="2"><BattleScene rule="1"/></Stage>
        <Stage n="2" battlenum="2"/>
    </Chapter>
</Adventure>)";

    void SetUp() override {
        ModuleTest::SetUp();
        LoadXml<Adventure_xml>("Adventure.xml", kAdventureXml);
    }

    // The stored columns of the player's row that the tests vary.
    struct Row {
        const char* stage = "";
        const char* box = "";
        int64_t adventuretime = 0;
        int at = 33;
        int gold = 100;
    };
    static void Load(Player& player, const Row& row) {
        Talvik::Data data;
        Talvik::Data& p = data["player"];
        p["playerid"] = 42301;
        p["quhao"] = 301;
        p["at"] = row.at;
        p["gold"] = row.gold;
        p["adventuretime"] = row.adventuretime;
        // The logic database server leaves empty texts out.
        if (*row.stage != '\0')
            p["stage"] = row.stage;
        if (*row.box != '\0')
            p["box"] = row.box;
        player.DBRead(data);
        player.SetSocketID(0x01000001u);
    }
    static Adventure* Of(Player& player) { return player.GetLogic<Adventure>(); }

    // Sends the request of that kind with the fields given and one of the client's own,
    // which every reply keeps.
    static void Send(Player& player, int kind, Talvik::Data request) {
        request["seq"] = 5;
        player.OnMessage(emLogic_Adventure, kind, request);
    }
    static Talvik::Data Ask(int chapter, int stage) {
        Talvik::Data d;
        d["chapter"] = chapter;
        d["stage"] = stage;
        return d;
    }
    static Talvik::Data Chapter(int chapter) {
        Talvik::Data d;
        d["chapter"] = chapter;
        return d;
    }
    static Talvik::Data Sweep(int chapter, int stage, int64_t n) {
        Talvik::Data d = Ask(chapter, stage);
        d["battlenum"] = n;
        return d;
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
    // The common save of the shared row values with this money and these points: below
    // the cap their clock has run since the load or the spend that took them below it.
    static std::string RowSaved(int gold, int silver, int at) {
        return PlayerLog::Key(
            "4_42301_0", "update Player set level=0,exp=0,gold=" + std::to_string(gold) +
                             ",silver=" + std::to_string(silver) + ",bindgold=0,at=" +
                             std::to_string(at) + ",attime=" + std::to_string(at < 33 ? kNow : 0) +
                             ",power=0,dex=0 where playerid=42301");
    }
    // A reply of module 28: the request's fields, "seq", then what the reply added.
    static std::string Reply(int kind, const std::string& request, const std::string& added) {
        return PlayerLog::Client(28, kind, "{" + request + R"(,["seq"]=5)" + added + "}");
    }

    static int64_t Time(const char* local) { return Talvik::Date::String_Time(local); }
    static void SetNow(int64_t seconds) { Talvik::Clock::SetForTest(seconds * 1000); }
};

}  // namespace korvath_test
