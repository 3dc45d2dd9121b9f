/*
 * Tests the skill table directly: adding skills by template under the next id, deleting them,
 * raising exp through the level rows, raising research, answering list and single-skill requests,
 * reading stored rows at load, and the skill reward. Load reads rows through the player's DBRead
 * and then sets a socket id so that pushes are recorded. Insert, Update and LevelPush build the
 * exact lines the PlayerLog is expected to hold. Each test compares the recorded lines, the
 * console output and the ids left in the table.
 */
#include "game/modules/skill/skill_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "battle/skill_fixture.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_skill_e.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/reward/reward.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

// One stored row of a skill.
struct StoredSkill {
    int id;
    int tempid;
    int level = 1;
    int exp = 0;
    // Rank selects which Level_Skill_E rows apply; rank 2 has a row for level 2 only.
    int rank = 1;
    // Research text such as "attack=2"; it is left out of the stored row when empty.
    const char* research = "";
    const char* data = "";
};

// The battle fixture's templates, and 13, a resurrection with a research bonus. Levels up
// to 4 at rank 1; rank 2 has a row for level 2 only.
class SkillTableTest : public korvath_test::SkillTest {
  protected:
    // On top of the battle fixture's templates, adds template 13 and the level rows: rank 1 needs
    // 100, 200 and 300 exp for levels 2 to 4, and rank 2 needs 50 for level 2 only.
    void SetUp() override {
        SkillTest::SetUp();
        LoadTemplates(
            (std::string(kSkillE) + "13\tm\t1\t4\t1\t1\t0\tattack=5,hp_ratio=0.01\n").c_str());
        LoadExcel(Talvik::SSingleton<Level_Skill_E>::Instance(), "Level_Skill_E",
                  "level\trank\texp\n2\t1\t100\n3\t1\t200\n4\t1\t300\n2\t2\t50\n");
    }

    static SkillTable* Of(Player& player) { return player.GetLogic<SkillTable>(); }

    static Data Row(const StoredSkill& s) {
        Data row;
        row["playerid"] = 42301;
        row["id"] = s.id;
        row["tempid"] = s.tempid;
        row["level"] = s.level;
        row["exp"] = s.exp;
        row["rank"] = s.rank;
        // Research level is always stored as 0; tests raise it through ResearchUp.
        row["researchlevel"] = 0;
        // The logic database server leaves empty texts out.
        if (*s.research != '\0')
            row["research"] = s.research;
        if (*s.data != '\0')
            row["data"] = s.data;
        return row;
    }
    // Player 42301 loaded with these SkillTable rows, on a connection so its pushes are
    // recorded.
    static void Load(Player& player, const std::vector<StoredSkill>& rows) {
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["level"] = 1;
        for (const StoredSkill& s : rows)
            data[static_cast<int>(emLogic_SkillTable)].Push(Row(s));
        player.DBRead(data);
        player.SetSocketID(0x01000001u);
    }

    // Ids in the table's iteration order, which the tests expect to be ascending.
    static std::vector<int> Ids(Player& player) {
        std::vector<int> ids;
        for (const auto& [id, skill] : Of(player)->GetSkills())
            ids.push_back(id);
        return ids;
    }

    static std::string Insert(int id, int tempid, int rank, const std::string& data) {
        return PlayerLog::Sql(
            "insert into SkillTable(playerid,id,tempid,level,exp,rank,researchlevel,data) "
            "values(42301," +
            std::to_string(id) + "," + std::to_string(tempid) + ",1,0," + std::to_string(rank) +
            ",0,'" + data + "')");
    }
    // Expected keyed save of a whole skill row. Its key 7_42301_<id> is the key that Delete drops.
    static std::string Update(int id, int level, int exp, int rank, int researchlevel,
                              const std::string& research, const std::string& data) {
        return PlayerLog::Key("7_42301_" + std::to_string(id),
                              "update SkillTable set level=" + std::to_string(level) +
                                  ",exp=" + std::to_string(exp) + ",rank=" + std::to_string(rank) +
                                  ",researchlevel=" + std::to_string(researchlevel) +
                                  ",research='" + research + "',data='" + data +
                                  "' where playerid=42301 and id=" + std::to_string(id));
    }
    static std::string LevelPush(int id, int level) {
        return PlayerLog::Client(
            7, 4,
            "{[\"id\"]=" + std::to_string(id) + ",[\"level\"]=" + std::to_string(level) + "}");
    }

    // Template 1's parameters at level 1; rising to level 2 adds valueup to make value 110.
    static constexpr const char* kAttackParam = R"({["value"]=100,["valueup"]=10})";
};

// A new skill takes one more than the largest id held rather than filling a gap, so after 1, 2 and
// 5 it gets 6. Template 4 is inserted with rank 4 and no data. On refusal Add returns 0, prints
// the reason and leaves the ids unchanged; holding id INT_MAX leaves no next id.
TEST_F(SkillTableTest, NewSkillsTakeTheNextIdAndTemplatesThatMakeNoSkillAreRefused) {
    struct Case {
        const char* name;
        std::vector<StoredSkill> stored;
        int tempid;
        int id;
        Strings log;
        Strings printed;
    };
    const Case cases[] = {
        {"the first skill", {}, 1, 1, {Insert(1, 1, 1, kAttackParam)}, {}},
        {"after 1, 2 and 5",
         {{1, 4, 1, 0, 4}, {2, 4, 1, 0, 4}, {5, 4, 1, 0, 4}},
         1,
         6,
         {Insert(6, 1, 1, kAttackParam)},
         {}},
        {"a resurrection needs no Skill.xml entry", {}, 4, 1, {Insert(1, 4, 4, "")}, {}},
        {"buffs",
         {},
         7,
         1,
         {Insert(1, 7, 1,
                 R"({[1]={["type"]=1,["bufftime"]=0,["num"]=0,["effect"]=0,)"
                 R"(["attributetype"]=3,["value"]=40,["valueup"]=4}})")},
         {}},
        {"no Skill_E row", {}, 99, 0, {}, {"SkillTable::Add 未在技能模板找到此技能,99"}},
        {"a type no class is made for",
         {},
         6,
         0,
         {},
         {"SkillTable::Add 技能类型错误,tempid=6,type=6"}},
        {"an attack without its Skill.xml entry",
         {},
         9,
         0,
         {},
         {"SkillTable::Add 未在Skill.xml找到此技能,9"}},
        {"buffs without their Skill.xml entry",
         {},
         10,
         0,
         {},
         {"SkillTable::Add 未在Skill.xml找到此技能,10"}},
        {"no id after the last int",
         {{INT_MAX, 4, 1, 0, 4}},
         1,
         0,
         {},
         {"SkillTable::Add 技能id已用尽,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.stored);
        std::vector<int> ids = Ids(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        EXPECT_EQ(Of(player)->Add(c.tempid), c.id);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        // Only a skill that was made adds an id.
        if (c.id != 0)
            ids.push_back(c.id);
        EXPECT_EQ(Ids(player), ids);
        if (c.id != 0) {
            EXPECT_EQ(Of(player)->GetSkill(c.id)->GetSkill()->tempid, c.tempid);
        }
    }
}

// Delete logs the drop of the pending keyed save before the delete statement, and does both again
// when the skill is already gone. Removing 6 makes 5 the largest id, so the next Add gives out 6
// again.
TEST_F(SkillTableTest, DeleteDropsThePendingSaveThenTheRowEvenForAnAbsentSkill) {
    Player player(42301);
    Load(player, {{5, 4, 1, 0, 4}, {6, 4, 1, 0, 4}});
    PlayerLog log;
    const std::string dropped =
        "db " + std::to_string(DBInterface::QZ_DB_DEL_KEY) + " {[\"key\"]=\"7_42301_6\"}";
    const std::string deleted =
        PlayerLog::Sql("delete from SkillTable where playerid=42301 and id=6");
    for (const char* round : {"present", "already gone"}) {
        SCOPED_TRACE(round);
        Of(player)->Delete(6);
        EXPECT_EQ(log.Take(), (Strings{dropped, deleted}));
        EXPECT_EQ(Ids(player), std::vector<int>{5});
        EXPECT_EQ(Of(player)->GetSkill(6), nullptr);
    }
    // The id is free again.
    EXPECT_EQ(Of(player)->Add(4), 6);
}

// Zero or negative gains, and skills at or above the table's maximum, log nothing. A rise pushes
// each level in turn and ends with one save. For example, 30 + 120 = 150 passes 100 to reach level
// 2 with 50 kept. Level 2 with 10000 passes 200 and 300 to reach level 4, and the rest is dropped.
// Rank 2 has no level 3 row, so 1000 stays unspent. INT_MAX - 10 + 1000 is held at INT_MAX.
TEST_F(SkillTableTest, ExperienceRisesThroughTheLevelRowsUntilTheMaximumOrAMissingRow) {
    struct Case {
        const char* name;
        StoredSkill stored;
        int gain;
        Strings log;
    };
    const Case cases[] = {
        {"nothing gained", {1, 4, 1, 0, 1}, 0, {}},
        {"a negative gain", {1, 4, 1, 20, 1}, -5, {}},
        {"at the maximum", {1, 4, 4, 0, 1}, 50, {}},
        {"above the maximum of a shorter table", {1, 4, 6, 0, 1}, 50, {}},
        {"short of the next level", {1, 4, 1, 0, 1}, 99, {Update(1, 1, 99, 1, 0, "", "")}},
        {"one level, the rest kept",
         {1, 4, 1, 30, 1},
         120,
         {LevelPush(1, 2), Update(1, 2, 50, 1, 0, "", "")}},
        {"two levels, one save",
         {1, 4, 1, 0, 1},
         300,
         {LevelPush(1, 2), LevelPush(1, 3), Update(1, 3, 0, 1, 0, "", "")}},
        {"the maximum clears what is left",
         {1, 4, 2, 0, 1},
         10000,
         {LevelPush(1, 3), LevelPush(1, 4), Update(1, 4, 0, 1, 0, "", "")}},
        {"a missing row for the next level stops the rise",
         {1, 4, 2, 0, 2},
         1000,
         {Update(1, 2, 1000, 2, 0, "", "")}},
        {"experience stops at the int range",
         {1, 4, 2, INT_MAX - 10, 2},
         1000,
         {Update(1, 2, INT_MAX, 2, 0, "", "")}},
        {"an attack skill grows its value",
         {1, 1, 1, 0, 1, "", kAttackParam},
         100,
         {LevelPush(1, 2), Update(1, 2, 0, 1, 0, "", R"({["value"]=110,["valueup"]=10})")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {c.stored});
        ASSERT_FALSE(player.LoadFailed());
        PlayerLog log;
        Of(player)->GetSkill(1)->AddExp(c.gain);
        EXPECT_EQ(log.Take(), c.log);
    }
}

// Each ResearchUp adds template 13's bonus once more onto the stored research, with its own save:
// attack goes 2 to 7 to 12 and hp ratio 0 to 0.01 to 0.02. Template 4 has no bonus, so skill 2's
// research level still rises to 1 with empty research.
TEST_F(SkillTableTest, ResearchAddsTheTemplateBonusOnceALevel) {
    Player player(42301);
    Load(player, {{1, 13, 1, 0, 1, "attack=2"}, {2, 4, 1, 0, 4}});
    PlayerLog log;
    HeroSkill* skill = Of(player)->GetSkill(1);
    skill->ResearchUp();
    skill->ResearchUp();
    Of(player)->GetSkill(2)->ResearchUp();
    EXPECT_EQ(log.Take(), (Strings{Update(1, 1, 0, 1, 1, "hp_ratio=0.01,attack=7", ""),
                                   Update(1, 1, 0, 1, 2, "hp_ratio=0.02,attack=12", ""),
                                   Update(2, 1, 0, 4, 1, "", "")}));
    EXPECT_EQ(skill->GetSkill()->GetResearch(emAttribute_attack), 12);
    // The hp ratio of 0.02 reads back as 200, in ten-thousandths.
    EXPECT_EQ(skill->GetSkill()->GetResearch(emAttribute_hp_ratio), 200);
}

TEST_F(SkillTableTest, TheListAddsEverySkillToTheRequestAndOneSkillIsAnsweredAlone) {
    Player player(42301);
    Load(player, {{2, 1, 1, 30, 1, "attack=5", kAttackParam}, {1, 4, 4, 0, 1}, {3, 4, 2, 0, 2}});
    PlayerLog log;
    // Ascending ids; at the maximum no "expup"; rank 2 has no row for level 3, so none.
    const std::string one = R"({["tempid"]=4,["level"]=4,["exp"]=0,["rank"]=1,["researchlevel"]=0,)"
                            R"(["id"]=1,["maxlevel"]=4,["heroid"]=0})";
    // Skill 2's entry carries research key 3 for attack 5, attribute 21 at its level-1 value 100
    // with valueup 10, and expup 100 from the level 2 row. The string is left open because the
    // list appends heroid after it, while the single-skill reply closes it without heroid.
    const std::string two =
        R"({["tempid"]=1,["level"]=1,["exp"]=30,["rank"]=1,["researchlevel"]=0,)"
        R"(["research"]={[3]=5},["attribute"]={[21]=100},["attributeup"]={[21]=10},)"
        R"(["id"]=2,["maxlevel"]=4,["expup"]=100)";
    const std::string three =
        R"({["tempid"]=4,["level"]=2,["exp"]=0,["rank"]=2,["researchlevel"]=0,)"
        R"(["id"]=3,["maxlevel"]=4,["heroid"]=0})";
    // The list reply puts each skill under its own id, after any keys the request already held.
    const std::string listed = "[1]=" + one + ",[2]=" + two + ",[\"heroid\"]=0},[3]=" + three;
    struct ListCase {
        const char* name;
        Data request;
        std::string reply;
    };
    Data page;
    page["page"] = 1;
    // A table request is kept and extended; a missing request or a number is answered with the
    // skills alone.
    const ListCase lists[] = {
        {"a table request keeps its keys", page, "{[\"page\"]=1," + listed + "}"},
        {"no request", Data(), "{" + listed + "}"},
        {"a number in place of a table", Data(7), "{" + listed + "}"},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.name);
        Data request = c.request;
        player.OnMessage(emLogic_SkillTable, SkillTable::kGetSkillList, request);
        EXPECT_EQ(log.Take(), (Strings{PlayerLog::Client(7, 1, c.reply)}));
    }

    struct Case {
        const char* name;
        Data request;
        Strings log;
        Strings printed;
    };
    Data second;
    second["id"] = 2;
    Data absent;
    absent["id"] = 4;
    Data text;
    text["id"] = "2";
    // Only a numeric id the player holds is answered, as message 7, 3. An absent id, a text id or
    // no request all print error 1 and push nothing.
    const Case cases[] = {
        {"a skill of the player", second, {PlayerLog::Client(7, 3, two + "}")}, {}},
        {"an id the player lacks", absent, {}, {"SkillTable::C_QZ_GET_SKILL 错误1"}},
        {"an id that is no number", text, {}, {"SkillTable::C_QZ_GET_SKILL 错误1"}},
        {"no request", Data(), {}, {"SkillTable::C_QZ_GET_SKILL 错误1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korvath_test::OutputCapture capture;
        Data request = c.request;
        player.OnMessage(emLogic_SkillTable, SkillTable::kGetSkill, request);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
    }
}

// A row that fails to read back fails the load and is not added, while rows before it stay. The
// printed line names that row's id (3 in every failing case) and the failing column. Two rows with
// the same id leave one skill. Research or data text that fails to parse prints its own line
// first.
TEST_F(SkillTableTest, StoredRowsThatDoNotReadBackFailTheLoad) {
    struct Case {
        const char* name;
        std::vector<StoredSkill> stored;
        bool failed;
        std::vector<int> ids;
        Strings printed;
    };
    const std::string failed = "玩家数据无法读取,playerid=42301,table=SkillTable,row=3,column=";
    const Case cases[] = {
        {"every kind",
         {{1, 1, 3, 5, 1, "attack=2", kAttackParam}, {2, 4}, {3, 3}, {4, 5}},
         false,
         {1, 2, 3, 4},
         {}},
        {"a later row of an id in place of the earlier", {{2, 4}, {2, 1}}, false, {2}, {}},
        {"a template gone from Skill_E", {{1, 4}, {3, 99}}, true, {1}, {failed + "tempid"}},
        {"a template of no class", {{3, 6}}, true, {}, {failed + "tempid"}},
        {"research text",
         {{3, 4, 1, 0, 1, "attack"}},
         true,
         {},
         {"Skill::DBRead research错误", failed + "research"}},
        {"a research name that is no attribute",
         {{3, 1, 1, 0, 1, "speed=3", kAttackParam}},
         true,
         {},
         {"Skill::DBRead research错误", failed + "research"}},
        {"data text",
         {{3, 1, 1, 0, 1, "", "{[\"value\"]="}},
         true,
         {},
         {"Skill::DBRead data错误", failed + "data"}},
        {"a data value that is no number",
         {{3, 5, 1, 0, 1, "", R"({["value"]="x"})"}},
         true,
         {},
         {"Skill::DBRead data错误", failed + "data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        korvath_test::OutputCapture capture;
        Load(player, c.stored);
        EXPECT_EQ(player.LoadFailed(), c.failed);
        EXPECT_EQ(Ids(player), c.ids);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
    }
}

// Each Skill reward is created, read from its tempid, given and freed in turn. Template 1 becomes
// id 2, after the held id 1, while template 99 only prints the Add refusal.
TEST_F(SkillTableTest, TheSkillRewardAddsTheSkill) {
    Player player(42301);
    Load(player, {{1, 4, 1, 0, 4}});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    for (int tempid : {1, 99}) {
        RewardList rewards = {Reward::Create("Skill")};
        Data d;
        d["tempid"] = tempid;
        rewards[0]->ReadData(d);
        Reward::GiveAll(&player, rewards);
        Reward::FreeAll(rewards);
    }
    EXPECT_EQ(log.Take(), (Strings{Insert(2, 1, 1, kAttackParam)}));
    EXPECT_EQ(capture.ConsoleLines(), (Strings{"SkillTable::Add 未在技能模板找到此技能,99"}));
    EXPECT_EQ(Ids(player), (std::vector<int>{1, 2}));
}

}  // namespace
