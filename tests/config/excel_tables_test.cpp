// Registration of the 27 workbook tables: every table loads from its workbook, in the
// start-up order, the gate list first.
#include "game/config/excel_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "game/config/config_manager_e.h"
#include "game/config/equipment_e.h"
#include "game/config/equipment_forging_e.h"
#include "game/config/equipment_fragment_e.h"
#include "game/config/game_gate_e.h"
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
#include "game/config/material_e.h"
#include "game/config/monster_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_enlightenment_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/config/skill_research_e.h"
#include "support/excel_table_fixture.h"
#include "support/output_capture.h"

namespace {

using korvath_test::ExcelRow;
using korvath_test::ExcelTableTest;
using Talvik::SSingleton;

// One worksheet per table, holding its file name, its header row and a single data row.
struct Workbook {
    const char* name;
    ExcelRow header;
    ExcelRow row;
};

// The smallest whole workbook of each table, in registration order: one row, key 1.
const std::vector<Workbook>& Workbooks() {
    // Built once and kept for the whole process. The Hero_E entry must stay at index 2, because
    // AReloadTakesEveryWorkbookOrNone reads it as Workbooks()[2]. Skill_E is the one sheet with a
    // fractional ratio and a text research cell, "hp=1".
    static const std::vector<Workbook> workbooks = {
        {"GameGate_E", {"ip", "port"}, {"127.0.0.1", "8001"}},
        {"ConfigManager_E", {"type", "value"}, {"1", "5"}},
        {"Hero_E",
         {"tempid", "name", "rank", "skill", "race", "hp", "attack", "defend", "magic", "crit",
          "holdcrit", "miss", "hit", "shield", "brokenshield", "hpup", "attackup", "defendup",
          "magicup"},
         {"1", "h", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
          "1"}},
        {"Monster_E",
         {"tempid", "name", "skill", "hp", "attack", "defend", "magic", "crit", "holdcrit", "miss",
          "hit", "shield", "brokenshield", "hpup", "attackup", "defendup", "magicup"},
         {"1", "m", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}},
        {"Weapon_E", {"tempid", "name", "rank", "attack", "attackup"}, {"1", "w", "1", "1", "1"}},
        {"Armour_E", {"tempid", "name", "rank", "defend", "defendup"}, {"1", "a", "1", "1", "1"}},
        {"Ornament_E", {"tempid", "name", "rank", "crit", "critup"}, {"1", "o", "1", "1", "1"}},
        {"Helm_E", {"tempid", "name", "rank", "hp", "hpup"}, {"1", "h", "1", "1", "1"}},
        {"Skill_E",
         {"tempid", "name", "rank", "type", "range", "usetype", "ratio", "research"},
         {"1", "s", "1", "1", "1", "1", "0.5", "hp=1"}},
        {"Level_E", {"level", "exp", "gold", "silver", "bindgold"}, {"1", "1", "1", "1", "1"}},
        {"Level_Vip_E", {"level", "money"}, {"1", "1"}},
        {"Level_Hero_E", {"level", "rank", "exp", "potent"}, {"1", "1", "1", "1"}},
        {"Level_Skill_E", {"level", "rank", "exp"}, {"1", "1", "1"}},
        {"Level_Weapon_E", {"level", "rank", "exp"}, {"1", "1", "1"}},
        {"Level_Armour_E", {"level", "rank", "exp"}, {"1", "1", "1"}},
        {"Level_Ornament_E", {"level", "rank", "exp"}, {"1", "1", "1"}},
        {"Level_Helm_E", {"level", "rank", "exp"}, {"1", "1", "1"}},
        {"Level_Equipment_Forging_E", {"level", "exp"}, {"1", "1"}},
        {"Material_E", {"tempid", "name", "type"}, {"1", "m", "1"}},
        {"Hero_Fragment_E", {"tempid", "hero_tempid", "num", "rank"}, {"1", "1", "1", "1"}},
        {"Hero_Upgrade_E", {"tempid", "exp"}, {"1", "1"}},
        {"Hero_Breach_E", {"num", "breachstone", "heronum", "silver"}, {"1", "1", "1", "1"}},
        {"Equipment_Fragment_E",
         {"tempid", "equipment_type", "equipment_tempid", "num"},
         {"1", "1", "1", "1"}},
        {"Equipment_Forging_E", {"tempid", "exp"}, {"1", "1"}},
        {"Skill_Fragment_E", {"tempid", "skill_tempid"}, {"1", "1"}},
        {"Skill_Enlightenment_E", {"tempid", "exp"}, {"1", "1"}},
        {"Skill_Research_E", {"level", "materialnum", "silver"}, {"1", "1", "1"}},
    };
    return workbooks;
}

// Fixture that clears every table singleton and writes all 27 minimal workbooks before each test,
// so each test starts from known files and empty tables.
class ExcelTablesTest : public ExcelTableTest {
  protected:
    void SetUp() override {
        // The base SetUp runs before any table is cleared or any sheet is written.
        ExcelTableTest::SetUp();
        // Registration reads without clearing, and the singletons outlive each test.
        for (Talvik::Excel* table : Singletons())
            table->Clear();
        // Every sheet is rewritten, which restores any workbook that an earlier test changed in
        // its work folder.
        for (const Workbook& workbook : Workbooks())
            WriteSheet(workbook.name, {workbook.header, workbook.row});
    }

    // The table singletons in the start-up order.
    static std::vector<Talvik::Excel*> Singletons() {
        // This order must match RegisterExcelTables, because the first test compares this vector
        // with GetTables element by element. Adding a table means inserting it here at the same
        // position and adding its workbook to Workbooks().
        return {SSingleton<GameGate_E>::Instance(),
                SSingleton<ConfigManager_E>::Instance(),
                SSingleton<Hero_E>::Instance(),
                SSingleton<Monster_E>::Instance(),
                SSingleton<Weapon_E>::Instance(),
                SSingleton<Armour_E>::Instance(),
                SSingleton<Ornament_E>::Instance(),
                SSingleton<Helm_E>::Instance(),
                SSingleton<Skill_E>::Instance(),
                SSingleton<Level_E>::Instance(),
                SSingleton<Level_Vip_E>::Instance(),
                SSingleton<Level_Hero_E>::Instance(),
                SSingleton<Level_Skill_E>::Instance(),
                SSingleton<Level_Weapon_E>::Instance(),
                SSingleton<Level_Armour_E>::Instance(),
                SSingleton<Level_Ornament_E>::Instance(),
                SSingleton<Level_Helm_E>::Instance(),
                SSingleton<Level_Equipment_Forging_E>::Instance(),
                SSingleton<Material_E>::Instance(),
                SSingleton<Hero_Fragment_E>::Instance(),
                SSingleton<Hero_Upgrade_E>::Instance(),
                SSingleton<Hero_Breach_E>::Instance(),
                SSingleton<Equipment_Fragment_E>::Instance(),
                SSingleton<Equipment_Forging_E>::Instance(),
                SSingleton<Skill_Fragment_E>::Instance(),
                SSingleton<Skill_Enlightenment_E>::Instance(),
                SSingleton<Skill_Research_E>::Instance()};
    }
};

TEST_F(ExcelTablesTest, RegistersAndLoadsTheTwentySevenTablesInStartUpOrder) {
    // The manager reads from Excel/ in the work folder. Registering both records the tables and
    // loads them, as the lookups that follow show without any separate load call.
    Talvik::ExcelManager manager;
    manager.SetPath("Excel/");
    RegisterExcelTables(&manager);
    EXPECT_EQ(manager.GetTables(), Singletons());

    // GameGate_E is checked as a list and ConfigManager_E as a map, so their sizes are compared.
    // The other tables are looked up by key 1, and the level tables by level 1 and rank 1.
    EXPECT_EQ(SSingleton<GameGate_E>::Instance()->GetList().size(), 1u);
    EXPECT_EQ(SSingleton<ConfigManager_E>::Instance()->GetMap().size(), 1u);
    EXPECT_NE(SSingleton<Hero_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Monster_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Weapon_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Armour_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Ornament_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Helm_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Skill_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Level_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Level_Vip_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Level_Hero_E>::Instance()->Get(1, emRank{1}), nullptr);
    EXPECT_NE(SSingleton<Level_Skill_E>::Instance()->Get(1, emRank{1}), nullptr);
    EXPECT_NE(SSingleton<Level_Weapon_E>::Instance()->Get(1, emRank{1}), nullptr);
    EXPECT_NE(SSingleton<Level_Armour_E>::Instance()->Get(1, emRank{1}), nullptr);
    EXPECT_NE(SSingleton<Level_Ornament_E>::Instance()->Get(1, emRank{1}), nullptr);
    EXPECT_NE(SSingleton<Level_Helm_E>::Instance()->Get(1, emRank{1}), nullptr);
    EXPECT_NE(SSingleton<Level_Equipment_Forging_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Material_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Hero_Fragment_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Hero_Upgrade_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Hero_Breach_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Equipment_Fragment_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Equipment_Forging_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Skill_Fragment_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Skill_Enlightenment_E>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Skill_Research_E>::Instance()->Get(1), nullptr);
}

// Checks that ReLoad is all or nothing. A failure in any workbook leaves every table as it was,
// and a successful reload replaces each table's contents instead of adding to them.
TEST_F(ExcelTablesTest, AReloadTakesEveryWorkbookOrNone) {
    Talvik::ExcelManager manager;
    manager.SetPath("Excel/");
    RegisterExcelTables(&manager);
    // The pointers are taken once, and the same singleton objects are inspected after both
    // reloads.
    Hero_E* heroes = SSingleton<Hero_E>::Instance();
    GameGate_E* gates = SSingleton<GameGate_E>::Instance();

    // A changed first table and a broken last one: nothing changes.
    const Workbook& hero = Workbooks()[2];
    // The hero row's key changes from 1 to 2, the gate list grows to two rows, and
    // Skill_Research_E loses its silver column, which makes the load fail.
    ExcelRow second = hero.row;
    second[0] = "2";
    WriteSheet("Hero_E", {hero.header, second});
    WriteSheet("GameGate_E", {{"ip", "port"}, {"127.0.0.1", "8001"}, {"127.0.0.1", "8002"}});
    WriteSheet("Skill_Research_E", {{"level", "materialnum"}, {"1", "1"}});
    {
        // The capture takes the failed reload's console output, and its scope ends it before the
        // checks that follow.
        korvath_test::OutputCapture capture;
        EXPECT_FALSE(manager.ReLoad());
    }
    // Key 1 is still there and key 2 is not, and the gate list still has one row, so nothing from
    // the new sheets was applied.
    EXPECT_NE(heroes->Get(1), nullptr);
    EXPECT_EQ(heroes->Get(2), nullptr);
    EXPECT_EQ(gates->GetList().size(), 1u);
    EXPECT_NE(SSingleton<Skill_Research_E>::Instance()->Get(1), nullptr);

    // Mended: every table holds exactly what its workbook holds now.
    WriteSheet("Skill_Research_E", {{"level", "materialnum", "silver"}, {"3", "1", "1"}});
    // With the sheet mended and its only level now 3, the reload succeeds.
    EXPECT_TRUE(manager.ReLoad());
    // Hero key 1 is gone, so the table was replaced by the new sheet and not merged with the old
    // rows.
    EXPECT_EQ(heroes->Get(1), nullptr);
    EXPECT_NE(heroes->Get(2), nullptr);
    EXPECT_EQ(gates->GetList().size(), 2u);
    // GetMax is expected to give 3, the level of the single row now in the sheet.
    EXPECT_EQ(SSingleton<Skill_Research_E>::Instance()->GetMax(), 3);
}

}  // namespace
