#pragma once
// The skill kinds on a small pair of templates: a Skill_E table and a Skill.xml with one
// template for each case the skill objects tell apart, and skill levels up to 5, loaded
// into the process's tables until the test ends.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

#include "framework/foundation/singleton.h"
#include "game/battle/skill.h"
#include "game/config/level_skill_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "modules/player/module_fixture.h"
#include "support/data_text.h"

namespace korvath_test {

class SkillTest : public ModuleTest {
  protected:
    // tempid, its kind, range and use type:
    //  1 attack (enemies, turns)      2 hit points (own side, turns)
    //  3 buffs (own side, both)       4 resurrection (no Skill.xml entry)
    //  5 hit point maximum (both)     6 a type no class is made for
    //  7 buffs (own side, turns)      8 buffs (range 2, opening)
    //  9 attack, no Skill.xml entry  10 buffs, no Skill.xml entry
    // 11 buffs, one of a kind no buff class knows   12 buffs (enemies, turns)
    static constexpr const char* kSkillE =
        "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
        "1\ta\t1\t1\t5\t2\t1\t\n"
        "2\tb\t2\t2\t2\t2\t0.5\t\n"
        "3\tc\t3\t3\t3\t3\t0.1\t\n"
        "4\td\t4\t4\t2\t2\t0\t\n"
        "5\te\t5\t5\t1\t3\t0.2\t\n"
        "6\tf\t1\t6\t1\t1\t0\t\n"
        "7\tg\t1\t3\t3\t2\t0\t\n"
        "8\th\t1\t3\t2\t1\t0\t\n"
        "9\ti\t1\t1\t5\t2\t0\t\n"
        "10\tj\t1\t3\t3\t3\t0\t\n"
        "11\tk\t1\t3\t1\t3\t0\t\n"
        "12\tl\t1\t3\t6\t2\t0\t\n";
    static constexpr const char* kSkillXml = R"(<SkillList>
    <Skill tempid="1"><Param value="100" valueup="10"/><Effect type="1" tempid="101"/></Skill>
    <Skill tempid="2"><Param value="50" valueup="5"/></Skill>
    <Skill tempid="3">
        <Buff type="1" bufftime="4" num="2" effect="1" attributetype="3" value="40" valueup="4"/>
        <Buff type="2" bufftime="2" effect="4" value="30" valueup="3"/>
    </Skill>
    <Skill tempid="5"><Param value="1000" valueup="100"/></Skill>
    <Skill tempid="7"><Buff type="1" attributetype="3" value="40" valueup="4"/></Skill>
    <Skill tempid="8"><Buff type="1" attributetype="3" value="40" valueup="4"/></Skill>
    <Skill tempid="11">
        <Buff type="9" value="1"/>
        <Buff type="1" attributetype="5" value="7" valueup="1"/>
    </Skill>
    <Skill tempid="12"><Buff type="2" bufftime="4" num="1" effect="5" value="20"/></Skill>
</SkillList>)";

    void SetUp() override {
        ModuleTest::SetUp();
        LoadTemplates(kSkillE);
        LoadXml<Skill_xml>("Skill.xml", kSkillXml);
        // Skills rise to level 5.
        LoadExcel(Talvik::SSingleton<Level_Skill_E>::Instance(), "Level_Skill_E",
                  "level\trank\texp\n2\t1\t10\n3\t1\t20\n4\t1\t30\n5\t1\t40\n");
    }

    void LoadTemplates(const char* tsv) {
        LoadExcel(Talvik::SSingleton<Skill_E>::Instance(), "Skill_E", tsv);
    }

    // The skill the element's text names, made by its template's type and read as a
    // computer hero's skill is; null when no class is made for the template.
    static std::unique_ptr<Skill> FromXml(const char* text) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(text), tinyxml2::XML_SUCCESS) << text;
        tinyxml2::XMLElement* e = doc.FirstChildElement();
        std::unique_ptr<Skill> skill = Skill::Create(e->IntAttribute("tempid"));
        if (skill != nullptr)
            skill->ReadXml(e);
        return skill;
    }

    // The skill's client form, as a test reads it.
    static std::string Shown(Skill* skill) { return DataText(skill->ToData()); }
};

}  // namespace korvath_test
