// The level tables: lookups by level and rank, the highest level, duplicates and missing
// columns, over every two-key table; the highest level of the one-key level tables.
#include "game/config/ranked_level_excel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config/level_e.h"
#include "game/config/level_equipment_e.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/config/level_hero_e.h"
#include "game/config/level_skill_e.h"
#include "game/config/level_vip_e.h"
#include "game/config/skill_research_e.h"
#include "support/excel_table_fixture.h"
#include "support/expect_db_error.h"

namespace {

using korvath_test::ExcelRow;
using korvath_test::ExcelTableTest;
using korvath_test::ExpectDbError;

// Each two-key table's workbook and its columns; the first field serves as the mark that
// tells records apart, the others hold a fixed sample.
template <class T>
struct Ranked;
// Level_Hero_E rows carry exp and potent; exp is the mark, and potent gets the fixed sample 7 from
// Write.
template <>
struct Ranked<Level_Hero_E> {
    static constexpr const char* kFile = "Level_Hero_E";
    static std::vector<std::string> Fields() { return {"exp", "potent"}; }
    static int Mark(const st_Level_Hero_E& r) { return r.exp; }
};
template <>
struct Ranked<Level_Skill_E> {
    static constexpr const char* kFile = "Level_Skill_E";
    static std::vector<std::string> Fields() { return {"exp"}; }
    static int Mark(const st_Level_Skill_E& r) { return r.exp; }
};
// The four equipment tables share the record type st_Level_Equipment_E and a single exp column; #T
// turns the type name into its workbook name.
#define EQUIPMENT_LEVEL(T)                                               \
    template <>                                                          \
    struct Ranked<T> {                                                   \
        static constexpr const char* kFile = #T;                         \
        static std::vector<std::string> Fields() { return {"exp"}; }     \
        static int Mark(const st_Level_Equipment_E& r) { return r.exp; } \
    }
EQUIPMENT_LEVEL(Level_Weapon_E);
EQUIPMENT_LEVEL(Level_Armour_E);
EQUIPMENT_LEVEL(Level_Ornament_E);
EQUIPMENT_LEVEL(Level_Helm_E);
#undef EQUIPMENT_LEVEL

// Typed fixture for the two-key tables: Write builds sheets from Ranked<T>, and Mark turns a
// lookup into its exp value, or -1 when nothing is found.
template <class T>
class RankedLevelExcelTest : public ExcelTableTest {
  protected:
    // The header order is the value fields, then rank, then level, and Write builds every row in
    // this same order.
    static std::vector<std::string> Columns() {
        std::vector<std::string> columns = Ranked<T>::Fields();
        columns.push_back("rank");
        columns.push_back("level");
        return columns;
    }
    // Writes rows of (level, rank, mark), every column but `skip`.
    static void Write(const std::vector<std::vector<int>>& rows, const std::string& skip = "") {
        // Row 0 is the header, and a skipped column is left out of both the header and every row,
        // so the two stay in step.
        std::vector<ExcelRow> sheet(1);
        for (const std::string& column : Columns())
            if (column != skip)
                sheet[0].push_back(column);
        for (const std::vector<int>& row : rows) {
            ExcelRow cells;
            for (const std::string& column : Columns()) {
                if (column == skip)
                    continue;
                // Each row is (level, rank, mark). For example, {2, 1, 100} gives level 2, rank 1
                // and exp 100, while potent, the only other column, gets 7.
                const int value = column == "level"  ? row[0]
                                  : column == "rank" ? row[1]
                                  : column == "exp"  ? row[2]
                                                     : 7;
                cells.push_back(std::to_string(value));
            }
            sheet.push_back(cells);
        }
        WriteSheet(Ranked<T>::kFile, sheet);
    }
    static int Mark(const T& table, int level, int rank) {
        // The table's lookup takes an emRank, so the plain rank numbers used by the tests are cast
        // to it.
        const auto* record = table.Get(level, static_cast<emRank>(rank));
        return record != nullptr ? Ranked<T>::Mark(*record) : -1;
    }
};

using Tables = ::testing::Types<Level_Hero_E, Level_Skill_E, Level_Weapon_E, Level_Armour_E,
                                Level_Ornament_E, Level_Helm_E>;
TYPED_TEST_SUITE(RankedLevelExcelTest, Tables);

TYPED_TEST(RankedLevelExcelTest, FindsARecordByLevelAndRank) {
    this->Write({{2, 1, 100}, {2, 2, 200}, {3, 1, 300}});
    TypeParam table;
    this->Load(&table);
    EXPECT_EQ(this->Mark(table, 2, 1), 100);
    EXPECT_EQ(this->Mark(table, 2, 2), 200);
    EXPECT_EQ(this->Mark(table, 3, 1), 300);
    EXPECT_EQ(this->Mark(table, 3, 2), -1);  // the level without that rank
    EXPECT_EQ(this->Mark(table, 4, 1), -1);  // an absent level
    // Failed lookups add nothing.
    EXPECT_EQ(this->Mark(table, 3, 1), 300);
    // The map is keyed by level first, with each level holding its ranks: here levels 2 and 3,
    // with a single rank under level 3.
    EXPECT_EQ(table.GetMap().size(), 2u);
    EXPECT_EQ(table.GetMap().at(3).size(), 1u);
    EXPECT_EQ(table.GetMax(), 3);
}

TYPED_TEST(RankedLevelExcelTest, ReadsTheRecordsFields) {
    this->Write({{1, 4, 250}});
    TypeParam table;
    this->Load(&table);
    const auto* record = table.Get(1, static_cast<emRank>(4));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->exp, 250);
    // potent exists only on Level_Hero_E's record, so this check is compiled for that type alone.
    if constexpr (std::is_same_v<TypeParam, Level_Hero_E>) {
        EXPECT_EQ(record->potent, 7);
    }
}

// Rows arrive with levels 5, 2 and 1; GetMax must give 5 even though the last row holds 1.
TYPED_TEST(RankedLevelExcelTest, TheHighestLevelIsTheLargestNotTheLast) {
    this->Write({{5, 1, 1}, {2, 1, 2}, {1, 2, 3}});
    TypeParam table;
    this->Load(&table);
    EXPECT_EQ(table.GetMax(), 5);
    EXPECT_EQ(this->Mark(table, 3, 1), -1);  // levels need not be consecutive
}

// Both rows share level 2 and rank 1, so the second overwrites the first and leaves one rank under
// level 2.
TYPED_TEST(RankedLevelExcelTest, ALaterRowOfAnEqualLevelAndRankWins) {
    this->Write({{2, 1, 100}, {2, 1, 101}});
    TypeParam table;
    this->Load(&table);
    EXPECT_EQ(this->Mark(table, 2, 1), 101);
    EXPECT_EQ(table.GetMap().at(2).size(), 1u);
}

// A header with no rows loads to no levels, and GetMax then gives 0.
TYPED_TEST(RankedLevelExcelTest, AnEmptyTableHasNoLevels) {
    this->Write({});
    TypeParam table;
    this->Load(&table);
    EXPECT_EQ(table.GetMax(), 0);
    EXPECT_EQ(this->Mark(table, 0, 0), -1);
}

// Clear must also bring the highest level back to 0, not only drop the records.
TYPED_TEST(RankedLevelExcelTest, ClearDropsEveryLevel) {
    this->Write({{1, 1, 1}});
    TypeParam table;
    this->Load(&table);
    table.Clear();
    EXPECT_EQ(table.GetMax(), 0);
    EXPECT_EQ(this->Mark(table, 1, 1), -1);
}

// Each column in turn is left out of the header. The load must report that column by name as a
// database error, and the table must end up with no levels.
TYPED_TEST(RankedLevelExcelTest, AMissingColumnFailsAsADatabaseError) {
    for (const std::string& missing : this->Columns()) {
        this->Write({{1, 1, 1}}, missing);
        TypeParam table;
        const std::string console = ExpectDbError([&] { this->Load(&table); });
        EXPECT_NE(console.find("no column named \"" + missing + "\""), std::string::npos)
            << missing;
        EXPECT_EQ(table.GetMax(), 0) << missing;
    }
}

// The one-key level tables answer the highest level too.
template <class T>
class LevelExcelTest : public ExcelTableTest {};

// Pairs each one-key table with its workbook name and full header; the test fills only the level
// cell of each row and leaves the other columns blank.
template <class T>
struct LevelFile;
template <>
struct LevelFile<Level_E> {
    static constexpr const char* kFile = "Level_E";
    static ExcelRow Header() { return {"level", "exp", "gold", "silver", "bindgold"}; }
};
template <>
struct LevelFile<Level_Vip_E> {
    static constexpr const char* kFile = "Level_Vip_E";
    static ExcelRow Header() { return {"level", "money"}; }
};
template <>
struct LevelFile<Level_Equipment_Forging_E> {
    static constexpr const char* kFile = "Level_Equipment_Forging_E";
    static ExcelRow Header() { return {"level", "exp"}; }
};
template <>
struct LevelFile<Skill_Research_E> {
    static constexpr const char* kFile = "Skill_Research_E";
    static ExcelRow Header() { return {"level", "materialnum", "silver"}; }
};

using LevelTables =
    ::testing::Types<Level_E, Level_Vip_E, Level_Equipment_Forging_E, Skill_Research_E>;
TYPED_TEST_SUITE(LevelExcelTest, LevelTables);

// GetMax is 0 before any load. After rows with levels 2, 5 and 1 it gives 5, and level 3 stays
// absent because the keys are only the levels written.
TYPED_TEST(LevelExcelTest, TheHighestLevelIsTheLargestKeyAndZeroWhenEmpty) {
    TypeParam table;
    EXPECT_EQ(table.GetMax(), 0);
    this->WriteSheet(LevelFile<TypeParam>::kFile,
                     {LevelFile<TypeParam>::Header(), {"2"}, {"5"}, {"1"}});
    this->Load(&table);
    EXPECT_EQ(table.GetMax(), 5);
    EXPECT_EQ(table.Get(3), nullptr);
    EXPECT_EQ(table.GetMap().size(), 3u);
}

}  // namespace
