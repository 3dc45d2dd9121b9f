/*
 * Checks the range check on Material_E's type column in two settings. At a first load, a bad value
 * raises the table's assertion. At a reload through ExcelManager, the refusal is printed and the
 * old rows survive. WriteTypes writes a three-row sheet whose middle row carries the type under
 * test, so a refusal shows exactly which rows were kept.
 */
#include "game/config/material_e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "support/excel_table_fixture.h"
#include "support/expect_assertion.h"
#include "support/output_capture.h"

namespace {

using korvath_test::ExcelTableTest;
using korvath_test::ExpectAssertion;
using korvath_test::OutputCapture;

class MaterialETest : public ExcelTableTest,
                      public ::testing::WithParamInterface<std::pair<int, bool>> {
  protected:
    // Rows 1 and 3 hold the valid type 5 and only row 2 varies, so a refused type stops the load
    // after tempid 1.
    static void WriteTypes(int second) {
        WriteSheet("Material_E", {{"tempid", "name", "type"},
                                  {"1", "a", "5"},
                                  {"2", "b", std::to_string(second)},
                                  {"3", "c", "5"}});
    }
};

// A type from 1 to 10 loads; any other stops the load at its row with the table's
// assertion, keeping the rows read before it.
TEST_P(MaterialETest, RefusesATypeOutsideOneToTenAtStartUp) {
    // Each parameter pairs a type with whether the load is expected to succeed.
    const auto [type, loads] = GetParam();
    WriteTypes(type);
    Material_E table;
    if (loads) {
        Load(&table);
        ASSERT_NE(table.Get(2), nullptr);
        EXPECT_EQ(table.Get(2)->type, type);
        EXPECT_EQ(table.GetMap().size(), 3u);
        return;
    }
    // Row 2 is refused, so afterwards only tempid 1 is in the map and tempid 3 is never read.
    ExpectAssertion([&] { Load(&table); }, "Material_E::ReadExcel 错误1");
    EXPECT_NE(table.Get(1), nullptr);
    EXPECT_EQ(table.Get(2), nullptr);
    EXPECT_EQ(table.GetMap().size(), 1u);
}

// Covers both bounds (1 and 10), one past each bound (0 and 11) and a negative value.
INSTANTIATE_TEST_SUITE_P(Types, MaterialETest,
                         ::testing::Values(std::pair{1, true}, std::pair{10, true},
                                           std::pair{0, false}, std::pair{11, false},
                                           std::pair{-3, false}));

// At a reload the workbook is outside data: the refusal is printed, no assertion, and the
// table keeps the rows it had.
TEST_F(MaterialETest, ABadTypeAtAReloadKeepsTheOldRows) {
    WriteTypes(4);
    Talvik::ExcelManager manager;
    manager.SetPath("Excel/");
    manager.Add<Material_E>();
    // Add has already loaded the shared singleton, which is why it holds three rows before any
    // reload.
    Material_E* table = Talvik::SSingleton<Material_E>::Instance();
    ASSERT_EQ(table->GetMap().size(), 3u);

    // Row 9 is valid but row 8 has type 0, so the whole reload must be refused.
    WriteSheet("Material_E", {{"tempid", "name", "type"}, {"9", "z", "1"}, {"8", "y", "0"}});
    {
        OutputCapture capture;
        EXPECT_FALSE(manager.ReLoad());
        const std::string console = capture.ConsoleText();
        EXPECT_NE(console.find("Material_E::ReadExcel 错误1"), std::string::npos) << console;
        EXPECT_EQ(console.find("SASSERT中断"), std::string::npos) << console;
    }
    EXPECT_EQ(table->GetMap().size(), 3u);
    EXPECT_NE(table->Get(2), nullptr);
    EXPECT_EQ(table->Get(9), nullptr);

    // A sheet with only valid rows replaces the old contents entirely: tempid 2 is gone and the
    // size drops to 1.
    WriteSheet("Material_E", {{"tempid", "name", "type"}, {"9", "z", "1"}});
    EXPECT_TRUE(manager.ReLoad());
    EXPECT_EQ(table->GetMap().size(), 1u);
    EXPECT_NE(table->Get(9), nullptr);
}

}  // namespace
