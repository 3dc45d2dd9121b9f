/*
 * Tests HeroTable over hero, skill and item rows loaded for player 42301. Each test reads what a
 * call leaves in PlayerLog, as client pushes and SQL or keyed statements, and in OutputCapture, as
 * lines printed on refusal, and compares them with exact expected text. The tests cover hero
 * numbering and deletion, searches for the hero holding a skill or item, the module 5 requests,
 * putting on items and skills, rewards through the line-up, and the hero ids shown by the skill
 * and item lists.
 */
#include "game/modules/hero/hero_table.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/reward/reward.h"
#include "game/modules/skill/skill_table.h"
#include "modules/hero/hero_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using korvath_test::StoredHero;
using Strings = std::vector<std::string>;
using Talvik::Data;

class HeroTableTest : public korvath_test::HeroTest {
  protected:
    // Skills 1 to 4 (resurrections, which carry no parameters), items 7 (a weapon) and 8
    // (a helm).
    static Data Others() {
        Data others;
        for (int id = 1; id <= 4; ++id) {
            Data skill;
            skill["playerid"] = 42301;
            skill["id"] = id;
            skill["tempid"] = 4;
            skill["level"] = 1;
            skill["exp"] = 0;
            skill["rank"] = 4;
            skill["researchlevel"] = 0;
            others[static_cast<int>(emLogic_SkillTable)].Push(skill);
        }
        const int items[][3] = {{7, 1, 101}, {8, 4, 401}};
        for (const auto& [id, type, tempid] : items) {
            Data item;
            item["playerid"] = 42301;
            item["id"] = id;
            item["type"] = type;
            item["tempid"] = tempid;
            item["level"] = 1;
            item["exp"] = 0;
            item["rank"] = 1;
            others[static_cast<int>(emLogic_EquipmentTable)].Push(item);
        }
        return others;
    }
    // Hero ids in the order GetHeros yields them, which the expectations below take to be
    // ascending.
    static std::vector<int> Ids(Player& player) {
        std::vector<int> ids;
        for (const auto& [id, hero] : Of(player)->GetHeros())
            ids.push_back(id);
        return ids;
    }
    static Data Request(std::initializer_list<std::pair<const char*, int>> keys) {
        Data d;
        d.SetType(Talvik::DATA_TABLE);
        for (const auto& [key, value] : keys)
            d[key] = value;
        return d;
    }
    // The insert of a new template 102 hero, with the values of Hero_E row 102 at rank 2. As that
    // template's skill is 0, position 1 of its skill text holds 0.
    static std::string Insert102(int id) {
        return PlayerLog::Sql(
            "insert into HeroTable(playerid,id,tempid,level,exp,rank,potent,breakthrough,star,"
            "wxjj,inedia,hp,attack,defend,magic,crit,holdcrit,miss,hit,shield,brokenshield,hpup,"
            "attackup,defendup,magicup,skill,weapon,armour,ornament,helm) values(42301," +
            std::to_string(id) +
            ",102,1,0,2,0,0,0,0,0,300,60,30,20,1,1,1,1,1,1,30,6,3,2,'{[1]=0}',0,0,0,0)");
    }
};

// A new id is one past the largest held, so after 1, 2 and 5 the next id is 6 and 3 and 4 stay
// unused. An unknown template returns 0, prints its tempid and writes nothing, and the hero count
// grows only when an id comes back.
TEST_F(HeroTableTest, AddNumbersHeroesAndRefusesUnknownTemplates) {
    struct Case {
        const char* name;
        std::vector<StoredHero> rows;
        int tempid;
        int id;
        Strings printed;
        Strings log;
    };
    const Case cases[] = {
        {"the first hero", {}, 102, 1, {}, {Insert102(1)}},
        {"after 1, 2 and 5", {{.id = 1}, {.id = 2}, {.id = 5}}, 102, 6, {}, {Insert102(6)}},
        {"a template Hero_E lacks",
         {{.id = 1}},
         999,
         0,
         {"HeroTable::Add 未在英雄模板找到此英雄,999"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, c.rows);
        const size_t before = Of(player)->GetHeros().size();
        PlayerLog log;
        korvath_test::OutputCapture capture;
        EXPECT_EQ(Of(player)->Add(c.tempid), c.id);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Of(player)->GetHeros().size(), before + (c.id != 0 ? 1 : 0));
    }
}

// Delete writes the key removal and then the row delete, and writes both again for a hero already
// gone. Because ids follow the largest held, deleting 6 lets the next Add reuse 6.
TEST_F(HeroTableTest, DeleteDropsTheKeyThenTheRowWhetherOrNotTheHeroIsHeld) {
    Player player(42301);
    Load(player, {{.id = 1}, {.id = 2}, {.id = 5}});
    PlayerLog log;
    ASSERT_EQ(Of(player)->Add(102), 6);
    // Clears the Add's insert so that only the delete lines are compared.
    log.Take();
    const Strings deleted = {"db 2 {[\"key\"]=\"5_42301_6\"}",
                             PlayerLog::Sql("delete from HeroTable where playerid=42301 and id=6")};
    Of(player)->Delete(6);
    EXPECT_EQ(log.Take(), deleted);
    EXPECT_EQ(Ids(player), (std::vector<int>{1, 2, 5}));
    Of(player)->Delete(6);
    EXPECT_EQ(log.Take(), deleted);
    EXPECT_EQ(Of(player)->GetHero(6), nullptr);
    EXPECT_EQ(Of(player)->Add(102), 6);
}

TEST_F(HeroTableTest, OwnerSearchesGoByAscendingIdAndSkipNothingHeld) {
    Player player(42301);
    // Skill 3 sits with both hero 2 and hero 4, and the search answers 2, the lower id. Hero 9's
    // weapon 99 is not among the items. Asking for 0 finds no owner even though empty slots hold
    // 0.
    Load(player,
         {{.id = 4, .skill = "{[1]=2,[3]=3}", .weapon = 8},
          {.id = 2, .skill = "{[1]=1,[2]=3}", .weapon = 7},
          {.id = 9, .tempid = 102, .weapon = 99}},
         Others());
    EXPECT_EQ(Of(player)->GetEquipmentOwner(7), 2);
    EXPECT_EQ(Of(player)->GetEquipmentOwner(8), 4);
    EXPECT_EQ(Of(player)->GetEquipmentOwner(5), 0);
    EXPECT_EQ(Of(player)->GetEquipmentOwner(0), 0);
    EXPECT_EQ(Of(player)->GetSkillOwner(3), 2);
    EXPECT_EQ(Of(player)->GetSkillOwner(2), 4);
    EXPECT_EQ(Of(player)->GetSkillOwner(4), 0);
    EXPECT_EQ(Of(player)->GetSkillOwner(0), 0);
    EXPECT_EQ(Of(player)->GetHerosByTempid(101).size(), 2u);
    EXPECT_EQ(Of(player)->GetFreeHerosByTempid(102).size(), 1u);
}

TEST_F(HeroTableTest, TheListAndTheTemplateListAnswer) {
    Player player(42301);
    Load(player, {{.id = 3, .level = 2, .exp = 7}, {.id = 1, .tempid = 102, .rank = 2}}, Others());
    struct Case {
        const char* name;
        int kind;
        Data request;
        Strings log;
    };
    const std::string hero1 = "{[\"tempid\"]=102,[\"level\"]=1,[\"exp\"]=0,[\"rank\"]=2}";
    const std::string hero3 = "{[\"tempid\"]=101,[\"level\"]=2,[\"exp\"]=7,[\"rank\"]=1}";
    // The list reply keeps every request key, such as page 2, and adds each hero's short form
    // under its id. The template list answers kind 8 with id, level and isshangzhen of each hero
    // of that template, or an empty table if there is none. Kind 6 sent as a request gets no
    // answer.
    const Case cases[] = {
        {"the list keeps the request",
         HeroTable::kGetHeroList,
         Request({{"page", 2}}),
         {PlayerLog::Client(5, 1, "{[\"page\"]=2,[1]=" + hero1 + ",[3]=" + hero3 + "}")}},
        {"the heroes of a template",
         HeroTable::kGetHeroShangzhen,
         Request({{"tempid", 101}}),
         {PlayerLog::Client(5, 8, "{[1]={[\"id\"]=3,[\"level\"]=2,[\"isshangzhen\"]=0}}")}},
        {"a template the player lacks",
         HeroTable::kGetHeroShangzhen,
         Request({{"tempid", 105}}),
         {PlayerLog::Client(5, 8, "{}")}},
        {"a kind no request has", 6, Request({{"id", 3}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerLog log;
        Data request = c.request;
        player.OnMessage(5, c.kind, request);
        EXPECT_EQ(log.Take(), c.log);
    }
}

TEST_F(HeroTableTest, OneHeroShowsWhatThePlayerStillOwns) {
    Player player(42301);
    // Skill 99 and item 55 are not held, so the ToData that the reply carries drops skill 2 from
    // the skill text and shows the weapon as 0.
    Load(player, {{.id = 3, .skill = "{[1]=1,[2]=99}", .weapon = 55}}, Others());
    {
        PlayerLog log;
        Data request = Request({{"id", 3}});
        player.OnMessage(5, HeroTable::kGetHero, request);
        const Strings lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        Data expected = Of(player)->GetHero(3)->ToData();
        EXPECT_EQ(lines[0], PlayerLog::Client(5, 3, Talvik::SSerialize::ToString(expected)));
        EXPECT_EQ(expected["id"].ToInt(), 3);
        EXPECT_EQ(Talvik::SSerialize::ToString(expected["skill"]), "{[1]=1}");
        EXPECT_EQ(expected["weapon"].ToInt(), 0);
        EXPECT_EQ(expected["attack"].ToInt(), 100);
    }
    PlayerLog log;
    korvath_test::OutputCapture capture;
    // A hero id the player lacks prints error 1 and sends no reply.
    Data request = Request({{"id", 4}});
    player.OnMessage(5, HeroTable::kGetHero, request);
    EXPECT_EQ(log.Take(), Strings{});
    EXPECT_EQ(capture.ConsoleLines(), Strings{"HeroTable::C_QZ_GET_HERO 错误1"});
}

TEST_F(HeroTableTest, PuttingOnItemsRefusesWithoutAReplyOrAStatement) {
    struct Case {
        const char* name;
        int heroid;
        int type;
        int id;
        Strings printed;
        Strings log;
    };
    const std::string error = "HeroTable::C_QZ_USE_EQUIPMENT 错误";
    // Errors 1 to 3 are the missing hero, the missing item, and an item already worn by any hero,
    // the same hero at another position included. Position types 0 and 5 end with nothing printed
    // or written. The item's own type is not matched against the position, so helm 8 goes into the
    // weapon column, and id 0 empties the position. A success writes its update and sends no
    // reply.
    const Case cases[] = {
        {"no such hero", 9, 1, 8, {error + "1"}, {}},
        {"no such item", 2, 1, 99, {error + "2"}, {}},
        {"worn by another hero", 2, 1, 7, {error + "3"}, {}},
        {"worn by the same hero elsewhere", 1, 4, 7, {error + "3"}, {}},
        {"type 0", 2, 0, 8, {}, {}},
        {"type 5", 2, 5, 8, {}, {}},
        {"a helm in the weapon position",
         2,
         1,
         8,
         {},
         {PlayerLog::Sql("update HeroTable set weapon=8 where playerid=42301 and id=2")}},
        {"emptied",
         1,
         1,
         0,
         {},
         {PlayerLog::Sql("update HeroTable set weapon=0 where playerid=42301 and id=1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {{.id = 1, .weapon = 7}, {.id = 2}}, Others());
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Request({{"heroid", c.heroid}, {"type", c.type}, {"id", c.id}});
        player.OnMessage(5, HeroTable::kUseEquipment, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
    }
}

TEST_F(HeroTableTest, PuttingOnSkillsRefusesWithoutAReplyOrAStatement) {
    struct Case {
        const char* name;
        int heroid;
        int id;
        int pos;
        Strings printed;
        Strings log;
    };
    const std::string error = "HeroTable::C_QZ_USE_SKILL 错误";
    // Positions 1 and 5 fail with error 1 even when the hero is missing too, so the position is
    // checked first; 2 to 4 pass on. A skill held by any hero, the same hero included, gives error
    // 4. A success saves the whole skill text, and emptying the already empty position 4 still
    // writes the unchanged text.
    const Case cases[] = {
        {"position 1, before the hero", 9, 4, 1, {error + "1"}, {}},
        {"position 5", 2, 4, 5, {error + "1"}, {}},
        {"no such hero", 9, 4, 2, {error + "2"}, {}},
        {"no such skill", 2, 99, 2, {error + "3"}, {}},
        {"held by another hero", 2, 2, 3, {error + "4"}, {}},
        {"held by the same hero", 1, 1, 3, {error + "4"}, {}},
        {"put on",
         2,
         4,
         3,
         {},
         {PlayerLog::Sql(
             "update HeroTable set skill='{[1]=3,[3]=4}' where playerid=42301 and id=2")}},
        {"an empty position emptied",
         1,
         0,
         4,
         {},
         {PlayerLog::Sql(
             "update HeroTable set skill='{[1]=1,[2]=2}' where playerid=42301 and id=1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {{.id = 1, .skill = "{[1]=1,[2]=2}"}, {.id = 2, .skill = "{[1]=3}"}},
             Others());
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Request({{"heroid", c.heroid}, {"id", c.id}, {"pos", c.pos}});
        player.OnMessage(5, HeroTable::kUseSkill, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
    }
}

TEST_F(HeroTableTest, RewardsGiveHeroesAndExperienceToTheLineUp) {
    Player player(42301);
    Data others;
    // Position 2 names a hero the player no longer has.
    others["player"]["hero"] = "{[1]=3,[2]=8}";
    Load(player, {{.id = 3}}, others);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<L><Hero tempid="102"/><Hero_Exp value="100"/></L>)"),
              tinyxml2::XML_SUCCESS);
    PlayerLog log;
    // The reward inserts hero 102 as id 4 first, then gives 100 experience to the line-up. Hero 3
    // reaches level 2 at rank 1 with exp 0 and potent 2, and each up value is added once: hp 500 +
    // 50 = 550, attack 100 + 10 = 110, defend 55, magic 44. The missing hero at position 2 gets no
    // statement, and hero 4, outside the line-up, gets no experience.
    Reward::GiveXml(&player, doc.FirstChildElement());
    EXPECT_EQ(
        log.Take(),
        (Strings{Insert102(4), PlayerLog::Client(5, 6, "{[\"id\"]=3,[\"level\"]=2,[\"potent\"]=2}"),
                 Saved(3,
                       "level=2,exp=0,rank=1,potent=2,breakthrough=0,star=0,wxjj=0,"
                       "inedia=0,hp=550,attack=110,defend=55,magic=44,crit=0,holdcrit=0,"
                       "miss=0,hit=0,shield=0,brokenshield=0,drug='',drugusenum=''")}));
    EXPECT_EQ(Of(player)->GetHero(4)->tempid, 102);
}

TEST_F(HeroTableTest, TheItemAndSkillListsNameTheHeroUsingEach) {
    Player player(42301);
    // Hero 2's template skill 1 is shown with the hero; its skill 3 and its weapon 7 name
    // it; a hero without skills leaves the rest free.
    Load(player, {{.id = 2, .skill = "{[1]=1,[3]=3}", .weapon = 7}, {.id = 5, .tempid = 102}},
         Others());
    PlayerLog log;
    Data skills;
    // The skill list leaves out skill 1, which hero 2 holds at position 1. Skills 2 and 4, held by
    // no hero, show heroid 0, and hero 5 holds no skills.
    player.OnMessage(7, SkillTable::kGetSkillList, skills);
    const Strings lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    Data list;
    // The logged line has a prefix before the serialized table, so parsing starts at its first
    // brace.
    ASSERT_TRUE(Talvik::SSerialize::FromString(list, lines[0].substr(lines[0].find('{')).c_str()));
    EXPECT_FALSE(list.HaveKey(1));
    EXPECT_EQ(list[2]["heroid"].ToInt(), 0);
    EXPECT_EQ(list[3]["heroid"].ToInt(), 2);
    EXPECT_EQ(list[4]["heroid"].ToInt(), 0);
    Data items;
    player.OnMessage(6, EquipmentTable::kGetEquipmentList, items);
    const Strings itemLines = log.Take();
    ASSERT_EQ(itemLines.size(), 1u);
    // Item 7 names hero 2, which wears it, while helm 8 is worn by no hero and shows 0.
    EXPECT_NE(itemLines[0].find("[7]={[\"tempid\"]=101,[\"level\"]=1,[\"rank\"]=1,[\"heroid\"]=2}"),
              std::string::npos)
        << itemLines[0];
    EXPECT_NE(itemLines[0].find("[8]={[\"tempid\"]=401,[\"level\"]=1,[\"rank\"]=1,[\"heroid\"]=0}"),
              std::string::npos)
        << itemLines[0];
}

}  // namespace
