// The default attack: read once at start-up from Skill.xml's entry 1, which the data must
// hold, with its template row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "game/battle/value_skill.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/core/net_listener.h"
#include "modules/player/module_fixture.h"
#include "support/data_text.h"
#include "support/output_capture.h"

namespace {

using Lines = std::vector<std::string>;
using Talvik::SSingleton;

class DefaultAttackTest : public korvath_test::ModuleTest {
  protected:
    // The Skill_E text is tab-separated with a header row. Row 1 gives rank 2 and range 5 for the
    // default attack.
    static constexpr const char* kSkillE =
        "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n"
        "1\ta\t2\t1\t5\t2\t1\tattack=2\n"
        "2\tb\t3\t1\t5\t2\t1\t\n";
    // Entry 1 is listed second, so it is found by tempid and not by position.
    static constexpr const char* kSkillXml = R"(<SkillList>
    <Skill tempid="2"><Param value="7" valueup="1"/></Skill>
    <Skill tempid="1"><Param value="100" valueup="5"/><Effect type="1" tempid="101"/></Skill>
</SkillList>)";

    // Attack reads the AttackSkill singleton's Data text. Because the singleton outlives each
    // listener, it can be compared across calls.
    static std::string Attack() {
        return korvath_test::DataText(SSingleton<AttackSkill>::Instance()->ToData());
    }
};

TEST_F(DefaultAttackTest, StartUpReadsTheDefaultAttackFromEntryOne) {
    LoadExcel(SSingleton<Skill_E>::Instance(), "Skill_E", kSkillE);
    LoadXml<Skill_xml>("Skill.xml", kSkillXml);
    NetListener listener;
    korvath_test::OutputCapture output;
    EXPECT_TRUE(listener.InitAttackSkill());
    // Rank 2 comes from Skill_E row 1. Param's value 100 and valueup 5 land under key 21 of
    // attribute and attributeup. researchlevel stays 0 even though the row has research text.
    EXPECT_EQ(Attack(),
              "{tempid=1,level=1,exp=0,rank=2,researchlevel=0,attribute={21=100},"
              "attributeup={21=5}}");
    EXPECT_EQ(SSingleton<AttackSkill>::Instance()->GetRange(), 5);
    EXPECT_EQ(output.ConsoleText(), "");
}

TEST_F(DefaultAttackTest, StartUpEndsWhenTheDataLackTheDefaultAttack) {
    struct Row {
        const char* name;
        const char* skillE;
        const char* skillXml;
        const char* line;
    };
    // Each row leaves out entry 1 from just one source. The other source stays complete, so each
    // error line is tied to the source that lacks it.
    const std::vector<Row> rows = {
        {"no entry 1 in Skill.xml", kSkillE,
         R"(<SkillList><Skill tempid="2"><Param value="7"/></Skill></SkillList>)",
         "NetListener::InitAttackSkill 错误1,Skill.xml没有默认攻击,tempid=1"},
        {"no row 1 in Skill_E",
         "tempid\tname\trank\ttype\trange\tusetype\tratio\tresearch\n2\tb\t3\t1\t5\t2\t1\t\n",
         kSkillXml, "NetListener::InitAttackSkill 错误2,Skill_E没有默认攻击,tempid=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadExcel(SSingleton<Skill_E>::Instance(), "Skill_E", row.skillE);
        LoadXml<Skill_xml>("Skill.xml", row.skillXml);
        const std::string before = Attack();
        NetListener listener;
        korvath_test::OutputCapture output;
        EXPECT_FALSE(listener.InitAttackSkill());
        EXPECT_EQ(output.ConsoleLines(), Lines{row.line});
        // The comparison is with the text taken before this row's call, so a failed start-up
        // writes nothing into the singleton.
        EXPECT_EQ(Attack(), before);
    }
}

}  // namespace
