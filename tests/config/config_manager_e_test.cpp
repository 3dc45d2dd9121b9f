/*
 * Checks that ConfigManager_E loads a type/value worksheet into an int-to-int map, that a repeated
 * type keeps its last value, and that a missing value column fails as a database error and leaves
 * the map empty.
 */
#include "game/config/config_manager_e.h"

#include <gtest/gtest.h>

#include <string>

#include <map>

#include "support/excel_table_fixture.h"
#include "support/expect_db_error.h"

namespace {

using korvath_test::ExcelTableTest;
using korvath_test::ExpectDbError;

using ConfigManagerETest = ExcelTableTest;

// Copies the table's map into a std::map so its whole contents can be compared with a map literal
// in one EXPECT_EQ.
std::map<int, int> Values(const ConfigManager_E& table) {
    std::map<int, int> values;
    for (const auto& [type, value] : table.GetMap())
        values[type] = value;
    return values;
}

TEST_F(ConfigManagerETest, MapsEachTypeToItsValueTheLaterRowWinning) {
    // Type 5 appears twice, so 20 replaces 10, and the row with an empty type cell is expected
    // under key 0.
    WriteSheet("ConfigManager_E",
               {{"type", "value"}, {"5", "10"}, {"2", "-1"}, {"5", "20"}, {"", "3"}});
    ConfigManager_E table;
    Load(&table);
    EXPECT_EQ(Values(table), (std::map<int, int>{{0, 3}, {2, -1}, {5, 20}}));
    table.Clear();
    EXPECT_TRUE(table.GetMap().empty());
}

TEST_F(ConfigManagerETest, AMissingValueColumnFailsAsADatabaseError) {
    WriteSheet("ConfigManager_E", {{"type"}, {"5"}});
    ConfigManager_E table;
    const std::string console = ExpectDbError([&] { Load(&table); });
    EXPECT_NE(console.find("no column named \"value\""), std::string::npos) << console;
    EXPECT_TRUE(table.GetMap().empty());
}

}  // namespace
