/*
 * Tests the hero model against the hero fixture's templates: creating a hero from a template,
 * gaining experience, computing attributes from drug entries, reading levels and names, loading
 * stored texts, the setters, and building a computer hero from an XML element. Most tests load a
 * fresh Player 42301 through the fixture's Load and reach its hero table with Of. They then
 * compare the statements and client pushes captured by PlayerLog, the console lines captured by
 * OutputCapture, or the hero's own fields. Table-driven tests name each case with SCOPED_TRACE, so
 * a failure points at its case. Template 101 supplies most numbers: hp 500, attack 100, defend 50,
 * magic 40, with growth of 50, 10, 5 and 4 a level.
 */
#include "game/modules/hero/hero.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/monster_e.h"
#include "game/core/player/player.h"
#include "game/modules/hero/hero_table.h"
#include "game/modules/skill/skill_table.h"
#include "modules/hero/hero_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using korvath_test::StoredHero;
using Strings = std::vector<std::string>;
using Talvik::Data;

// Adds statement builders to the hero fixture, so each expected log line is built from a hero's id
// and numbers rather than written out as a whole SQL string.
class HeroModelTest : public korvath_test::HeroTest {
  protected:
    // Builds the insert Add is expected to write for player 42301. values carries level through
    // magicup in column order, skill is quoted as stored text, and the four equipment columns are
    // always 0.
    static std::string HeroInsert(int id, int tempid, const std::string& values,
                                  const std::string& skill) {
        return PlayerLog::Sql(
            "insert into HeroTable(playerid,id,tempid,level,exp,rank,potent,breakthrough,star,"
            "wxjj,inedia,hp,attack,defend,magic,crit,holdcrit,miss,hit,shield,brokenshield,hpup,"
            "attackup,defendup,magicup,skill,weapon,armour,ornament,helm) values(42301," +
            std::to_string(id) + "," + std::to_string(tempid) + "," + values + ",'" + skill +
            "',0,0,0,0)");
    }
    // Builds the client push expected for each level gained, carrying the hero's id with its new
    // level and potent.
    static std::string Pushed(int id, int level, int potent) {
        return PlayerLog::Client(5, 6,
                                 "{[\"id\"]=" + std::to_string(id) +
                                     ",[\"level\"]=" + std::to_string(level) +
                                     ",[\"potent\"]=" + std::to_string(potent) + "}");
    }
    // The save of a hero loaded by Row at level, exp and potent.
    static std::string SavedAt(int id, int level, int exp, int rank, int potent, int hp, int attack,
                               int defend, int magic) {
        // Every column other than the arguments keeps Row's value for a fresh hero: zeros, and
        // empty drug and drugusenum texts.
        return Saved(id, "level=" + std::to_string(level) + ",exp=" + std::to_string(exp) +
                             ",rank=" + std::to_string(rank) + ",potent=" + std::to_string(potent) +
                             ",breakthrough=0,star=0,wxjj=0,inedia=0,hp=" + std::to_string(hp) +
                             ",attack=" + std::to_string(attack) + ",defend=" +
                             std::to_string(defend) + ",magic=" + std::to_string(magic) +
                             ",crit=0,holdcrit=0,miss=0,hit=0,shield=0,brokenshield=0,drug='',"
                             "drugusenum=''");
    }
};

TEST_F(HeroModelTest, CreateMakesTheSkillFirstThenInsertsTheHero) {
    struct Case {
        const char* name;
        int tempid;
        Strings log;
        Strings printed;
        int firstSkill;
    };
    // Template 101 has a skill, so its SkillTable row (id 1) is written before the hero row and
    // position 1 of the skill map holds 1. SkillTable::Add refuses template 103's skill of type 6
    // with a printed line, so that hero is inserted with position 1 holding 0, like template 102,
    // which has no skill.
    const Case cases[] = {
        {"a template with a skill",
         101,
         {PlayerLog::Sql("insert into SkillTable(playerid,id,tempid,level,exp,rank,researchlevel,"
                         "data) values(42301,1,4,1,0,4,0,'')"),
          HeroInsert(1, 101, "1,0,1,0,0,0,0,0,500,100,50,40,9,8,7,6,5,4,50,10,5,4", "{[1]=1}")},
         {},
         1},
        {"a template without a skill",
         102,
         {HeroInsert(1, 102, "1,0,2,0,0,0,0,0,300,60,30,20,1,1,1,1,1,1,30,6,3,2", "{[1]=0}")},
         {},
         0},
        {"a skill no object is made for",
         103,
         {HeroInsert(1, 103, "1,0,1,0,0,0,0,0,100,10,10,10,0,0,0,0,0,0,1,1,1,1", "{[1]=0}")},
         {"SkillTable::Add 技能类型错误,tempid=6,type=6"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh player loaded with no heroes, so the new hero is expected under
        // id 1 and the log holds only this case's statements.
        Player player(42301);
        Load(player, {});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        ASSERT_EQ(Of(player)->Add(c.tempid), 1);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        const Hero* hero = Of(player)->GetHero(1);
        ASSERT_NE(hero, nullptr);
        EXPECT_EQ(hero->level, 1);
        EXPECT_EQ(hero->exp, 0);
        EXPECT_EQ(hero->potent, 0);
        EXPECT_EQ(hero->skill, (std::map<int, int>{{1, c.firstSkill}}));
        EXPECT_EQ(hero->weapon + hero->armour + hero->ornament + hero->helm, 0);
        // Position 1 holding 0 is no skill of the player's.
        EXPECT_EQ(Of(player)->GetSkillOwner(0), 0);
        // IsFirstSkill compares with position 1 of the map, so it is true even when that position
        // holds 0.
        EXPECT_EQ(hero->IsFirstSkill(c.firstSkill), true);
    }
}

TEST_F(HeroModelTest, AddExpPushesEachLevelThenSaves) {
    struct Case {
        const char* name;
        StoredHero stored;
        int gain;
        Strings log;
    };
    // Template 101's levels need 100, 200 and 300 experience and give 2, 3 and 4 potent, so a gain
    // of 650 reaches level 4 with 50 left and potent 9. Three levels of growth give hp 650, attack
    // 130, defend 65 and magic 52. From level 4, the 400 needed for level 5 (the highest) leaves
    // 600, which is dropped. Experience saturates: 2147483000 + 1000 saves as 2147483647.
    const Case cases[] = {
        {"three levels and a remainder",
         {.id = 3},
         100 + 200 + 300 + 50,
         {Pushed(3, 2, 2), Pushed(3, 3, 5), Pushed(3, 4, 9),
          SavedAt(3, 4, 50, 1, 9, 650, 130, 65, 52)}},
        {"short of the next level", {.id = 3}, 99, {SavedAt(3, 1, 99, 1, 0, 500, 100, 50, 40)}},
        {"the highest level reached drops the rest",
         {.id = 3, .level = 4, .exp = 10},
         1000,
         {Pushed(3, 5, 5), SavedAt(3, 5, 0, 1, 5, 550, 110, 55, 44)}},
        {"nothing", {.id = 3}, 0, {}},
        {"a loss", {.id = 3, .exp = 50}, -20, {}},
        {"at the highest level", {.id = 3, .level = 5}, 100, {}},
        {"above the highest level", {.id = 3, .level = 7}, 100, {}},
        {"a rank whose next level is missing keeps the experience",
         {.id = 3, .level = 2, .rank = 2},
         1000,
         {SavedAt(3, 2, 1000, 2, 0, 500, 100, 50, 40)}},
        {"experience stops at the int range",
         {.id = 3, .level = 2, .exp = 2147483000, .rank = 2},
         1000,
         {SavedAt(3, 2, 2147483647, 2, 0, 500, 100, 50, 40)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {c.stored});
        PlayerLog log;
        // Each level's push comes before the single save, so levels are applied one at a time and
        // the row is written once at the end.
        Of(player)->GetHero(3)->AddExp(c.gain);
        EXPECT_EQ(log.Take(), c.log);
    }
}

TEST_F(HeroModelTest, TheOwnValueAddsTheFlatEntryThenScalesByTheRatio) {
    struct Case {
        const char* name;
        const char* drug;
        emAttribute id;
        int64_t value;
    };
    // GetAttribute is (base + flat entry) × (1 + ratio): attack is (100 + 20) × 1.15 = 138 and hp
    // is 500 × 1.1 = 550. Ratio ids, strength and ids outside the set give 0. (9e18 + 100) × 3
    // passes the 64-bit range, so the result saturates at INT64_MAX.
    const Case cases[] = {
        {"attack with its entry and ratio", "attack=20,attack_ratio=0.15", emAttribute_attack, 138},
        {"a ratio alone", "hp_ratio=0.1", emAttribute_hp, 550},
        {"no entries", "", emAttribute_defend, 50},
        {"a ratio id", "attack=20,attack_ratio=0.15", emAttribute_attack_ratio, 0},
        {"strength", "strength=30", emAttribute_strength, 0},
        {"an id outside the set", "", static_cast<emAttribute>(23), 0},
        {"a huge ratio stops at the 64-bit range", "attack=9000000000000000000,attack_ratio=2",
         emAttribute_attack, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, {{.id = 1, .drug = c.drug}});
        ASSERT_NE(Of(player)->GetHero(1), nullptr);
        EXPECT_EQ(Of(player)->GetHero(1)->GetAttribute(c.id), c.value);
    }
}

TEST_F(HeroModelTest, LevelsAndNamesFollowTheTables) {
    Player player(42301);
    // Hero 1 is below template 101's top level of 5, hero 2 is at it, and hero 3 has a template
    // that the table lacks.
    Load(player, {{.id = 1, .level = 4}, {.id = 2, .level = 5}, {.id = 3, .tempid = 999}});
    Hero* below = Of(player)->GetHero(1);
    Hero* top = Of(player)->GetHero(2);
    Data belowData = below->ToData();
    EXPECT_EQ(belowData["expup"].ToInt(), 400);
    EXPECT_EQ(belowData["maxlevel"].ToInt(), 5);
    Data topData = top->ToData();
    // At the top level there is no next level, so ToData leaves expup out instead of sending a
    // value.
    EXPECT_FALSE(topData.HaveKey("expup"));
    EXPECT_EQ(topData["maxlevel"].ToInt(), 5);
    // LevelUp at the highest level leaves the level unchanged.
    top->LevelUp();
    EXPECT_EQ(top->level, 5);
    EXPECT_EQ(below->GetName(), "first");
    // A template missing from the table gives an empty name rather than failing.
    EXPECT_EQ(Of(player)->GetHero(3)->GetName(), "");
    _Hero copy;
    // CopyTo fills a plain _Hero with the hero's stored fields, here level 4 with the template's
    // attack.
    below->CopyTo(copy);
    EXPECT_EQ(copy.level, 4);
    EXPECT_EQ(copy.attack, 100);
    EXPECT_TRUE(copy.drug.empty());
}

TEST_F(HeroModelTest, AStoredTextThatDoesNotReadBackFailsTheLoad) {
    const std::string line = "玩家数据无法读取,playerid=42301,table=HeroTable,row=4,column=";
    struct Case {
        const char* name;
        StoredHero stored;
        Strings printed;
    };
    // Each bad text prints the hero's line naming the field and id, then the player's line naming
    // the row and column. A drug entry without a value or with an unknown name, a drugusenum count
    // given as a string, and an unclosed skill map all count as bad.
    const Case cases[] = {
        {"a drug text", {.id = 4, .drug = "attack"}, {"Hero::DBRead drug错误,id=4", line + "drug"}},
        {"a drug name",
         {.id = 4, .drug = "power=3"},
         {"Hero::DBRead drug错误,id=4", line + "drug"}},
        {"drugusenum",
         {.id = 4, .drugusenum = "{[1]=\"a\"}"},
         {"Hero::DBRead drugusenum错误,id=4", line + "drugusenum"}},
        {"the skill map",
         {.id = 4, .skill = "{[1]=3"},
         {"Hero::DBRead skill错误,id=4", line + "skill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        korvath_test::OutputCapture capture;
        // The whole player load is marked failed even though hero 1, loaded before the bad row, is
        // sound.
        Load(player, {{.id = 1}, c.stored});
        EXPECT_TRUE(player.LoadFailed());
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
    }
    // A sound row with all three texts loads. A drug id missing from drugusenum reads 0, and
    // SkillText writes the map back exactly as it was stored.
    Player sound(42301);
    Load(sound,
         {{.id = 1, .skill = "{[1]=3,[3]=20}", .drug = "attack=20", .drugusenum = "{[7]=2}"}});
    EXPECT_FALSE(sound.LoadFailed());
    EXPECT_EQ(Of(sound)->GetHero(1)->GetDrugUseNum(7), 2);
    EXPECT_EQ(Of(sound)->GetHero(1)->GetDrugUseNum(8), 0);
    EXPECT_EQ(Of(sound)->GetHero(1)->SkillText(), "{[1]=3,[3]=20}");
}

TEST_F(HeroModelTest, TheSettersWriteTheirColumns) {
    Player player(42301);
    Load(player, {{.id = 2, .skill = "{[1]=3,[3]=20}"}});
    Hero* hero = Of(player)->GetHero(2);
    PlayerLog log;
    hero->SetHelm(9);
    // A skill set to 0 removes its position instead of storing 0, as the written {[1]=3} shows.
    // Each setter writes its column at once.
    hero->SetSkill(3, 0);
    hero->SetSkill(4, 21);
    // AddPotent writes the whole keyed save and lets potent fall below 0, here to -2.
    hero->AddPotent(-2);
    // SaveUp writes only the four growth columns, taken from the template: 50, 10, 5 and 4.
    hero->SaveUp();
    EXPECT_EQ(log.Take(),
              (Strings{PlayerLog::Sql("update HeroTable set helm=9 where playerid=42301 and id=2"),
                       PlayerLog::Sql("update HeroTable set skill='{[1]=3}' where playerid=42301 "
                                      "and id=2"),
                       PlayerLog::Sql("update HeroTable set skill='{[1]=3,[4]=21}' where "
                                      "playerid=42301 and id=2"),
                       SavedAt(2, 1, 0, 1, -2, 500, 100, 50, 40),
                       PlayerLog::Sql("update HeroTable set hpup=50,attackup=10,defendup=5,"
                                      "magicup=4 where playerid=42301 and id=2")}));
    EXPECT_TRUE(hero->IsFirstSkill(3));
    EXPECT_FALSE(hero->IsFirstSkill(21));
    // A hero built without loading has an empty skill map, so no value is its first skill, not
    // even 0.
    Hero empty(Of(player));
    EXPECT_FALSE(empty.IsFirstSkill(0));
}

TEST_F(HeroModelTest, AComputerHeroTakesItsTemplateLevelsAndOverrides) {
    // One monster row, 10005 "wolf", with base hp 200 and attack 20 and growth of 20 and 2 a
    // level.
    LoadExcel(Talvik::SSingleton<Monster_E>::Instance(), "Monster_E",
              "tempid\tname\tskill\thp\tattack\tdefend\tmagic\tcrit\tholdcrit\tmiss\thit\t"
              "shield\tbrokenshield\thpup\tattackup\tdefendup\tmagicup\n"
              "10005\twolf\t0\t200\t20\t10\t5\t1\t1\t1\t1\t1\t1\t20\t2\t1\t1\n");
    struct Case {
        const char* name;
        const char* element;
        int level;
        int rank;
        int potent;
        int hp;
        int attack;
    };
    // FromXml uses the monster table for 10005 and the hero table for 101. Level 3 applies two
    // level-ups: hp 200 + 2 × 20 = 240, attack 24 and potent 2 + 3 = 5. attack="7" replaces the
    // computed attack afterwards. A level past the table stops at 5, giving potent 2+3+4+5 = 14
    // and hp 500 + 4 × 50 = 700.
    const Case cases[] = {
        {"a monster at level 3", R"(<H tempid="10005" level="3"/>)", 3, 1, 5, 240, 24},
        {"overrides after the levels", R"(<H tempid="10005" level="3" rank="2" attack="7"/>)", 3, 2,
         5, 240, 7},
        {"a hero template at level 1", R"(<H tempid="101"/>)", 1, 1, 0, 500, 100},
        {"past the table's levels", R"(<H tempid="101" level="2000000000"/>)", 5, 1, 14, 700, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.element), tinyxml2::XML_SUCCESS);
        _Hero hero;
        hero.FromXml(doc.FirstChildElement());
        EXPECT_EQ(hero.level, c.level);
        EXPECT_EQ(hero.rank, c.rank);
        EXPECT_EQ(hero.potent, c.potent);
        EXPECT_EQ(hero.hp, c.hp);
        EXPECT_EQ(hero.attack, c.attack);
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(R"(<H tempid="10005"/>)"), tinyxml2::XML_SUCCESS);
    _Hero monster;
    monster.FromXml(doc.FirstChildElement());
    // A monster template's name comes from the Monster_E row.
    EXPECT_EQ(monster.GetName(), "wolf");
}

}  // namespace
