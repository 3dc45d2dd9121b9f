/*
 * Extends the workbook folder fixture: for each test it points the workbook registry singleton at
 * "Excel/" and restores the registry's old folder afterwards. It also joins rows of cells into the
 * writer's tab-separated source.
 */
#include "support/excel_table_fixture.h"

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel.h"
#include "framework/runtime/loaders/excel_manager.h"

namespace korvath_test {

namespace {

Talvik::ExcelManager* Registry() {
    return Talvik::SSingleton<Talvik::ExcelManager>::Instance();
}

}  // namespace

void ExcelTableTest::SetUp() {
    ExcelFolderTest::SetUp();
    // The folder fixture's SetUp runs first, so the relative "Excel/" names the folder inside the
    // fresh working directory.
    old_path_ = Registry()->GetPath();
    Registry()->SetPath("Excel/");
}

void ExcelTableTest::TearDown() {
    // Teardown runs in the reverse order of SetUp: the registry's folder comes back before the
    // folder fixture leaves the directory.
    Registry()->SetPath(old_path_.c_str());
    ExcelFolderTest::TearDown();
}

void ExcelTableTest::WriteSheet(const std::string& table, const std::vector<ExcelRow>& rows) {
    std::string source;
    for (const ExcelRow& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            source += (i == 0 ? "" : "\t") + row[i];
        source += '\n';
    }
    WriteWorkbook(table + ".xlsm", source);
}

void ExcelTableTest::Load(Talvik::Excel* table) {
    table->Open();
    table->ReadExcel();
    table->Close();
}

}  // namespace korvath_test
