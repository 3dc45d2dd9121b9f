/*
 * Checks that Equipment_Fragment_E maps a fragment tempid to its equipment_type and stores one map
 * entry per row.
 */
#include "game/config/equipment_fragment_e.h"

#include <gtest/gtest.h>

#include "support/excel_table_fixture.h"

namespace {

using korvath_test::ExcelTableTest;

using EquipmentFragmentETest = ExcelTableTest;

TEST_F(EquipmentFragmentETest, GivesTheItemTypeOfAFragmentAndZeroForAnAbsentOne) {
    WriteSheet("Equipment_Fragment_E", {{"tempid", "equipment_type", "equipment_tempid", "num"},
                                        {"5001", "3", "3001", "20"},
                                        {"5002", "4", "4001", "20"}});
    Equipment_Fragment_E table;
    Load(&table);
    EXPECT_EQ(table.GetEquipmentType(5001), 3);
    EXPECT_EQ(table.GetEquipmentType(5002), 4);
    // Tempid 5003 has no row, so GetEquipmentType returns 0 instead of failing.
    EXPECT_EQ(table.GetEquipmentType(5003), 0);
    EXPECT_EQ(table.GetMap().size(), 2u);
}

}  // namespace
