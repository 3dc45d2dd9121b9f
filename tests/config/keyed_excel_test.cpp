// The one-key workbook tables: each field read from its column, keys, duplicates, absent
// keys, empty sheets and missing columns, over every such table.
#include "game/config/keyed_excel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config/equipment_e.h"
#include "game/config/equipment_forging_e.h"
#include "game/config/equipment_fragment_e.h"
#include "game/config/hero_breach_e.h"
#include "game/config/hero_e.h"
#include "game/config/hero_fragment_e.h"
#include "game/config/hero_upgrade_e.h"
#include "game/config/level_e.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/config/level_vip_e.h"
#include "game/config/material_e.h"
#include "game/config/monster_e.h"
#include "game/config/skill_e.h"
#include "game/config/skill_enlightenment_e.h"
#include "game/config/skill_fragment_e.h"
#include "game/config/skill_research_e.h"
#include "game/modules/attribute.h"
#include "support/excel_table_fixture.h"
#include "support/expect_db_error.h"

namespace {

using korvath_test::ExcelRow;
using korvath_test::ExcelTableTest;
using korvath_test::ExpectDbError;
using korvath_test::U8;

// One column of a table: the cell written, and the record's field as text, which must
// read back as `expected`. A column without a name is a check only, not in the sheet.
template <class Record>
struct Column {
    const char* name;
    std::string cell;
    std::string expected;
    // Renders the loaded record's field as text, so every column type compares as a string against
    // expected.
    std::string (*field)(const Record&);
};

// Writes the cell and expects the same digits back. The field is widened to long long before
// to_string, so any integer field type prints alike.
#define INT_COLUMN(R, f, cell)                                                                 \
    Column<R> {                                                                                \
#f, cell, cell, [](const R& r) { return std::to_string(static_cast<long long>(r.f)); } \
    }
// For text fields the written cell and the expected value can differ: names are written through U8
// and compared with the plain literal.
#define TEXT_COLUMN(R, f, cell, expected)                  \
    Column<R> {                                            \
#f, cell, expected, [](const R& r) { return r.f; } \
    }

// Declared only, with a specialization below for each table, so a table without a layout fails to
// compile in the typed suite.
template <class T>
struct TableLayout;

// Record is the type Get returns a pointer to, so a layout names no record type. kFile is the
// sheet to write and kKey the key column, which is not among Columns and is added last by Header
// and Row.
#define TABLE_LAYOUT(T, file, key, ...)                                          \
    template <>                                                                  \
    struct TableLayout<T> {                                                      \
        using Record = std::remove_cvref_t<decltype(*std::declval<T>().Get(0))>; \
        static constexpr const char* kFile = file;                               \
        static constexpr const char* kKey = key;                                 \
        static std::vector<Column<Record>> Columns() { return {__VA_ARGS__}; }   \
    }

// The first column of each layout holds the marks of the duplicate-key test, so it must read back
// 1, 2, 3 or a, b, c exactly as written; Skill_E's ratio, which scales, could not stand first.
TABLE_LAYOUT(Material_E, "Material_E", "tempid",
             TEXT_COLUMN(st_Material_E, name, U8(u8"铁矿石"), "铁矿石"),
             INT_COLUMN(st_Material_E, type, "4"));
TABLE_LAYOUT(Hero_Fragment_E, "Hero_Fragment_E", "tempid",
             INT_COLUMN(st_Hero_Fragment_E, hero_tempid, "1001"),
             INT_COLUMN(st_Hero_Fragment_E, num, "30"), INT_COLUMN(st_Hero_Fragment_E, rank, "3"));
TABLE_LAYOUT(Hero_Upgrade_E, "Hero_Upgrade_E", "tempid", INT_COLUMN(st_Hero_Upgrade_E, exp, "500"));
// Keyed by num, not tempid; the negative silver checks that a sign survives the load.
TABLE_LAYOUT(Hero_Breach_E, "Hero_Breach_E", "num", INT_COLUMN(st_Hero_Breach_E, breachstone, "5"),
             INT_COLUMN(st_Hero_Breach_E, heronum, "1"),
             INT_COLUMN(st_Hero_Breach_E, silver, "-20000"));
TABLE_LAYOUT(Equipment_Fragment_E, "Equipment_Fragment_E", "tempid",
             INT_COLUMN(st_Equipment_Fragment_E, equipment_type, "2"),
             INT_COLUMN(st_Equipment_Fragment_E, equipment_tempid, "2001"),
             INT_COLUMN(st_Equipment_Fragment_E, num, "10"));
TABLE_LAYOUT(Equipment_Forging_E, "Equipment_Forging_E", "tempid",
             INT_COLUMN(st_Equipment_Forging_E, exp, "40"));
TABLE_LAYOUT(Skill_Fragment_E, "Skill_Fragment_E", "tempid",
             INT_COLUMN(st_Skill_Fragment_E, skill_tempid, "301"));
TABLE_LAYOUT(Skill_Enlightenment_E, "Skill_Enlightenment_E", "tempid",
             INT_COLUMN(st_Skill_Enlightenment_E, exp, "100"));
TABLE_LAYOUT(Hero_E, "Hero_E", "tempid", TEXT_COLUMN(st_Hero_E, name, U8(u8"赵云"), "赵云"),
             INT_COLUMN(st_Hero_E, rank, "2"), INT_COLUMN(st_Hero_E, skill, "101"),
             INT_COLUMN(st_Hero_E, race, "3"), INT_COLUMN(st_Hero_E, hp, "1000"),
             INT_COLUMN(st_Hero_E, attack, "120"), INT_COLUMN(st_Hero_E, defend, "80"),
             INT_COLUMN(st_Hero_E, magic, "60"), INT_COLUMN(st_Hero_E, crit, "15"),
             INT_COLUMN(st_Hero_E, holdcrit, "16"), INT_COLUMN(st_Hero_E, miss, "17"),
             INT_COLUMN(st_Hero_E, hit, "18"), INT_COLUMN(st_Hero_E, shield, "19"),
             INT_COLUMN(st_Hero_E, brokenshield, "20"), INT_COLUMN(st_Hero_E, hpup, "50"),
             INT_COLUMN(st_Hero_E, attackup, "6"), INT_COLUMN(st_Hero_E, defendup, "4"),
             INT_COLUMN(st_Hero_E, magicup, "3"));
TABLE_LAYOUT(Monster_E, "Monster_E", "tempid",
             TEXT_COLUMN(st_Monster_E, name, U8(u8"山贼"), "山贼"),
             INT_COLUMN(st_Monster_E, skill, "102"), INT_COLUMN(st_Monster_E, hp, "900"),
             INT_COLUMN(st_Monster_E, attack, "110"), INT_COLUMN(st_Monster_E, defend, "70"),
             INT_COLUMN(st_Monster_E, magic, "50"), INT_COLUMN(st_Monster_E, crit, "5"),
             INT_COLUMN(st_Monster_E, holdcrit, "6"), INT_COLUMN(st_Monster_E, miss, "7"),
             INT_COLUMN(st_Monster_E, hit, "8"), INT_COLUMN(st_Monster_E, shield, "9"),
             INT_COLUMN(st_Monster_E, brokenshield, "10"), INT_COLUMN(st_Monster_E, hpup, "40"),
             INT_COLUMN(st_Monster_E, attackup, "5"), INT_COLUMN(st_Monster_E, defendup, "3"),
             INT_COLUMN(st_Monster_E, magicup, "2"));
// Equipment workbooks without attribute columns are whole: their items carry none.
#define EQUIPMENT_LAYOUT(T)                                                                    \
    TABLE_LAYOUT(T, #T, "tempid", TEXT_COLUMN(st_Equipment_E, name, U8(u8"青锋剑"), "青锋剑"), \
                 INT_COLUMN(st_Equipment_E, rank, "4"),                                        \
                 (Column<st_Equipment_E>{nullptr, "", "0", [](const st_Equipment_E& r) {       \
                                             return std::to_string(r.attribute.size() +        \
                                                                   r.attributeup.size());      \
                                         }}))
// The four equipment kinds share the st_Equipment_E layout and differ only in the sheet name,
// which #T supplies. The nameless third column counts both attribute lists and expects 0.
EQUIPMENT_LAYOUT(Weapon_E);
EQUIPMENT_LAYOUT(Armour_E);
EQUIPMENT_LAYOUT(Ornament_E);
EQUIPMENT_LAYOUT(Helm_E);
// The ratio cell 0.15 reads back as 1500, so the ratio is stored scaled by 10000 as an integer.
// Research is written attack first and formatted back with hp_ratio first, so that check depends
// on FormatAttribute's order, not the sheet's.
TABLE_LAYOUT(Skill_E, "Skill_E", "tempid", TEXT_COLUMN(st_Skill_E, name, U8(u8"横扫"), "横扫"),
             INT_COLUMN(st_Skill_E, rank, "2"), INT_COLUMN(st_Skill_E, type, "1"),
             INT_COLUMN(st_Skill_E, range, "8"), INT_COLUMN(st_Skill_E, usetype, "3"),
             (Column<st_Skill_E>{"ratio", "0.15", "1500",
                                 [](const st_Skill_E& r) { return std::to_string(r.ratio); }}),
             (Column<st_Skill_E>{"research", "attack=3,hp_ratio=0.5", "hp_ratio=0.5,attack=3",
                                 [](const st_Skill_E& r) { return FormatAttribute(r.research); }}));
// The level tables are keyed by level rather than tempid.
TABLE_LAYOUT(Level_E, "Level_E", "level", INT_COLUMN(st_Level_E, exp, "1200"),
             INT_COLUMN(st_Level_E, gold, "10"), INT_COLUMN(st_Level_E, silver, "500"),
             INT_COLUMN(st_Level_E, bindgold, "0"));
TABLE_LAYOUT(Level_Vip_E, "Level_Vip_E", "level", INT_COLUMN(st_Level_Vip_E, money, "600"));
TABLE_LAYOUT(Level_Equipment_Forging_E, "Level_Equipment_Forging_E", "level",
             INT_COLUMN(st_Level_Equipment_Forging_E, exp, "300"));
TABLE_LAYOUT(Skill_Research_E, "Skill_Research_E", "level",
             INT_COLUMN(st_Skill_Research_E, materialnum, "3"),
             INT_COLUMN(st_Skill_Research_E, silver, "1000"));
#undef EQUIPMENT_LAYOUT
#undef TABLE_LAYOUT
#undef TEXT_COLUMN
#undef INT_COLUMN

// A typed fixture: Header and Row build a sheet from TableLayout<T>, so each test below runs
// unchanged for every table in Tables.
template <class T>
class KeyedExcelTest : public ExcelTableTest {
  protected:
    using Record = typename TableLayout<T>::Record;

    // The header: every column of the table, the key last, leaving out `skip`.
    static ExcelRow Header(const std::string& skip = "") {
        ExcelRow header;
        for (const auto& column : TableLayout<T>::Columns())
            if (column.name != nullptr && column.name != skip)
                header.push_back(column.name);
        // The key is written unless it is the column being left out, so the missing-key case drops
        // it as well.
        if (skip != TableLayout<T>::kKey)
            header.push_back(TableLayout<T>::kKey);
        return header;
    }
    // A row of the sample cells under the key; the first column, which serves to tell
    // rows apart, holds `mark` when one is given.
    static ExcelRow Row(const std::string& key, const std::string& mark = "",
                        const std::string& skip = "") {
        ExcelRow row;
        bool first = true;
        // first turns false after the front column whether or not that column was written, so mark
        // only ever lands in the front column, and skipping the front column drops the mark.
        for (const auto& column : TableLayout<T>::Columns()) {
            if (column.name != nullptr && column.name != skip)
                row.push_back(first && !mark.empty() ? mark : column.cell);
            first = false;
        }
        if (skip != TableLayout<T>::kKey)
            row.push_back(key);
        return row;
    }
    // The first column's field of a record, or "null".
    static std::string Mark(const Record* record) {
        // A null record reads as "null", so an absent key shows plainly in a failed comparison
        // instead of being dereferenced.
        return record != nullptr ? TableLayout<T>::Columns().front().field(*record) : "null";
    }
    static void Write(const std::vector<ExcelRow>& rows) {
        WriteSheet(TableLayout<T>::kFile, rows);
    }
};

using Tables = ::testing::Types<Material_E, Hero_Fragment_E, Hero_Upgrade_E, Hero_Breach_E,
                                Equipment_Fragment_E, Equipment_Forging_E, Skill_Fragment_E,
                                Skill_Enlightenment_E, Hero_E, Monster_E, Weapon_E, Armour_E,
                                Ornament_E, Helm_E, Skill_E, Level_E, Level_Vip_E,
                                Level_Equipment_Forging_E, Skill_Research_E>;
// Every test below runs once per table, 19 in all.
TYPED_TEST_SUITE(KeyedExcelTest, Tables);

TYPED_TEST(KeyedExcelTest, ReadsEachFieldFromItsColumn) {
    this->Write({this->Header(), this->Row("12")});
    TypeParam table;
    this->Load(&table);
    ASSERT_EQ(table.GetMap().size(), 1u);
    const auto* record = table.Get(12);
    // The ASSERT ends the test here, so the field loop never dereferences null.
    ASSERT_NE(record, nullptr);
    // Every column is checked, the nameless ones too, so the equipment kinds also confirm that
    // their attribute lists are empty.
    for (const auto& column : TableLayout<TypeParam>::Columns())
        EXPECT_EQ(column.field(*record), column.expected) << (column.name ? column.name : "");
}

TYPED_TEST(KeyedExcelTest, ALaterRowWithAnEqualKeyReplacesTheEarlierOne) {
    const auto first = TableLayout<TypeParam>::Columns().front();
    // Marks that read back as written: texts for text fields, small numbers otherwise.
    const bool text = first.name == std::string("name");
    // The check goes by the column's name: only the name columns are text, and every other first
    // column is an integer.
    const std::string a = text ? "a" : "1", b = text ? "b" : "2", c = text ? "c" : "3";
    // Key 3 appears twice, first with a and then with c. Key 7 sits between, so the replacement is
    // not just of the row before.
    this->Write({this->Header(), this->Row("3", a), this->Row("7", b), this->Row("3", c)});
    TypeParam table;
    this->Load(&table);
    // Two keys remain: the later row with key 3 took the earlier row's place rather than adding a
    // third record.
    EXPECT_EQ(table.GetMap().size(), 2u);
    EXPECT_EQ(this->Mark(table.Get(3)), c);
    EXPECT_EQ(this->Mark(table.Get(7)), b);
}

TYPED_TEST(KeyedExcelTest, AnAbsentKeyIsNullAndAddsNothing) {
    this->Write({this->Header(), this->Row("5")});
    TypeParam table;
    this->Load(&table);
    EXPECT_EQ(table.Get(6), nullptr);
    EXPECT_EQ(table.Get(0), nullptr);
    // Looking up the absent keys 6 and 0 leaves the map at one record, so Get does not insert as
    // std::map::operator[] would.
    EXPECT_EQ(table.GetMap().size(), 1u);
    EXPECT_NE(table.Get(5), nullptr);
}

TYPED_TEST(KeyedExcelTest, AnEmptyKeyCellIsKeyZero) {
    this->Write({this->Header(), this->Row("")});
    TypeParam table;
    this->Load(&table);
    // An empty key cell reads as 0 and still makes a record, so a row with a blank key is stored
    // under 0.
    EXPECT_NE(table.Get(0), nullptr);
    EXPECT_EQ(table.GetMap().size(), 1u);
}

TYPED_TEST(KeyedExcelTest, AHeaderWithoutRowsGivesAnEmptyTable) {
    this->Write({this->Header()});
    TypeParam table;
    this->Load(&table);
    EXPECT_TRUE(table.GetMap().empty());
    EXPECT_EQ(table.Get(0), nullptr);
}

TYPED_TEST(KeyedExcelTest, ClearDropsEveryRecord) {
    this->Write({this->Header(), this->Row("1"), this->Row("2")});
    TypeParam table;
    this->Load(&table);
    table.Clear();
    EXPECT_TRUE(table.GetMap().empty());
    EXPECT_EQ(table.Get(1), nullptr);
}

TYPED_TEST(KeyedExcelTest, AMissingColumnFailsAtTheFirstRowAsADatabaseError) {
    std::vector<std::string> names;
    for (const auto& column : TableLayout<TypeParam>::Columns())
        if (column.name != nullptr)
            names.push_back(column.name);
    // The key column is tried too, after every named column.
    names.push_back(TableLayout<TypeParam>::kKey);
    for (const std::string& missing : names) {
        // Header and Row leave out the same column, so the row still lines up with the header; the
        // load must fail at this row.
        this->Write({this->Header(missing), this->Row("1", "", missing)});
        TypeParam table;
        const std::string console = ExpectDbError([&] { this->Load(&table); });
        EXPECT_NE(console.find("no column named \"" + missing + "\""), std::string::npos)
            << missing;
        // Nothing loads: the column is absent from the first row on, so no record is added before
        // the error.
        EXPECT_TRUE(table.GetMap().empty()) << missing;
    }
}

}  // namespace
