// Loads the bundled data set the build assembles, the way start-up does, and checks that
// its tables agree with each other, so every feature can be played on it.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/platform/xlsm_reader.h"
#include "framework/runtime/excel_manager.h"
#include "framework/runtime/lua_sys.h"
#include "framework/runtime/xml.h"
#include "framework/runtime/xml_manager.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/checkin_xml.h"
#include "game/config/effect_xml.h"
#include "game/config/excel_tables.h"
#include "game/config/get_hero_xml.h"
#include "game/config/hero_e.h"
#include "game/config/level_xml.h"
#include "game/config/link_xml.h"
#include "game/config/skill_e.h"
#include "game/config/skill_xml.h"
#include "game/config/virtual_player_xml.h"
#include "game/config/xml_tables.h"

namespace {

namespace fs = std::filesystem;
using Talvik::SSingleton;
using Talvik::Xml;
using tinyxml2::XMLElement;

// One worksheet read whole: its column names and, per row, each column's text.
struct Sheet {
    std::vector<std::string> columns;
    std::vector<std::map<std::string, std::string>> rows;

    int Int(size_t row, const std::string& column) const { return std::stoi(rows[row].at(column)); }
    // Every value of the column as a number.
    std::set<int> Keys(const std::string& column) const {
        std::set<int> keys;
        for (size_t i = 0; i < rows.size(); ++i)
            keys.insert(Int(i, column));
        return keys;
    }
};

// The columns of every workbook, key columns first.
const std::map<std::string, std::vector<std::string>>& Workbooks() {
    static const std::vector<std::string> hero_values = {
        "hp",  "attack", "defend",       "magic", "crit",     "holdcrit", "miss",
        "hit", "shield", "brokenshield", "hpup",  "attackup", "defendup", "magicup"};
    static const std::map<std::string, std::vector<std::string>> workbooks = [] {
        std::map<std::string, std::vector<std::string>> w = {
            {"GameGate_E", {"ip", "port"}},
            {"ConfigManager_E", {"type", "value"}},
            {"Weapon_E",
             {"tempid", "name", "rank", "attack", "attackup", "crit", "critup", "brokenshield",
              "brokenshieldup"}},
            {"Armour_E", {"tempid", "name", "rank", "hp", "hpup", "defend", "defendup"}},
            {"Ornament_E",
             {"tempid", "name", "rank", "magic", "magicup", "miss", "missup", "hit", "hitup"}},
            {"Helm_E",
             {"tempid", "name", "rank", "hp", "hpup", "holdcrit", "holdcritup", "shield",
              "shieldup"}},
            {"Skill_E",
             {"tempid", "name", "rank", "type", "range", "usetype", "ratio", "research"}},
            {"Level_E", {"level", "exp", "gold", "silver", "bindgold"}},
            {"Level_Vip_E", {"level", "money"}},
            {"Level_Hero_E", {"level", "rank", "exp", "potent"}},
            {"Level_Skill_E", {"level", "rank", "exp"}},
            {"Level_Weapon_E", {"level", "rank", "exp"}},
            {"Level_Armour_E", {"level", "rank", "exp"}},
            {"Level_Ornament_E", {"level", "rank", "exp"}},
            {"Level_Helm_E", {"level", "rank", "exp"}},
            {"Level_Equipment_Forging_E", {"level", "exp"}},
            {"Material_E", {"tempid", "name", "type"}},
            {"Hero_Fragment_E", {"tempid", "hero_tempid", "num", "rank"}},
            {"Hero_Upgrade_E", {"tempid", "exp"}},
            {"Hero_Breach_E", {"num", "breachstone", "heronum", "silver"}},
            {"Equipment_Fragment_E", {"tempid", "equipment_type", "equipment_tempid", "num"}},
            {"Equipment_Forging_E", {"tempid", "exp"}},
            {"Skill_Fragment_E", {"tempid", "skill_tempid"}},
            {"Skill_Enlightenment_E", {"tempid", "exp"}},
            {"Skill_Research_E", {"level", "materialnum", "silver"}},
        };
        w["Hero_E"] = {"tempid", "name", "rank", "skill", "race"};
        w["Hero_E"].insert(w["Hero_E"].end(), hero_values.begin(), hero_values.end());
        w["Monster_E"] = {"tempid", "name", "skill"};
        w["Monster_E"].insert(w["Monster_E"].end(), hero_values.begin(), hero_values.end());
        return w;
    }();
    return workbooks;
}

// The equipment tables by item type, with their level tables.
const char* const kEquipment[] = {nullptr, "Weapon_E", "Armour_E", "Ornament_E", "Helm_E"};

class BundledDataTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        old_cwd_ = new fs::path(fs::current_path());
        // The tables read "Lua", "XML/" and "Excel/" below the working directory.
        fs::current_path(KORVATH_DATA_DIR);
        LoadLua();
        LoadXml();
        LoadWorkbooks();
    }
    static void TearDownTestSuite() {
        fs::current_path(*old_cwd_);
        delete old_cwd_;
        delete sheets_;
    }

    static void LoadLua() {
        Talvik::LuaSys* lua = SSingleton<Talvik::LuaSys>::Instance();
        lua->Init();
        lua->LoadFolder("Lua");
        lua->LoadFolder("Lua_Private");
    }

    static void LoadXml() {
        static Talvik::XMLManager manager;
        RegisterXmlTables(&manager);
        // Another test of this program may have made the tables first, from its own
        // folder: reading every file again leaves exactly the bundled rows.
        ASSERT_TRUE(manager.ReLoad());
    }

    static void LoadWorkbooks() {
        sheets_ = new std::map<std::string, Sheet>;
        for (const auto& [table, columns] : Workbooks()) {
            Talvik::platform::XlsmSheet sheet;
            Talvik::platform::XlsmError error;
            ASSERT_TRUE(Talvik::platform::ReadXlsmSheet("Excel/" + table + ".xlsm", "Sheet1", {},
                                                        &sheet, &error))
                << error.message;
            Sheet& out = (*sheets_)[table];
            for (size_t c = 0; c < sheet.ColumnCount(); ++c)
                out.columns.push_back(sheet.ColumnName(c));
            for (size_t r = 0; r < sheet.RowCount(); ++r) {
                auto& row = out.rows.emplace_back();
                for (size_t c = 0; c < sheet.ColumnCount(); ++c)
                    row[sheet.ColumnName(c)] = sheet.ToText(r, c);
            }
        }
    }

    static const Sheet& Book(const std::string& table) { return sheets_->at(table); }

    static int Setting(const char* name) {
        return SSingleton<Talvik::LuaSys>::Instance()->GetGlobal(name).ToInt();
    }

    static int MaxLevel(const std::string& table) { return *Book(table).Keys("level").rbegin(); }

    // Every level from 1 to the highest, at every rank listed.
    static void ExpectLevels(const std::string& table, const std::set<int>& ranks) {
        const Sheet& sheet = Book(table);
        std::set<std::pair<int, int>> have;
        for (size_t i = 0; i < sheet.rows.size(); ++i)
            have.insert({sheet.Int(i, "level"), sheet.Int(i, "rank")});
        for (int level = 1; level <= MaxLevel(table); ++level) {
            for (int rank : ranks)
                EXPECT_TRUE(have.contains({level, rank}))
                    << table << " lacks level " << level << " rank " << rank;
        }
    }

    static bool SkillExists(int tempid) {
        return Book("Skill_E").Keys("tempid").contains(tempid) &&
               SSingleton<Skill_xml>::Instance()->Get(tempid) != nullptr;
    }

    static int EquipmentMax(int type) { return MaxLevel(std::string("Level_") + kEquipment[type]); }

    static bool EquipmentExists(int type, int tempid) {
        return type >= 1 && type <= 4 && Book(kEquipment[type]).Keys("tempid").contains(tempid);
    }

    // A hero element of a computer opponent: its template, items and skills exist.
    static void ExpectHero(XMLElement* hero, const std::string& where) {
        const int tempid = Xml::GetAttribInt(hero, "tempid");
        // Template ids from 10000 up are monsters.
        const char* table = tempid >= 10000 ? "Monster_E" : "Hero_E";
        EXPECT_TRUE(Book(table).Keys("tempid").contains(tempid)) << where << tempid;
        const int level = Xml::GetAttribInt(hero, "level");
        EXPECT_GE(level, 1) << where;
        EXPECT_LE(level, MaxLevel("Level_Hero_E")) << where;
        if (Xml::HaveAttrib(hero, "default_skill_level")) {
            EXPECT_LE(Xml::GetAttribInt(hero, "default_skill_level"), MaxLevel("Level_Skill_E"))
                << where;
        }
        for (XMLElement* item : Xml::GetChildren(hero, "Equipment")) {
            const int type = Xml::GetAttribInt(item, "type");
            EXPECT_TRUE(EquipmentExists(type, Xml::GetAttribInt(item, "tempid"))) << where;
            if (type >= 1 && type <= 4) {
                EXPECT_LE(Xml::GetAttribInt(item, "level"), EquipmentMax(type)) << where;
            }
        }
        for (XMLElement* skill : Xml::GetChildren(hero, "Skill"))
            EXPECT_TRUE(SkillExists(Xml::GetAttribInt(skill, "tempid"))) << where;
    }

    // An opponent element: a line-up of at least one hero, each hero sound.
    static void ExpectOpponent(XMLElement* player, const std::string& where) {
        ASSERT_NE(player, nullptr) << where << " has no Player";
        EXPECT_FALSE(Xml::GetChildren(player, "Hero").empty()) << where;
        EXPECT_GE(Xml::GetAttribInt(player, "level"), 1) << where;
        for (XMLElement* hero : Xml::GetChildren(player, "Hero"))
            ExpectHero(hero, where + " hero ");
        for (XMLElement* hero : Xml::GetChildren(player, "Herox"))
            ExpectHero(hero, where + " herox ");
    }

    static void ExpectScene(XMLElement* scene, const std::string& where) {
        ASSERT_NE(scene, nullptr) << where << " has no BattleScene";
        const int rule = Xml::GetAttribInt(scene, "rule");
        EXPECT_TRUE(rule == 1 || rule == 2) << where;
        EXPECT_GE(Xml::GetAttribInt(scene, "maxheronum"), 0) << where;
    }

    // The children of a reward list: kinds with existing templates, or "Random" groups.
    static void ExpectRewards(XMLElement* parent, const std::string& where) {
        static const std::set<std::string> kinds = {"Power",     "Dex",      "Exp",     "Hero",
                                                    "Equipment", "Skill",    "Gold",    "Silver",
                                                    "Bindgold",  "Material", "Hero_Exp"};
        ASSERT_NE(parent, nullptr) << where;
        for (XMLElement* item : Xml::GetChildren(parent)) {
            const std::string kind = Xml::GetName(item);
            if (Xml::HaveAttrib(item, "ratio")) {
                const double weight = Xml::GetAttribDouble(item, "ratio") * 10000.0;
                EXPECT_EQ(weight, static_cast<int>(weight)) << where << " ratio is not exact";
            }
            const int tempid = Xml::GetAttribInt(item, "tempid");
            if (kind == "Random") {
                EXPECT_FALSE(Xml::GetChildren(item).empty()) << where;
                ExpectRewards(item, where);
            } else if (kind == "Hero") {
                EXPECT_TRUE(Book("Hero_E").Keys("tempid").contains(tempid)) << where << tempid;
            } else if (kind == "Equipment") {
                EXPECT_TRUE(EquipmentExists(Xml::GetAttribInt(item, "type"), tempid)) << where;
            } else if (kind == "Skill") {
                EXPECT_TRUE(SkillExists(tempid)) << where << tempid;
            } else if (kind == "Material") {
                EXPECT_TRUE(Book("Material_E").Keys("tempid").contains(tempid)) << where;
                EXPECT_GT(Xml::GetAttribInt(item, "num"), 0) << where;
            } else {
                EXPECT_TRUE(kinds.contains(kind)) << where << " names no reward kind: " << kind;
                EXPECT_GT(Xml::GetAttribInt64(item, "value"), 0) << where << kind;
            }
        }
    }

    inline static fs::path* old_cwd_ = nullptr;
    inline static std::map<std::string, Sheet>* sheets_ = nullptr;
};

TEST_F(BundledDataTest, EverySettingIsSetWithItsKind) {
    const std::vector<const char*> texts = {
        "dbserver_ip",        "dbserver_dbname",  "logserver_ip",
        "accountserver_ip",   "houtai_ip",        "def_phone_appkey",
        "def_phone_sdkappid", "web_key",          "dbserver_odbc_driver",
        "dbserver_user",      "dbserver_password"};
    const std::vector<const char*> numbers = {"server_dbserver_port",
                                              "server_logserver_port",
                                              "server_accountserver_port",
                                              "web_korvath_port",
                                              "def_accountminlength",
                                              "def_accountmaxlength",
                                              "def_pswminlength",
                                              "def_pswmaxlength",
                                              "def_nameminlength",
                                              "def_namemaxlength",
                                              "def_mail_title_length",
                                              "def_mail_text_length",
                                              "def_mail_max_num",
                                              "def_korvath_yujiazai",
                                              "houtai_port",
                                              "def_show_http_error",
                                              "def_adventure_at",
                                              "def_adventure_reset",
                                              "def_at_max",
                                              "def_at_minute",
                                              "def_baseinfo_max_power",
                                              "def_forging_Weapon",
                                              "def_forging_Armour",
                                              "def_forging_Ornament",
                                              "def_forging_Helm",
                                              "def_strengthen_silver_base",
                                              "def_strengthen_silver_level",
                                              "def_strengthen_level_1",
                                              "def_strengthen_level_2",
                                              "def_gethero1_interval",
                                              "def_gethero2_hour",
                                              "def_gethero3_hour",
                                              "def_gethero1_freenum",
                                              "def_gethero1_money",
                                              "def_gethero2_money",
                                              "def_gethero3_money",
                                              "def_gethero1_material",
                                              "def_gethero1_materia2",
                                              "def_gethero1_materia3",
                                              "def_gethero2_material",
                                              "def_gethero3_material",
                                              "def_active_gold",
                                              "def_active_silver",
                                              "def_active_bindgold",
                                              "def_material_breachstone",
                                              "def_material_peiyangdan",
                                              "def_train_peiyangdan_num",
                                              "def_train_gold_num",
                                              "def_train_potent_1",
                                              "def_train_potent_2",
                                              "def_train_attribute_1",
                                              "def_train_attribute_2",
                                              "def_level_hero_4",
                                              "def_level_hero_5",
                                              "def_level_hero_6",
                                              "def_level_herox",
                                              "def_mail_max_day",
                                              "def_research_material",
                                              "def_notice_single",
                                              "def_sf_at",
                                              "def_sf_sceneid",
                                              "def_sf_saveplayer_num",
                                              "def_battle_angle_init",
                                              "def_battle_angle_max",
                                              "def_battle_angle_base"};
    const std::vector<const char*> fractions = {"def_sf_ratio_base", "def_sf_ratio_level",
                                                "def_sf_ratio_max"};
    EXPECT_EQ(texts.size() + numbers.size() + fractions.size(), 76u + 3u);

    Talvik::LuaSys* lua = SSingleton<Talvik::LuaSys>::Instance();
    for (const char* name : texts)
        EXPECT_TRUE(lua->GetGlobal(name).IsString()) << name;
    for (const char* name : numbers)
        EXPECT_TRUE(lua->GetGlobal(name).IsNumber()) << name;
    for (const char* name : fractions) {
        const double value = lua->GetGlobalNumber(name);
        EXPECT_GT(value, 0.0) << name;
        EXPECT_LE(value, 1.0) << name;
    }
    for (const char* name : {"dbserver_ip", "logserver_ip", "accountserver_ip", "houtai_ip"})
        EXPECT_EQ(lua->GetGlobal(name).ToString(), "127.0.0.1") << name;
    EXPECT_EQ(lua->GetGlobal("dbserver_odbc_driver").ToString(), "SQLite3");
    EXPECT_EQ(lua->GetGlobal("dbserver_user").ToString(), "sa");
    EXPECT_EQ(lua->GetGlobal("dbserver_password").ToString(), "583917");

    // The bounds of every roll are ordered, or the draw would assert at play time.
    EXPECT_LE(Setting("def_strengthen_level_1"), Setting("def_strengthen_level_2"));
    EXPECT_LE(Setting("def_train_potent_1"), Setting("def_train_potent_2"));
    EXPECT_LE(Setting("def_train_attribute_1"), Setting("def_train_attribute_2"));
    // Each accepted draw token selects its own pool.
    EXPECT_EQ(Setting("def_gethero1_materia2"), Setting("def_gethero2_material"));
    EXPECT_EQ(Setting("def_gethero1_materia3"), Setting("def_gethero3_material"));
}

TEST_F(BundledDataTest, EveryWorkbookHasItsColumnsAndRows) {
    EXPECT_EQ(Workbooks().size(), 27u);
    for (const auto& [table, columns] : Workbooks()) {
        EXPECT_EQ(Book(table).columns, columns) << table;
        EXPECT_FALSE(Book(table).rows.empty()) << table;
    }
    const Sheet& gates = Book("GameGate_E");
    for (const auto& row : gates.rows)
        EXPECT_EQ(row.at("ip"), "127.0.0.1");
    const Sheet& materials = Book("Material_E");
    for (size_t i = 0; i < materials.rows.size(); ++i) {
        EXPECT_GE(materials.Int(i, "type"), 1);
        EXPECT_LE(materials.Int(i, "type"), 10);
    }
}

TEST_F(BundledDataTest, LevelTablesCoverEveryLevelAndRankInUse) {
    // The player's level table reaches every level a setting opens something at.
    const std::set<int> levels = Book("Level_E").Keys("level");
    for (int level = 1; level <= MaxLevel("Level_E"); ++level)
        EXPECT_TRUE(levels.contains(level)) << level;
    int previous = 1;
    for (const char* name :
         {"def_level_hero_4", "def_level_hero_5", "def_level_hero_6", "def_level_herox"}) {
        EXPECT_GE(Setting(name), previous) << name;
        EXPECT_LE(Setting(name), MaxLevel("Level_E")) << name;
        previous = Setting(name);
    }
    for (const char* table : {"Level_Vip_E", "Level_Equipment_Forging_E", "Skill_Research_E"}) {
        const std::set<int> keys = Book(table).Keys("level");
        for (int level = 1; level <= MaxLevel(table); ++level)
            EXPECT_TRUE(keys.contains(level)) << table << level;
    }
    for (int n = 1; n <= *Book("Hero_Breach_E").Keys("num").rbegin(); ++n)
        EXPECT_TRUE(Book("Hero_Breach_E").Keys("num").contains(n)) << n;

    // Monsters level at rank 1.
    std::set<int> hero_ranks = Book("Hero_E").Keys("rank");
    hero_ranks.insert(1);
    ExpectLevels("Level_Hero_E", hero_ranks);
    ExpectLevels("Level_Skill_E", Book("Skill_E").Keys("rank"));
    for (int type = 1; type <= 4; ++type)
        ExpectLevels(std::string("Level_") + kEquipment[type], Book(kEquipment[type]).Keys("rank"));
}

TEST_F(BundledDataTest, SkillsOfHeroesAndMonstersExistInBothSkillTables) {
    ASSERT_TRUE(SkillExists(1)) << "the default attack";
    for (const char* table : {"Hero_E", "Monster_E"}) {
        const Sheet& sheet = Book(table);
        for (size_t i = 0; i < sheet.rows.size(); ++i) {
            const int skill = sheet.Int(i, "skill");
            EXPECT_TRUE(skill == 0 || SkillExists(skill)) << table << " row " << i;
        }
    }
    for (int tempid : Book("Hero_E").Keys("tempid"))
        EXPECT_LT(tempid, 10000);
    for (int tempid : Book("Monster_E").Keys("tempid"))
        EXPECT_GE(tempid, 10000);

    // Every skill template has the XML its kind is built from.
    const Sheet& skills = Book("Skill_E");
    for (size_t i = 0; i < skills.rows.size(); ++i) {
        const int tempid = skills.Int(i, "tempid");
        const int type = skills.Int(i, "type");
        XMLElement* entry = SSingleton<Skill_xml>::Instance()->Get(tempid);
        ASSERT_NE(entry, nullptr) << "Skill.xml lacks " << tempid;
        EXPECT_GE(type, 1);
        EXPECT_LE(type, 5);
        if (type == 1 || type == 2 || type == 5) {
            EXPECT_NE(Xml::GetElement(entry, "Param"), nullptr) << tempid;
        }
        if (type == 3) {
            const std::vector<XMLElement*> buffs = Xml::GetChildren(entry, "Buff");
            EXPECT_FALSE(buffs.empty()) << tempid;
            for (XMLElement* buff : buffs) {
                const int kind = Xml::GetAttribInt(buff, "type");
                EXPECT_TRUE(kind >= 1 && kind <= 3) << tempid;
                EXPECT_NE(
                    SSingleton<Effect_xml>::Instance()->Get(Xml::GetAttribInt(buff, "effect")),
                    nullptr)
                    << "skill " << tempid << " names a missing effect";
            }
        }
        for (XMLElement* effect : Xml::GetChildren(entry, "Effect")) {
            EXPECT_GE(Xml::GetAttribInt(effect, "type"), 1);
            EXPECT_LE(Xml::GetAttribInt(effect, "type"), 12);
        }
    }
    for (const auto& [tempid, entry] : SSingleton<Skill_xml>::Instance()->GetMap())
        EXPECT_TRUE(Book("Skill_E").Keys("tempid").contains(tempid)) << tempid;
}

TEST_F(BundledDataTest, EveryBattleAndStageHoldsItsSceneAndOpponent) {
    const Battle_xml* battles = SSingleton<Battle_xml>::Instance();
    ASSERT_FALSE(battles->GetMap().empty());
    for (const auto& [tempid, entry] : battles->GetMap()) {
        const std::string where = "Battle.xml " + std::to_string(tempid);
        ExpectScene(battles->GetBattleScene(tempid), where);
        ExpectOpponent(Xml::GetElement(entry, "Player"), where);
    }

    const Adventure_xml* adventure = SSingleton<Adventure_xml>::Instance();
    ASSERT_GE(adventure->GetMaxChapter(), 1);
    for (int chapter = 1; chapter <= adventure->GetMaxChapter(); ++chapter) {
        ASSERT_GE(adventure->GetMaxStage(chapter), 1) << chapter;
        for (int stage = 1; stage <= adventure->GetMaxStage(chapter); ++stage) {
            const std::string where =
                "Adventure.xml " + std::to_string(chapter) + "-" + std::to_string(stage);
            ASSERT_NE(adventure->GetStage(chapter, stage), nullptr) << where;
            EXPECT_GT(adventure->GetBattleNum(chapter, stage), 0) << where;
            ExpectScene(adventure->GetBattleScene(chapter, stage), where);
            ExpectRewards(adventure->GetReward(chapter, stage), where + " reward");
            ExpectOpponent(Xml::GetElement(adventure->GetStage(chapter, stage), "Player"), where);
        }
        // Every box opens within the stars the chapter can give, three a stage.
        const auto boxes = adventure->GetBoxList(chapter, 3 * adventure->GetMaxStage(chapter));
        EXPECT_FALSE(boxes.empty()) << chapter;
        std::set<int> ids;
        for (const auto& [star, box] : boxes) {
            EXPECT_GT(star, 0);
            ids.insert(Xml::GetAttribInt(box, "id"));
            ExpectRewards(box, "Adventure.xml box of chapter " + std::to_string(chapter));
        }
        EXPECT_EQ(ids.size(), boxes.size()) << "box ids repeat in chapter " << chapter;
    }
}

TEST_F(BundledDataTest, ComputerOpponentsSpanEveryPlayerLevel) {
    const VirtualPlayer_xml* players = SSingleton<VirtualPlayer_xml>::Instance();
    std::vector<int> levels;
    for (const auto& [playerid, entry] : players->GetMap()) {
        // Real player ids are an account id times 1000 plus a zone: from 1001 up.
        EXPECT_GT(playerid, 0);
        EXPECT_LT(playerid, 1000);
        ExpectOpponent(entry, "VirtualPlayer.xml " + std::to_string(playerid));
        levels.push_back(Xml::GetAttribInt(entry, "level"));
    }
    // Fragment snatching asks for opponents within 5 levels of the player and for ones 6
    // levels and more above.
    const int max = MaxLevel("Level_E");
    for (int my = 1; my <= max; ++my) {
        int near = 0;
        int high = 0;
        for (int level : levels) {
            EXPECT_LE(level, max);
            near += level >= my - 5 && level <= my + 5;
            high += level >= my + 6;
        }
        EXPECT_GE(near, 3) << "level " << my;
        if (my + 6 <= max) {
            EXPECT_GE(high, 1) << "level " << my;
        }
    }
}

TEST_F(BundledDataTest, RewardTablesNameExistingTemplates) {
    for (const auto& [level, entry] : SSingleton<Level_xml>::Instance()->GetMap()) {
        EXPECT_GE(level, 2);
        EXPECT_LE(level, MaxLevel("Level_E"));
        ExpectRewards(entry, "Level.xml " + std::to_string(level));
    }
    for (const auto& [level, entry] : SSingleton<LevelVip_xml>::Instance()->GetMap()) {
        EXPECT_GE(level, 1);
        EXPECT_LE(level, MaxLevel("Level_Vip_E"));
        ExpectRewards(entry, "LevelVip.xml " + std::to_string(level));
    }
    for (const auto& [level, entry] : SSingleton<CheckinVip_xml>::Instance()->GetMap()) {
        EXPECT_LE(level, MaxLevel("Level_Vip_E"));
        ExpectRewards(entry, "CheckinVip.xml " + std::to_string(level));
    }
    // The check-in cycle runs from day 1 through consecutive days.
    const auto& days = SSingleton<Checkin_xml>::Instance()->GetMap();
    ASSERT_FALSE(days.empty());
    int expected = 1;
    for (const auto& [day, entry] : days) {
        EXPECT_EQ(day, expected++);
        ExpectRewards(entry, "Checkin.xml " + std::to_string(day));
    }
    EXPECT_FALSE(SSingleton<Link_xml>::Instance()->GetMap().empty());
}

TEST_F(BundledDataTest, DrawsAndFragmentsNameExistingTemplates) {
    const std::set<int> heroes = Book("Hero_E").Keys("tempid");
    for (const HeroDrawXml* pool : std::vector<const HeroDrawXml*>{
             SSingleton<GetHero1_xml>::Instance(), SSingleton<GetHero2_xml>::Instance(),
             SSingleton<GetHero3_xml>::Instance()}) {
        ASSERT_FALSE(pool->GetIndex().empty());
        EXPECT_EQ(pool->GetIndex().rbegin()->first, 10000) << "the chances add up to 1";
        for (const auto& [weight, group] : pool->GetIndex()) {
            EXPECT_FALSE(group.empty());
            for (int tempid : group)
                EXPECT_TRUE(heroes.contains(tempid)) << tempid;
        }
    }

    const std::set<int> materials = Book("Material_E").Keys("tempid");
    for (const char* table : {"Hero_Fragment_E", "Hero_Upgrade_E", "Equipment_Fragment_E",
                              "Equipment_Forging_E", "Skill_Fragment_E", "Skill_Enlightenment_E"}) {
        for (int tempid : Book(table).Keys("tempid"))
            EXPECT_TRUE(materials.contains(tempid)) << table << " " << tempid;
    }
    for (const char* name :
         {"def_material_breachstone", "def_material_peiyangdan", "def_research_material",
          "def_gethero1_material", "def_gethero2_material", "def_gethero3_material"})
        EXPECT_TRUE(materials.contains(Setting(name))) << name;

    const Sheet& hero_fragments = Book("Hero_Fragment_E");
    const std::set<int> ranks = Book("Hero_E").Keys("rank");
    for (size_t i = 0; i < hero_fragments.rows.size(); ++i) {
        const int hero = hero_fragments.Int(i, "hero_tempid");
        EXPECT_TRUE(hero == 0 || heroes.contains(hero)) << hero;
        EXPECT_TRUE(ranks.contains(hero_fragments.Int(i, "rank")));
        EXPECT_GT(hero_fragments.Int(i, "num"), 0);
    }
    // Every rank of hero has a universal fragment to stand in for its own.
    std::set<int> universal;
    for (size_t i = 0; i < hero_fragments.rows.size(); ++i) {
        if (hero_fragments.Int(i, "hero_tempid") == 0)
            universal.insert(hero_fragments.Int(i, "rank"));
    }
    EXPECT_EQ(universal, ranks);

    const Sheet& equipment_fragments = Book("Equipment_Fragment_E");
    for (size_t i = 0; i < equipment_fragments.rows.size(); ++i) {
        EXPECT_TRUE(EquipmentExists(equipment_fragments.Int(i, "equipment_type"),
                                    equipment_fragments.Int(i, "equipment_tempid")))
            << "row " << i;
    }
    const Sheet& skill_fragments = Book("Skill_Fragment_E");
    for (size_t i = 0; i < skill_fragments.rows.size(); ++i)
        EXPECT_TRUE(SkillExists(skill_fragments.Int(i, "skill_tempid"))) << "row " << i;
}

// The workbooks through the tables themselves, registered as the start-up does.
TEST_F(BundledDataTest, EveryWorkbookTableLoadsInStartUpOrderAndReloads) {
    Talvik::ExcelManager* excel = SSingleton<Talvik::ExcelManager>::Instance();
    excel->SetPath("Excel/");
    RegisterExcelTables(excel);
    EXPECT_EQ(excel->GetTables().size(), 27u);
    ASSERT_TRUE(excel->ReLoad());

    const Hero_E* heroes = SSingleton<Hero_E>::Instance();
    const Skill_E* skills = SSingleton<Skill_E>::Instance();
    int checked = 0;
    for (const auto& row : Book("Hero_E").rows) {
        const st_Hero_E* hero = heroes->Get(std::stoi(row.at("tempid")));
        ASSERT_NE(hero, nullptr) << row.at("tempid");
        EXPECT_NE(skills->Get(hero->skill), nullptr) << hero->skill;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
