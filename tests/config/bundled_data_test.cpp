// Loads the bundled data set the build assembles the way the server's start-up does (the
// Lua settings, the XML tables, then the workbook tables) and checks, through the tables'
// own lookups, that its tables agree with each other, so every feature can be played on it.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/platform/xlsm_reader.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/lua_sys.h"
#include "framework/runtime/loaders/xml.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "game/battle/skill.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/checkin_xml.h"
#include "game/config/config_manager_e.h"
#include "game/config/effect_xml.h"
#include "game/config/equipment_e.h"
#include "game/config/equipment_forging_e.h"
#include "game/config/equipment_fragment_e.h"
#include "game/config/excel_tables.h"
#include "game/config/game_gate_e.h"
#include "game/config/get_hero_xml.h"
#include "game/config/hero_breach_e.h"
#include "game/config/hero_e.h"
#include "game/config/hero_fragment_e.h"
#include "game/config/hero_upgrade_e.h"
#include "game/config/level_e.h"
#include "game/config/level_equipment_e.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/config/level_hero_e.h"
#include "game/config/level_skill_e.h"
#include "game/config/level_vip_e.h"
#include "game/config/level_xml.h"
#include "game/config/link_xml.h"
#include "game/config/material_e.h"
#include "game/config/monster_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_enlightenment_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/config/skill_research_e.h"
#include "game/config/skill_xml.h"
#include "game/config/virtual_player_xml.h"
#include "game/config/xml_tables.h"
#include "support/output_capture.h"

namespace {

namespace fs = std::filesystem;
using Talvik::SSingleton;
using Talvik::Xml;
using tinyxml2::XMLElement;

// The loaded table the game reads.
template <class T>
const T& Table() {
    // Returns the singleton object the game reads; the suite's start-up fills these same objects.
    return *SSingleton<T>::Instance();
}

template <class T>
size_t Records() {
    // Counts a one-key table's records. A repeated key folds into one record, so this can fall
    // below the sheet's row count.
    return Table<T>().GetMap().size();
}

template <class T>
size_t RankedRecords() {
    // Sums a level-then-rank map's inner sizes. For example, 3 levels at 2 ranks count 6, matching
    // a sheet with one row per level and rank pair.
    size_t count = 0;
    for (const auto& [level, ranks] : Table<T>().GetMap())
        count += ranks.size();
    return count;
}

size_t Gates() {
    // GameGate_E keeps its rows as a list, so every row counts.
    return Table<GameGate_E>().GetList().size();
}

// The keys of a one-key table.
template <class T>
std::set<int> Keys() {
    // The keys come out sorted, since std::set orders them.
    std::set<int> keys;
    for (const auto& [key, record] : Table<T>().GetMap())
        keys.insert(key);
    return keys;
}

// The ranks of a template table's records.
template <class Record>
std::set<int> Ranks(const KeyedExcel<Record>& table) {
    // The rank is cast to int so ranks from different tables compare as plain numbers.
    std::set<int> ranks;
    for (const auto& [tempid, record] : table.GetMap())
        ranks.insert(static_cast<int>(record->rank));
    return ranks;
}

// A workbook of the bundled set: its columns, key columns first, and the number of
// records its loaded table holds.
struct Workbook {
    // The workbook's name is used three ways: as the table name, as the file stem (".xlsm" is
    // appended), and in failure messages.
    std::string table;
    // The header names in sheet order; the test compares them with the sheet exactly, order
    // included.
    std::vector<std::string> columns;
    // Called after loading to count the loaded table's records, using one of Records,
    // RankedRecords or Gates.
    size_t (*records)();
};

// Every workbook, in the order the start-up registers its table.
const std::vector<Workbook>& Workbooks() {
    // The list is built once, on first use, and shared by every test.
    static const std::vector<Workbook> workbooks = [] {
        // The stat columns that Hero_E and Monster_E share, appended after each table's own
        // leading columns.
        const std::vector<std::string> stats = {
            "hp",  "attack", "defend",       "magic", "crit",     "holdcrit", "miss",
            "hit", "shield", "brokenshield", "hpup",  "attackup", "defendup", "magicup"};
        std::vector<std::string> hero = {"tempid", "name", "rank", "skill", "race"};
        hero.insert(hero.end(), stats.begin(), stats.end());
        std::vector<std::string> monster = {"tempid", "name", "skill"};
        monster.insert(monster.end(), stats.begin(), stats.end());
        const std::vector<std::string> ranked_level = {"level", "rank", "exp"};
        // The order matters: the registration test compares this list index by index with the
        // Excel registry's tables.
        return std::vector<Workbook>{
            {"GameGate_E", {"ip", "port"}, Gates},
            {"ConfigManager_E", {"type", "value"}, Records<ConfigManager_E>},
            {"Hero_E", hero, Records<Hero_E>},
            {"Monster_E", monster, Records<Monster_E>},
            {"Weapon_E",
             {"tempid", "name", "rank", "attack", "attackup", "crit", "critup", "brokenshield",
              "brokenshieldup"},
             Records<Weapon_E>},
            {"Armour_E",
             {"tempid", "name", "rank", "hp", "hpup", "defend", "defendup"},
             Records<Armour_E>},
            {"Ornament_E",
             {"tempid", "name", "rank", "magic", "magicup", "miss", "missup", "hit", "hitup"},
             Records<Ornament_E>},
            {"Helm_E",
             {"tempid", "name", "rank", "hp", "hpup", "holdcrit", "holdcritup", "shield",
              "shieldup"},
             Records<Helm_E>},
            {"Skill_E",
             {"tempid", "name", "rank", "type", "range", "usetype", "ratio", "research"},
             Records<Skill_E>},
            {"Level_E", {"level", "exp", "gold", "silver", "bindgold"}, Records<Level_E>},
            {"Level_Vip_E", {"level", "money"}, Records<Level_Vip_E>},
            {"Level_Hero_E", {"level", "rank", "exp", "potent"}, RankedRecords<Level_Hero_E>},
            {"Level_Skill_E", ranked_level, RankedRecords<Level_Skill_E>},
            {"Level_Weapon_E", ranked_level, RankedRecords<Level_Weapon_E>},
            {"Level_Armour_E", ranked_level, RankedRecords<Level_Armour_E>},
            {"Level_Ornament_E", ranked_level, RankedRecords<Level_Ornament_E>},
            {"Level_Helm_E", ranked_level, RankedRecords<Level_Helm_E>},
            {"Level_Equipment_Forging_E", {"level", "exp"}, Records<Level_Equipment_Forging_E>},
            {"Material_E", {"tempid", "name", "type"}, Records<Material_E>},
            {"Hero_Fragment_E", {"tempid", "hero_tempid", "num", "rank"}, Records<Hero_Fragment_E>},
            {"Hero_Upgrade_E", {"tempid", "exp"}, Records<Hero_Upgrade_E>},
            {"Hero_Breach_E", {"num", "breachstone", "heronum", "silver"}, Records<Hero_Breach_E>},
            {"Equipment_Fragment_E",
             {"tempid", "equipment_type", "equipment_tempid", "num"},
             Records<Equipment_Fragment_E>},
            {"Equipment_Forging_E", {"tempid", "exp"}, Records<Equipment_Forging_E>},
            {"Skill_Fragment_E", {"tempid", "skill_tempid"}, Records<Skill_Fragment_E>},
            {"Skill_Enlightenment_E", {"tempid", "exp"}, Records<Skill_Enlightenment_E>},
            {"Skill_Research_E", {"level", "materialnum", "silver"}, Records<Skill_Research_E>},
        };
    }();
    return workbooks;
}

// The XML tables in the order the start-up registers them.
std::vector<Talvik::XML*> XmlTables() {
    // The registration test compares this with the XML registry's list as a whole, so both the
    // order and the object identities must match.
    return {SSingleton<Skill_xml>::Instance(),        SSingleton<Battle_xml>::Instance(),
            SSingleton<Effect_xml>::Instance(),       SSingleton<Level_xml>::Instance(),
            SSingleton<LevelVip_xml>::Instance(),     SSingleton<Checkin_xml>::Instance(),
            SSingleton<CheckinVip_xml>::Instance(),   SSingleton<Link_xml>::Instance(),
            SSingleton<Adventure_xml>::Instance(),    SSingleton<GetHero1_xml>::Instance(),
            SSingleton<GetHero2_xml>::Instance(),     SSingleton<GetHero3_xml>::Instance(),
            SSingleton<VirtualPlayer_xml>::Instance()};
}

// The equipment tables by item type (1 weapon, 2 armour, 3 ornament, 4 helm); null for
// any other type.
const char* const kEquipment[] = {nullptr, "Weapon_E", "Armour_E", "Ornament_E", "Helm_E"};

// Maps an item type to its equipment table, seen through the Equipment_E base. Type 0, or anything
// outside 1 to 4, gives null.
const Equipment_E* EquipmentTable(int type) {
    switch (type) {
        case 1:
            return &Table<Weapon_E>();
        case 2:
            return &Table<Armour_E>();
        case 3:
            return &Table<Ornament_E>();
        case 4:
            return &Table<Helm_E>();
        default:
            return nullptr;
    }
}

// Same type mapping as EquipmentTable, but for the per-type level tables.
const Level_Equipment_E* EquipmentLevels(int type) {
    switch (type) {
        case 1:
            return &Table<Level_Weapon_E>();
        case 2:
            return &Table<Level_Armour_E>();
        case 3:
            return &Table<Level_Ornament_E>();
        case 4:
            return &Table<Level_Helm_E>();
        default:
            return nullptr;
    }
}

class BundledDataTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The starting directory is kept on the heap so the suite's teardown can return to it.
        old_cwd_ = new fs::path(fs::current_path());
        // The tables read "Lua", "XML/" and "Excel/" below the working directory.
        fs::current_path(KORVATH_DATA_DIR);
        // The tables are the singletons the game reads; the registries are the suite's
        // own, so that a repeated run registers each table once.
        xml_ = new Talvik::XMLManager;
        // The registries are made before StartUp, which registers every table into them.
        excel_ = new Talvik::ExcelManager;
        // An ASSERT failing inside StartUp only returns from StartUp. loaded_ then stays false,
        // and each test's SetUp fails instead.
        StartUp();
    }
    static void TearDownTestSuite() {
        // The working directory is restored first, then the registries are freed. Clearing loaded_
        // makes another run of the suite load again.
        fs::current_path(*old_cwd_);
        delete old_cwd_;
        delete excel_;
        delete xml_;
        loaded_ = false;
    }

    // Stops each test early when start-up did not finish, rather than reading half-filled tables.
    void SetUp() override { ASSERT_TRUE(loaded_) << "the bundled data set did not load"; }

    // The server's start-up order: the settings, the XML tables, then the workbooks.
    static void StartUp() {
        Talvik::LuaSys* lua = SSingleton<Talvik::LuaSys>::Instance();
        // The Lua state is initialised before any folder is loaded into it.
        lua->Init();
        ASSERT_TRUE(lua->LoadFolder("Lua"));
        // The private folder loads after the shared one, so its values replace shared ones of the
        // same name.
        ASSERT_TRUE(lua->LoadFolder("Lua_Private"));

        RegisterXmlTables(xml_);
        // Another test of this program may have made a table first, from its own folder,
        // and registration keeps its document: reading every file again leaves exactly
        // the bundled entries.
        ASSERT_TRUE(xml_->ReLoad());

        // The path is set before registration, so the workbooks are looked up under "Excel/" in
        // the data directory.
        excel_->SetPath("Excel/");
        RegisterExcelTables(excel_);
        // Registration adds rows without clearing what another test left; a reload
        // replaces every table's rows with the workbook's.
        ASSERT_TRUE(excel_->ReLoad());
        // Set only after the settings, the XML tables and the workbooks have all loaded.
        loaded_ = true;
    }

    static int Setting(const char* name) {
        // Reads a Lua global as an int; the callers use it for ids, levels and bounds.
        return SSingleton<Talvik::LuaSys>::Instance()->GetGlobal(name).ToInt();
    }

    // Every level from 1 to the table's highest, at every rank listed.
    template <class Record>
    static void ExpectLevels(const RankedLevelExcel<Record>& table, const std::string& name,
                             const std::set<int>& ranks) {
        // The table must hold at least one level, then every pair of level and listed rank must
        // resolve. For example, a maximum of 3 with ranks {1, 2} makes six lookups.
        EXPECT_GE(table.GetMax(), 1) << name;
        for (int level = 1; level <= table.GetMax(); ++level) {
            for (int rank : ranks)
                EXPECT_NE(table.Get(level, emRank{rank}), nullptr)
                    << name << " lacks level " << level << " rank " << rank;
        }
    }

    // Every key from 1 to the table's highest.
    template <class Record>
    static void ExpectEveryKeyFromOne(const KeyedExcel<Record>& table, const std::string& name) {
        // An empty table fails here; this also keeps rbegin from being used on an empty map.
        ASSERT_FALSE(table.GetMap().empty()) << name;
        // Walks every key up to the highest, so a gap fails. Keys {1, 2, 4} would report 3 as
        // lacking.
        for (int key = 1; key <= table.GetMap().rbegin()->first; ++key)
            EXPECT_NE(table.Get(key), nullptr) << name << " lacks " << key;
    }

    static bool SkillExists(int tempid) {
        // A skill counts only when both the workbook and Skill.xml have its template.
        return Table<Skill_E>().Get(tempid) != nullptr && Table<Skill_xml>().Get(tempid) != nullptr;
    }

    static bool EquipmentExists(int type, int tempid) {
        const Equipment_E* table = EquipmentTable(type);
        // An unknown type gives a null table, which counts as missing.
        return table != nullptr && table->Get(tempid) != nullptr;
    }

    // A hero element of a computer opponent: its template, items and skills exist.
    static void ExpectHero(XMLElement* hero, const std::string& where) {
        const int tempid = Xml::GetAttribInt(hero, "tempid");
        // Template ids from 10000 up are monsters.
        const bool exists = tempid >= 10000 ? Table<Monster_E>().Get(tempid) != nullptr
                                            : Table<Hero_E>().Get(tempid) != nullptr;
        EXPECT_TRUE(exists) << where << tempid;
        // The hero's level must lie from 1 to the highest level in Level_Hero_E.
        const int level = Xml::GetAttribInt(hero, "level");
        EXPECT_GE(level, 1) << where;
        EXPECT_LE(level, Table<Level_Hero_E>().GetMax()) << where;
        // The default skill level is optional; when present, it is capped by the skill level
        // table.
        if (Xml::HaveAttrib(hero, "default_skill_level")) {
            EXPECT_LE(Xml::GetAttribInt(hero, "default_skill_level"),
                      Table<Level_Skill_E>().GetMax())
                << where;
        }
        for (XMLElement* item : Xml::GetChildren(hero, "Equipment")) {
            const int type = Xml::GetAttribInt(item, "type");
            EXPECT_TRUE(EquipmentExists(type, Xml::GetAttribInt(item, "tempid"))) << where;
            // The level is checked only for types 1 to 4. An unknown type has already failed the
            // existence check above.
            if (const Level_Equipment_E* levels = EquipmentLevels(type)) {
                EXPECT_LE(Xml::GetAttribInt(item, "level"), levels->GetMax()) << where;
            }
        }
        for (XMLElement* skill : Xml::GetChildren(hero, "Skill"))
            EXPECT_TRUE(SkillExists(Xml::GetAttribInt(skill, "tempid"))) << where;
    }

    // An opponent element: a line-up of at least one hero, each hero sound.
    static void ExpectOpponent(XMLElement* player, const std::string& where) {
        // The ASSERT leaves only this helper, so the caller's later checks still run.
        ASSERT_NE(player, nullptr) << where << " has no Player";
        EXPECT_FALSE(Xml::GetChildren(player, "Hero").empty()) << where;
        EXPECT_GE(Xml::GetAttribInt(player, "level"), 1) << where;
        for (XMLElement* hero : Xml::GetChildren(player, "Hero"))
            ExpectHero(hero, where + " hero ");
        // "Herox" heroes get the same checks as "Hero" heroes, but an opponent need not have any.
        for (XMLElement* hero : Xml::GetChildren(player, "Herox"))
            ExpectHero(hero, where + " herox ");
    }

    static void ExpectScene(XMLElement* scene, const std::string& where) {
        ASSERT_NE(scene, nullptr) << where << " has no BattleScene";
        // A scene's rule must be 1 or 2, and its hero cap must not be negative.
        const int rule = Xml::GetAttribInt(scene, "rule");
        EXPECT_TRUE(rule == 1 || rule == 2) << where;
        EXPECT_GE(Xml::GetAttribInt(scene, "maxheronum"), 0) << where;
    }

    // The children of a reward list: kinds with existing templates, or "Random" groups.
    static void ExpectRewards(XMLElement* parent, const std::string& where) {
        // The kinds measured by a "value" attribute. The templated kinds have branches of their
        // own and never reach the set lookup.
        static const std::set<std::string> kinds = {"Power",     "Dex",      "Exp",     "Hero",
                                                    "Equipment", "Skill",    "Gold",    "Silver",
                                                    "Bindgold",  "Material", "Hero_Exp"};
        ASSERT_NE(parent, nullptr) << where;
        for (XMLElement* item : Xml::GetChildren(parent)) {
            const std::string kind = Xml::GetName(item);
            if (Xml::HaveAttrib(item, "ratio")) {
                // A chance must be a whole number of ten-thousandths. For example, 0.25 gives 2500
                // and passes; 0.00005 gives 0.5 and fails.
                const double weight = Xml::GetAttribDouble(item, "ratio") * 10000.0;
                EXPECT_EQ(weight, static_cast<int>(weight)) << where << " ratio is not exact";
            }
            // The template id is read for every child; only the Hero, Equipment, Skill and
            // Material branches use it.
            const int tempid = Xml::GetAttribInt(item, "tempid");
            if (kind == "Random") {
                // A "Random" group must offer at least one child. Its children are checked by the
                // same rules, under the same label.
                EXPECT_FALSE(Xml::GetChildren(item).empty()) << where;
                ExpectRewards(item, where);
            } else if (kind == "Hero") {
                EXPECT_NE(Table<Hero_E>().Get(tempid), nullptr) << where << tempid;
            } else if (kind == "Equipment") {
                EXPECT_TRUE(EquipmentExists(Xml::GetAttribInt(item, "type"), tempid)) << where;
            } else if (kind == "Skill") {
                EXPECT_TRUE(SkillExists(tempid)) << where << tempid;
            } else if (kind == "Material") {
                EXPECT_NE(Table<Material_E>().Get(tempid), nullptr) << where << tempid;
                EXPECT_GT(Xml::GetAttribInt(item, "num"), 0) << where;
            } else {
                EXPECT_TRUE(kinds.contains(kind)) << where << " names no reward kind: " << kind;
                // The amount is read as 64-bit, so values beyond the int range are still compared
                // correctly.
                EXPECT_GT(Xml::GetAttribInt64(item, "value"), 0) << where << kind;
            }
        }
    }

    // Every entry of a keyed XML file stands under a key of its own: a repeated key would
    // hide the earlier entry.
    template <class T>
    static void ExpectEveryEntryKeyed(const std::string& file) {
        // Compares the root's child count with the loaded map's size. For example, five entries
        // under four keys give 5 against 4 and fail.
        T* table = SSingleton<T>::Instance();
        EXPECT_EQ(Xml::GetChildren(table->GetXml()->GetRoot()).size(), table->GetMap().size())
            << file << " repeats a key";
    }

    // The materials the children of a reward list can give, "Random" groups included,
    // with the units each gives; a chance counts as a grant.
    static void AddGrants(XMLElement* parent, std::map<int, int>* grants) {
        // A missing reward list adds nothing.
        if (parent == nullptr)
            return;
        // Only "Material" children add units, and "Random" groups are searched recursively. Every
        // choice inside a group is counted as if it were granted.
        for (XMLElement* item : Xml::GetChildren(parent)) {
            const std::string kind = Xml::GetName(item);
            if (kind == "Random") {
                AddGrants(item, grants);
            } else if (kind == "Material") {
                (*grants)[Xml::GetAttribInt(item, "tempid")] += Xml::GetAttribInt(item, "num");
            }
        }
    }

    // Every material a module spends, with the table or setting that names it.
    static std::vector<std::pair<int, std::string>> SpentMaterials() {
        // Each entry pairs a material id with the table or setting that spends it. The same id may
        // appear more than once.
        std::vector<std::pair<int, std::string>> spent;
        const auto add = [&spent](const std::set<int>& keys, const char* table) {
            for (int key : keys)
                spent.emplace_back(key, table);
        };
        add(Keys<Hero_Fragment_E>(), "Hero_Fragment_E");
        add(Keys<Hero_Upgrade_E>(), "Hero_Upgrade_E");
        add(Keys<Equipment_Fragment_E>(), "Equipment_Fragment_E");
        add(Keys<Equipment_Forging_E>(), "Equipment_Forging_E");
        add(Keys<Skill_Fragment_E>(), "Skill_Fragment_E");
        add(Keys<Skill_Enlightenment_E>(), "Skill_Enlightenment_E");
        // Materials named by a setting rather than by a table key, each labelled with its
        // setting's name.
        for (const char* name :
             {"def_material_breachstone", "def_material_peiyangdan", "def_gethero1_material",
              "def_gethero1_materia2", "def_gethero1_materia3", "def_gethero2_material",
              "def_gethero3_material", "def_research_material"})
            spent.emplace_back(Setting(name), name);
        return spent;
    }

    // Set in SetUpTestSuite and freed in TearDownTestSuite; they are shared by every test of the
    // suite.
    inline static fs::path* old_cwd_ = nullptr;
    inline static Talvik::XMLManager* xml_ = nullptr;
    inline static Talvik::ExcelManager* excel_ = nullptr;
    // Tells SetUp whether start-up got through every step.
    inline static bool loaded_ = false;
};

TEST_F(BundledDataTest, EverySettingIsSetWithItsKind) {
    // Settings that must be Lua strings.
    const std::vector<const char*> texts = {
        "dbserver_ip",        "dbserver_dbname",   "logserver_ip",
        "accountserver_ip",   "houtai_ip",         "def_phone_appkey",
        "def_phone_sdkappid", "web_key",           "dbserver_odbc_driver",
        "dbserver_user",      "dbserver_password", "encrypt_key",
        "gm_default_psw"};
    // Settings that must be Lua numbers.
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
    // Settings that must lie above 0 and at most 1.
    const std::vector<const char*> fractions = {"def_sf_ratio_base", "def_sf_ratio_level",
                                                "def_sf_ratio_max"};
    // The design's 76, the three of the database connection, the stored-value cipher key
    // and the default GM password.
    EXPECT_EQ(texts.size() + numbers.size() + fractions.size(), 76u + 3u + 2u);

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
    // Every server address points at the local machine.
    for (const char* name : {"dbserver_ip", "logserver_ip", "accountserver_ip", "houtai_ip"})
        EXPECT_EQ(lua->GetGlobal(name).ToString(), "127.0.0.1") << name;
    EXPECT_EQ(lua->GetGlobal("dbserver_odbc_driver").ToString(), "SQLite3");
    EXPECT_EQ(lua->GetGlobal("dbserver_user").ToString(), "sa");
    EXPECT_EQ(lua->GetGlobal("dbserver_password").ToString(), "583917");
    // Stored GM passwords depend on the key; the default account "qu8" must fit the
    // account bounds, or a fresh install gets no GM account.
    EXPECT_EQ(lua->GetGlobal("encrypt_key").ToString(), "PRTWZNhfmxyBLUVCGTSNR");
    EXPECT_EQ(lua->GetGlobal("gm_default_psw").ToString(), "kqvte83mwp571906");
    EXPECT_LE(Setting("def_accountminlength"), 3);

    // The bounds of every roll are ordered, or the draw would assert at play time.
    EXPECT_LE(Setting("def_strengthen_level_1"), Setting("def_strengthen_level_2"));
    EXPECT_LE(Setting("def_train_potent_1"), Setting("def_train_potent_2"));
    EXPECT_LE(Setting("def_train_attribute_1"), Setting("def_train_attribute_2"));
    // Each accepted draw token selects its own pool.
    EXPECT_EQ(Setting("def_gethero1_materia2"), Setting("def_gethero2_material"));
    EXPECT_EQ(Setting("def_gethero1_materia3"), Setting("def_gethero3_material"));
}

TEST_F(BundledDataTest, EveryWorkbookHasItsColumnsAndEveryRowIsARecord) {
    // The count must match the number of entries in Workbooks.
    EXPECT_EQ(Workbooks().size(), 27u);
    for (const Workbook& book : Workbooks()) {
        // Each loaded table holds at least one record.
        EXPECT_GT(book.records(), 0u) << book.table;
        // No table keeps the names or the order of its sheet's columns, nor its row count
        // (a keyed table folds a repeated key into one record): those come from the sheet.
        Talvik::platform::XlsmSheet sheet;
        Talvik::platform::XlsmError error;
        // Reads the first sheet straight from the file, relative to the data directory. A read
        // failure stops this test and prints the reader's message.
        ASSERT_TRUE(Talvik::platform::ReadXlsmSheet("Excel/" + book.table + ".xlsm", "Sheet1", {},
                                                    &sheet, &error))
            << error.message;
        std::vector<std::string> columns;
        for (size_t c = 0; c < sheet.ColumnCount(); ++c)
            columns.push_back(sheet.ColumnName(c));
        EXPECT_EQ(columns, book.columns) << book.table;
        // For a ranked table, a repeated pair of level and rank also lowers the count below the
        // sheet's rows.
        EXPECT_EQ(book.records(), sheet.RowCount()) << book.table << " repeats a key";
    }
    for (const st_GameGate_E& gate : Table<GameGate_E>().GetList())
        EXPECT_EQ(gate.ip, "127.0.0.1");
    // Material types must lie from 1 to 10.
    for (const auto& [tempid, material] : Table<Material_E>().GetMap()) {
        EXPECT_GE(material->type, 1) << tempid;
        EXPECT_LE(material->type, 10) << tempid;
    }
}

TEST_F(BundledDataTest, LevelTablesCoverEveryLevelAndRankInUse) {
    // The player's level table reaches every level a setting opens something at.
    const int max_level = Table<Level_E>().GetMax();
    ExpectEveryKeyFromOne(Table<Level_E>(), "Level_E");
    // The unlock levels must not decrease and must stay within the player's highest level. For
    // example, 5, 10, 15 and 20 pass when the maximum is at least 20.
    int previous = 1;
    for (const char* name :
         {"def_level_hero_4", "def_level_hero_5", "def_level_hero_6", "def_level_herox"}) {
        EXPECT_GE(Setting(name), previous) << name;
        EXPECT_LE(Setting(name), max_level) << name;
        previous = Setting(name);
    }
    ExpectEveryKeyFromOne(Table<Level_Vip_E>(), "Level_Vip_E");
    ExpectEveryKeyFromOne(Table<Level_Equipment_Forging_E>(), "Level_Equipment_Forging_E");
    ExpectEveryKeyFromOne(Table<Skill_Research_E>(), "Skill_Research_E");
    ExpectEveryKeyFromOne(Table<Hero_Breach_E>(), "Hero_Breach_E");

    // Monsters level at rank 1.
    std::set<int> hero_ranks = Ranks(Table<Hero_E>());
    hero_ranks.insert(1);
    ExpectLevels(Table<Level_Hero_E>(), "Level_Hero_E", hero_ranks);
    ExpectLevels(Table<Level_Skill_E>(), "Level_Skill_E", Ranks(Table<Skill_E>()));
    // Types 1 to 4 always map to tables, so neither pointer can be null here. kEquipment supplies
    // each level table's name.
    for (int type = 1; type <= 4; ++type) {
        ExpectLevels(*EquipmentLevels(type), std::string("Level_") + kEquipment[type],
                     Ranks(*EquipmentTable(type)));
    }
}

TEST_F(BundledDataTest, SkillsOfHeroesAndMonstersExistInBothSkillTables) {
    // Stops the test if skill 1 is missing.
    ASSERT_TRUE(SkillExists(1)) << "the default attack";
    for (const auto& [tempid, hero] : Table<Hero_E>().GetMap()) {
        // Hero ids stay under 10000 and monster ids start at 10000, matching the split ExpectHero
        // uses. A skill of 0 means no skill.
        EXPECT_LT(tempid, 10000);
        EXPECT_TRUE(hero->skill == 0 || SkillExists(hero->skill)) << "Hero_E " << tempid;
    }
    for (const auto& [tempid, monster] : Table<Monster_E>().GetMap()) {
        EXPECT_GE(tempid, 10000);
        EXPECT_TRUE(monster->skill == 0 || SkillExists(monster->skill)) << "Monster_E " << tempid;
    }

    // Every skill template has the XML its kind is built from.
    for (const auto& [tempid, skill] : Table<Skill_E>().GetMap()) {
        XMLElement* entry = Table<Skill_xml>().Get(tempid);
        ASSERT_NE(entry, nullptr) << "Skill.xml lacks " << tempid;
        // The type must lie from 1 to 5. It decides which child elements the XML entry must carry.
        const int type = skill->type;
        EXPECT_GE(type, 1);
        EXPECT_LE(type, 5);
        // The targets and the timing a battle picks by.
        EXPECT_TRUE(skill->range >= 1 && skill->range <= 8) << tempid;
        EXPECT_TRUE(skill->usetype >= 1 && skill->usetype <= 3) << tempid;
        // Types 1, 2 and 5 need a "Param" element. Type 3 needs buffs, each of kind 1 to 3 and
        // each naming an existing effect.
        if (type == 1 || type == 2 || type == 5) {
            EXPECT_NE(Xml::GetElement(entry, "Param"), nullptr) << tempid;
        }
        if (type == 3) {
            const std::vector<XMLElement*> buffs = Xml::GetChildren(entry, "Buff");
            EXPECT_FALSE(buffs.empty()) << tempid;
            for (XMLElement* buff : buffs) {
                const int kind = Xml::GetAttribInt(buff, "type");
                EXPECT_TRUE(kind >= 1 && kind <= 3) << tempid;
                EXPECT_NE(Table<Effect_xml>().Get(Xml::GetAttribInt(buff, "effect")), nullptr)
                    << "skill " << tempid << " names a missing effect";
            }
        }
        // Effect types must lie from 1 to 12.
        for (XMLElement* effect : Xml::GetChildren(entry, "Effect")) {
            EXPECT_GE(Xml::GetAttribInt(effect, "type"), 1);
            EXPECT_LE(Xml::GetAttribInt(effect, "type"), 12);
        }
    }
    // The reverse direction: every Skill.xml entry needs a workbook template.
    for (const auto& [tempid, entry] : Table<Skill_xml>().GetMap())
        EXPECT_NE(Table<Skill_E>().Get(tempid), nullptr) << tempid;
}

TEST_F(BundledDataTest, EverySkillMakesItsBattleSkillWithNothingMissing) {
    // Captures the console while the battle skills are built, so that any printed complaint fails
    // the test at the end.
    korvath_test::OutputCapture output;
    for (const auto& [tempid, record] : Table<Skill_E>().GetMap()) {
        // Each template is built and then initialised from its id. The ASSERT stops the test at
        // the first id Create rejects.
        std::unique_ptr<Skill> skill = Skill::Create(tempid);
        ASSERT_NE(skill, nullptr) << tempid;
        skill->Init(tempid);
    }
    // The computer heroes' own skill elements, read as the opponents are built.
    std::vector<XMLElement*> level;
    for (const auto& [playerid, entry] : Table<VirtualPlayer_xml>().GetMap())
        level.push_back(entry);
    // Each pass collects the non-"Skill" children for the next pass. "Skill" elements are read but
    // not descended into, and the walk ends when a pass finds no children.
    while (!level.empty()) {
        std::vector<XMLElement*> next;
        for (XMLElement* element : level) {
            for (XMLElement* child : Xml::GetChildren(element)) {
                if (Xml::GetName(child) != "Skill") {
                    next.push_back(child);
                    continue;
                }
                const int tempid = Xml::GetAttribInt(child, "tempid");
                std::unique_ptr<Skill> skill = Skill::Create(tempid);
                ASSERT_NE(skill, nullptr) << "VirtualPlayer.xml skill " << tempid;
                // Reads the skill from the element itself, the way an opponent's skills are built.
                skill->ReadXml(child);
            }
        }
        level.swap(next);
    }
    // A missing entry or a buff of no known kind would have been printed.
    EXPECT_EQ(output.ConsoleText(), "");
}

TEST_F(BundledDataTest, EveryBattleAndStageHoldsItsSceneAndOpponent) {
    const Battle_xml& battles = Table<Battle_xml>();
    ASSERT_FALSE(battles.GetMap().empty());
    // Each battle needs a valid scene and an opponent with heroes.
    for (const auto& [tempid, entry] : battles.GetMap()) {
        const std::string where = "Battle.xml " + std::to_string(tempid);
        ExpectScene(battles.GetBattleScene(tempid), where);
        ExpectOpponent(Xml::GetElement(entry, "Player"), where);
    }

    const Adventure_xml& adventure = Table<Adventure_xml>();
    ASSERT_GE(adventure.GetMaxChapter(), 1);
    for (int chapter = 1; chapter <= adventure.GetMaxChapter(); ++chapter) {
        ASSERT_GE(adventure.GetMaxStage(chapter), 1) << chapter;
        // Every stage from 1 to the chapter's highest must exist, so a gap fails the ASSERT.
        for (int stage = 1; stage <= adventure.GetMaxStage(chapter); ++stage) {
            const std::string where =
                "Adventure.xml " + std::to_string(chapter) + "-" + std::to_string(stage);
            ASSERT_NE(adventure.GetStage(chapter, stage), nullptr) << where;
            // Each stage needs at least one battle, a valid scene, sound rewards and an opponent.
            EXPECT_GT(adventure.GetBattleNum(chapter, stage), 0) << where;
            ExpectScene(adventure.GetBattleScene(chapter, stage), where);
            ExpectRewards(adventure.GetReward(chapter, stage), where + " reward");
            ExpectOpponent(Xml::GetElement(adventure.GetStage(chapter, stage), "Player"), where);
        }
        // Every box opens within the stars the chapter can give, three a stage.
        const auto boxes = adventure.GetBoxList(chapter, 3 * adventure.GetMaxStage(chapter));
        EXPECT_FALSE(boxes.empty()) << chapter;
        // Collecting the ids in a set shows repeats: a set smaller than the box list means two
        // boxes share an id.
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
    std::vector<int> levels;
    for (const auto& [playerid, entry] : Table<VirtualPlayer_xml>().GetMap()) {
        // Real player ids are an account id times 1000 plus a zone: from 1001 up.
        EXPECT_GT(playerid, 0);
        // Computer player ids lie from 1 to 999, below every real id.
        EXPECT_LT(playerid, 1000);
        ExpectOpponent(entry, "VirtualPlayer.xml " + std::to_string(playerid));
        levels.push_back(Xml::GetAttribInt(entry, "level"));
    }
    // Fragment snatching asks for opponents within 5 levels of the player and for ones 6
    // levels and more above.
    const int max = Table<Level_E>().GetMax();
    ASSERT_GE(max, 1);
    // For each level my, near counts opponents within my ± 5 and high counts those at my + 6 or
    // above. For example, at my = 1, near counts levels up to 6 and high counts levels 7 and up.
    for (int my = 1; my <= max; ++my) {
        int near = 0;
        int high = 0;
        for (int level : levels) {
            EXPECT_LE(level, max);
            // Each comparison adds 1 when it holds and 0 when it does not.
            near += level >= my - 5 && level <= my + 5;
            high += level >= my + 6;
        }
        EXPECT_GE(near, 3) << "level " << my;
        // High opponents are demanded only where such a level exists; at the top five levels none
        // can.
        if (my + 6 <= max) {
            EXPECT_GE(high, 1) << "level " << my;
        }
    }
}

TEST_F(BundledDataTest, RewardTablesNameExistingTemplates) {
    for (const auto& [level, entry] : Table<Level_xml>().GetMap()) {
        // Level.xml keys must lie from 2 to the highest player level.
        EXPECT_GE(level, 2);
        EXPECT_LE(level, Table<Level_E>().GetMax());
        ExpectRewards(entry, "Level.xml " + std::to_string(level));
    }
    for (const auto& [level, entry] : Table<LevelVip_xml>().GetMap()) {
        EXPECT_GE(level, 1);
        EXPECT_LE(level, Table<Level_Vip_E>().GetMax());
        ExpectRewards(entry, "LevelVip.xml " + std::to_string(level));
    }
    // CheckinVip.xml keys are capped by the highest VIP level only, with no lower bound.
    for (const auto& [level, entry] : Table<CheckinVip_xml>().GetMap()) {
        EXPECT_LE(level, Table<Level_Vip_E>().GetMax());
        ExpectRewards(entry, "CheckinVip.xml " + std::to_string(level));
    }
    // The check-in cycle runs from day 1 through consecutive days.
    const auto& days = Table<Checkin_xml>().GetMap();
    ASSERT_FALSE(days.empty());
    // The map runs in ascending order, so counting up from 1 catches both gaps and a late start.
    // For example, days {1, 2, 4} fail at 4.
    int expected = 1;
    for (const auto& [day, entry] : days) {
        EXPECT_EQ(day, expected++);
        ExpectRewards(entry, "Checkin.xml " + std::to_string(day));
    }
    EXPECT_FALSE(Table<Link_xml>().GetMap().empty());
}

TEST_F(BundledDataTest, DrawsAndFragmentsNameExistingTemplates) {
    const Hero_E& heroes = Table<Hero_E>();
    for (const HeroDrawXml* pool : std::vector<const HeroDrawXml*>{
             &Table<GetHero1_xml>(), &Table<GetHero2_xml>(), &Table<GetHero3_xml>()}) {
        ASSERT_FALSE(pool->GetIndex().empty());
        // The index's highest key must be 10000, which the message reads as the chances adding up
        // to 1. Every group under a key must name existing heroes.
        EXPECT_EQ(pool->GetIndex().rbegin()->first, 10000) << "the chances add up to 1";
        for (const auto& [weight, group] : pool->GetIndex()) {
            EXPECT_FALSE(group.empty());
            for (int tempid : group)
                EXPECT_NE(heroes.Get(tempid), nullptr) << tempid;
        }
    }

    // Every item these tables key is a material.
    const Material_E& materials = Table<Material_E>();
    // The keys of these six tables are item ids, each checked against Material_E.
    const std::vector<std::pair<const char*, std::set<int>>> items = {
        {"Hero_Fragment_E", Keys<Hero_Fragment_E>()},
        {"Hero_Upgrade_E", Keys<Hero_Upgrade_E>()},
        {"Equipment_Fragment_E", Keys<Equipment_Fragment_E>()},
        {"Equipment_Forging_E", Keys<Equipment_Forging_E>()},
        {"Skill_Fragment_E", Keys<Skill_Fragment_E>()},
        {"Skill_Enlightenment_E", Keys<Skill_Enlightenment_E>()}};
    for (const auto& [table, keys] : items) {
        for (int tempid : keys)
            EXPECT_NE(materials.Get(tempid), nullptr) << table << " " << tempid;
    }
    // Material ids named by settings must also exist in Material_E.
    for (const char* name :
         {"def_material_breachstone", "def_material_peiyangdan", "def_research_material",
          "def_gethero1_material", "def_gethero2_material", "def_gethero3_material"})
        EXPECT_NE(materials.Get(Setting(name)), nullptr) << name;

    const std::set<int> ranks = Ranks(heroes);
    // Every rank of hero has a universal fragment to stand in for its own.
    std::set<int> universal;
    // A fragment names an existing hero, or 0 for a universal one. Its rank must be a hero rank,
    // and its count must be positive.
    for (const auto& [tempid, fragment] : Table<Hero_Fragment_E>().GetMap()) {
        const int hero = fragment->hero_tempid;
        EXPECT_TRUE(hero == 0 || heroes.Get(hero) != nullptr) << tempid << " " << hero;
        EXPECT_TRUE(ranks.contains(static_cast<int>(fragment->rank))) << tempid;
        EXPECT_GT(fragment->num, 0) << tempid;
        if (hero == 0)
            universal.insert(static_cast<int>(fragment->rank));
    }
    // Each hero rank needs a universal fragment, and no universal fragment may carry a rank that
    // no hero has.
    EXPECT_EQ(universal, ranks);

    // An equipment fragment must name an existing item of its type.
    for (const auto& [tempid, fragment] : Table<Equipment_Fragment_E>().GetMap()) {
        EXPECT_TRUE(EquipmentExists(fragment->equipment_type, fragment->equipment_tempid))
            << "Equipment_Fragment_E " << tempid;
    }
    for (const auto& [tempid, fragment] : Table<Skill_Fragment_E>().GetMap())
        EXPECT_TRUE(SkillExists(fragment->skill_tempid)) << "Skill_Fragment_E " << tempid;
}

TEST_F(BundledDataTest, EveryMaterialAModuleSpendsIsGrantedByABundledReward) {
    // Totals granted per material across level, VIP, check-in and VIP check-in rewards, stage
    // rewards and chapter boxes.
    std::map<int, int> granted;
    for (const auto& [level, entry] : Table<Level_xml>().GetMap())
        AddGrants(entry, &granted);
    for (const auto& [level, entry] : Table<LevelVip_xml>().GetMap())
        AddGrants(entry, &granted);
    for (const auto& [day, entry] : Table<Checkin_xml>().GetMap())
        AddGrants(entry, &granted);
    for (const auto& [level, entry] : Table<CheckinVip_xml>().GetMap())
        AddGrants(entry, &granted);
    const Adventure_xml& adventure = Table<Adventure_xml>();
    // Boxes are read up to three stars a stage, so every box of a chapter is included.
    for (int chapter = 1; chapter <= adventure.GetMaxChapter(); ++chapter) {
        for (int stage = 1; stage <= adventure.GetMaxStage(chapter); ++stage)
            AddGrants(adventure.GetReward(chapter, stage), &granted);
        for (const auto& [star, box] :
             adventure.GetBoxList(chapter, 3 * adventure.GetMaxStage(chapter)))
            AddGrants(box, &granted);
    }
    // A spent material passes once any source grants it, in any amount.
    for (const auto& [tempid, where] : SpentMaterials())
        EXPECT_TRUE(granted.contains(tempid)) << where << " " << tempid << " is never granted";
}

// Within the chapters alone a new player can gather one item's fragments, one skill's
// whole set, the material of the first research level and every book and forging
// material: a stage can be fought again and again, a chapter's boxes are taken once.
TEST_F(BundledDataTest, TheChaptersGiveWhatTheItemAndSkillModulesSpend) {
    // dropped holds materials from stages, which can be fought again, so any amount is reachable.
    // boxed sums the units from boxes, which are taken once.
    std::set<int> dropped;
    std::map<int, int> boxed;
    const Adventure_xml& adventure = Table<Adventure_xml>();
    for (int chapter = 1; chapter <= adventure.GetMaxChapter(); ++chapter) {
        for (int stage = 1; stage <= adventure.GetMaxStage(chapter); ++stage) {
            std::map<int, int> grants;
            AddGrants(adventure.GetReward(chapter, stage), &grants);
            for (const auto& [tempid, num] : grants)
                dropped.insert(tempid);
        }
        for (const auto& [star, box] :
             adventure.GetBoxList(chapter, 3 * adventure.GetMaxStage(chapter)))
            AddGrants(box, &boxed);
    }
    // A material is gathered when a stage drops it or the boxes' total reaches num. For example,
    // needing 10 when the boxes give 6 and no stage drops it fails.
    const auto gathers = [&](int tempid, int num) {
        const auto found = boxed.find(tempid);
        return dropped.contains(tempid) || (found != boxed.end() && found->second >= num);
    };

    bool item = false;
    // One item whose fragments can be gathered is enough.
    for (const auto& [tempid, fragment] : Table<Equipment_Fragment_E>().GetMap())
        item = item || gathers(tempid, fragment->num);
    EXPECT_TRUE(item) << "no item's fragments";

    std::map<int, bool> whole_set;
    for (const auto& [tempid, fragment] : Table<Skill_Fragment_E>().GetMap()) {
        // The first fragment of a skill starts its entry at true, and every fragment of that skill
        // must then be gatherable. For example, with fragments A and B and only A gatherable, the
        // skill ends false.
        const auto [it, fresh] = whole_set.emplace(fragment->skill_tempid, true);
        it->second = it->second && gathers(tempid, 1);
    }
    bool skill = false;
    for (const auto& [tempid, whole] : whole_set)
        skill = skill || whole;
    EXPECT_TRUE(skill) << "no skill's whole set of fragments";

    const st_Skill_Research_E* first = Table<Skill_Research_E>().Get(1);
    ASSERT_NE(first, nullptr);
    // The first research level's material must be gatherable in the amount that level asks for.
    EXPECT_TRUE(gathers(Setting("def_research_material"), first->materialnum));
    for (int book : Keys<Skill_Enlightenment_E>())
        EXPECT_TRUE(gathers(book, 1)) << "book " << book;
    for (int material : Keys<Equipment_Forging_E>())
        EXPECT_TRUE(gathers(material, 1)) << "forging material " << material;
}

// The registries hold every table in the start-up order, and the console's "reload" (the
// settings, the workbooks, then the XML files) takes the bundled set whole again.
TEST_F(BundledDataTest, TablesRegisterInStartUpOrderAndReloadWhole) {
    // Each workbook table must register at its Workbooks index, under its name plus ".xlsm".
    const std::vector<Talvik::Excel*> workbooks = excel_->GetTables();
    ASSERT_EQ(workbooks.size(), Workbooks().size());
    for (size_t i = 0; i < workbooks.size(); ++i)
        EXPECT_EQ(workbooks[i]->GetFileName(), Workbooks()[i].table + ".xlsm") << i;
    EXPECT_EQ(xml_->GetTables(), XmlTables());

    // Each keyed XML file's entries must all have distinct keys.
    ExpectEveryEntryKeyed<Skill_xml>("Skill.xml");
    ExpectEveryEntryKeyed<Battle_xml>("Battle.xml");
    ExpectEveryEntryKeyed<Effect_xml>("Effect.xml");
    ExpectEveryEntryKeyed<Level_xml>("Level.xml");
    ExpectEveryEntryKeyed<LevelVip_xml>("LevelVip.xml");
    ExpectEveryEntryKeyed<Checkin_xml>("Checkin.xml");
    ExpectEveryEntryKeyed<CheckinVip_xml>("CheckinVip.xml");
    ExpectEveryEntryKeyed<Link_xml>("Link.xml");
    ExpectEveryEntryKeyed<VirtualPlayer_xml>("VirtualPlayer.xml");

    // Counts are taken before the reload so that a reload which added rows instead of replacing
    // them would fail the later comparison.
    std::vector<size_t> records;
    for (const Workbook& book : Workbooks())
        records.push_back(book.records());
    const size_t skills = Table<Skill_xml>().GetMap().size();
    EXPECT_TRUE(SSingleton<Talvik::LuaSys>::Instance()->Reload());
    EXPECT_TRUE(excel_->ReLoad());
    EXPECT_TRUE(xml_->ReLoad());
    // The private settings still override the shared ones.
    EXPECT_EQ(SSingleton<Talvik::LuaSys>::Instance()->GetGlobal("dbserver_odbc_driver").ToString(),
              "SQLite3");
    for (size_t i = 0; i < Workbooks().size(); ++i)
        EXPECT_EQ(Workbooks()[i].records(), records[i]) << Workbooks()[i].table;
    // Skill.xml also reloads to the same number of entries, and skill 1 is still present in both
    // tables.
    EXPECT_EQ(Table<Skill_xml>().GetMap().size(), skills);
    EXPECT_TRUE(SkillExists(1)) << "the default attack";
}

}  // namespace
