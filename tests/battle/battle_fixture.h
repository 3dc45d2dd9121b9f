#pragma once
// Battles on small tables: hero template 101 with every value 0 (each hero element names
// its own values), skills of every kind and range, the default attack (value 0, range 5,
// no display ids of its own) and the settings angle init 0, max 100, base 20. Opponents
// and scenes are read from element text; reports are compared as JSON text.

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/battle/battle.h"
#include "game/battle/value_skill.h"
#include "game/battle/virtual_player.h"
#include "game/config/effect_xml.h"
#include "game/config/hero_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "modules/player/module_fixture.h"
#include "support/settings_check.h"

namespace korvath_test {

class BattleTest : public ModuleTest {
  protected:
    // tempid: kind, range, use type
    //  1 the default attack            20 hit points -100000 on the enemy opposite (both)
    // 21 an hp buff on every enemy, bufftime 4, num 2, 10 a turn end (opening)
    // 22 buffs, none, on itself (opening)      23 heal 50 on the own side (turns)
    // 24 attack ratio buff on itself (both)    25 resurrection (turns)
    // 26 hp maximum +10% on itself (opening)   27 stun on the enemy opposite (opening)
    // 28 attack, value 50, every enemy (turns) 29 attack, value 100, range 8 (both)
    // 30 attack, random enemy (turns)          31 attack, range 4 on its own side (turns)
    // 32 a kind no class is made for           33 attack without a Skill.xml entry (turns)
    // 34 heal 10, one living hero of the own side at random (turns)
    static constexpr const char* kSkillE =
        "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
        "1\tattack\t1\t1\t5\t2\t0\t\n"
        "20\tkill\t1\t2\t5\t3\t0\t\n"
        "21\tpoison\t1\t3\t7\t1\t0\t\n"
        "22\tidle\t1\t3\t1\t1\t0\t\n"
        "23\theal\t1\t2\t3\t2\t0\t\n"
        "24\trage\t1\t3\t1\t3\t0\t\n"
        "25\trevive\t1\t4\t1\t2\t0\t\n"
        "26\tgrow\t1\t5\t1\t1\t0\t\n"
        "27\tstun\t1\t3\t5\t1\t0\t\n"
        "28\tsweep\t1\t1\t7\t2\t0\t\n"
        "29\tcleave\t1\t1\t8\t3\t0\t\n"
        "30\tshot\t1\t1\t6\t2\t0\t\n"
        "31\tbetray\t1\t1\t4\t2\t0\t\n"
        "32\todd\t1\t6\t1\t2\t0\t\n"
        "33\tbare\t1\t1\t5\t2\t0\t\n"
        "34\tmend\t1\t2\t2\t2\t0\t\n";
    static constexpr const char* kSkillXml = R"(<SkillList>
    <Skill tempid="1"><Param value="0"/></Skill>
    <Skill tempid="20"><Param value="100000"/><Effect type="1" tempid="201"/></Skill>
    <Skill tempid="21"><Buff type="2" bufftime="4" num="2" effect="7" value="10"/></Skill>
    <Skill tempid="22"></Skill>
    <Skill tempid="23"><Param value="50"/></Skill>
    <Skill tempid="24"><Buff type="1" bufftime="1" effect="8" attributetype="4" value="5000"/></Skill>
    <Skill tempid="25"><Effect type="10" tempid="251"/></Skill>
    <Skill tempid="26"><Param value="1000"/></Skill>
    <Skill tempid="27"><Buff type="3" bufftime="3" effect="9"/></Skill>
    <Skill tempid="28"><Param value="50"/><Effect type="5" tempid="281"/></Skill>
    <Skill tempid="29"><Param value="100"/></Skill>
    <Skill tempid="30"><Param value="0"/></Skill>
    <Skill tempid="31"><Param value="0"/></Skill>
    <Skill tempid="34"><Param value="10"/></Skill>
</SkillList>)";
    static constexpr const char* kEffectXml = R"(<EffectList>
    <Effect tempid="7"><Effect type="1" tempid="71"/><Effect type="11" tempid="711"/></Effect>
</EffectList>)";

    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(luaL_dostring(Lua()->State(),
                                "def_battle_angle_init = 0\n"
                                "def_battle_angle_max = 100\n"
                                "def_battle_angle_base = 20\n"),
                  0);
        ASSERT_TRUE(StartUpAccepts(Lua()));
        LoadExcel(Talvik::SSingleton<Skill_E>::Instance(), "Skill_E", kSkillE);
        LoadExcel(Talvik::SSingleton<Hero_E>::Instance(), "Hero_E",
                  "tempid\tname\trank\tskill\trace\thp\tattack\tdefend\tmagic\tcrit\tholdcrit\t"
                  "miss\thit\tshield\tbrokenshield\thpup\tattackup\tdefendup\tmagicup\n"
                  "101\th\t1\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n");
        LoadXml<Skill_xml>("Skill.xml", kSkillXml);
        LoadXml<Effect_xml>("Effect.xml", kEffectXml);
        Talvik::SSingleton<AttackSkill>::Instance()->ReadXml(
            Talvik::SSingleton<Skill_xml>::Instance()->Get(1));
    }

    // The opponent of the "Player" element's text.
    static std::unique_ptr<VirtualPlayer> Side(const std::string& text) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
        auto player = std::make_unique<VirtualPlayer>();
        player->ReadXml(doc.FirstChildElement());
        return player;
    }
    // A side of one hero with the values given as attributes, e.g. R"(hp="500")".
    static std::unique_ptr<VirtualPlayer> OneHero(int dex, const std::string& values) {
        return Side("<Player playerid=\"" + std::to_string(dex) + "\" name=\"s\" dex=\"" +
                    std::to_string(dex) + "\"><Hero tempid=\"101\" " + values + "/></Player>");
    }

    // The scene element of the text; it lives until the next call or the test's end.
    tinyxml2::XMLElement* Scene(const char* text) {
        scene_ = std::make_unique<tinyxml2::XMLDocument>();
        EXPECT_EQ(scene_->Parse(text), tinyxml2::XML_SUCCESS) << text;
        return scene_->FirstChildElement();
    }

    struct Result {
        Talvik::Data report;
        int wingroupid = -1;
        int round = -1;
    };
    // The battle of the two sides on the scene's text, seeded when a seed is given.
    Result Fight(VirtualPlayer* side1, VirtualPlayer* side2,
                 const char* scene = R"(<BattleScene rule="1"/>)",
                 std::optional<unsigned int> seed = 1) {
        Result result;
        Battle battle;
        EXPECT_TRUE(battle.StartForTest(result.report, side1, side2, Scene(scene), 1,
                                        Talvik::Data(), seed));
        if (battle.rule() != nullptr) {
            result.wingroupid = battle.rule()->wingroupid;
            result.round = battle.rule()->round;
        }
        return result;
    }

    // The record types of the report, in order.
    static std::vector<int> RecordTypes(const Talvik::Data& report) {
        std::vector<int> out;
        for (int i = 0; i < report.GetNum(); ++i)
            out.push_back(report.GetValue(i)->GetValue(0)->ToInt());
        return out;
    }
    // The data of the report's records of the type, as JSON text, in order.
    static std::vector<std::string> Records(const Talvik::Data& report, int p) {
        std::vector<std::string> out;
        for (int i = 0; i < report.GetNum(); ++i) {
            Talvik::Data record = *report.GetValue(i);
            if (record["p"].ToInt() == p)
                out.push_back(Json(record["d"]));
        }
        return out;
    }
    static std::string Json(const Talvik::Data& d) { return Talvik::SSerialize::ToJson(d); }

  private:
    std::unique_ptr<tinyxml2::XMLDocument> scene_;
};

}  // namespace korvath_test
