#pragma once
// A fixture for tests of the game's workbook tables: the workbook folder fixture with the
// registry's folder set to "Excel/", as the start-up sets it, while the test runs, and
// sheets written row by row.

#include <string>
#include <vector>

#include "support/excel_folder.h"

namespace Talvik {
class Excel;
}

namespace korvath_test {

// One worksheet row, cell by cell, in the writer's cell forms (a number, a text, 'text
// for a text that looks like a number), UTF-8; an empty text is no cell.
using ExcelRow = std::vector<std::string>;

class ExcelTableTest : public ExcelFolderTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Excel/<table>.xlsm with the rows on "Sheet1", the first being the header.
    static void WriteSheet(const std::string& table, const std::vector<ExcelRow>& rows);
    // The registry's load steps on one table: open its workbook, read it, close it.
    static void Load(Talvik::Excel* table);

  private:
    std::string old_path_;
};

}  // namespace korvath_test
