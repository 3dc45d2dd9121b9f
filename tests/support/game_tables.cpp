/*
 * Fills table singletons from text. An XML document is parsed and swapped into the table. A
 * workbook source is written as a real workbook file in a temporary work folder and read through
 * the table's usual open, read and close steps, with the registry pointed at that folder only
 * meanwhile.
 */
#include "support/game_tables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/runtime/loaders/excel_manager.h"
#include "framework/runtime/loaders/xml.h"
#include "tools/xlsm_writer/xlsm_writer.h"

namespace korvath_test {

void ReplaceXmlDocument(Talvik::XML* table, const std::string& text) {
    Talvik::Xml fresh;
    // A failed parse ends the helper at this assertion, leaving the table's document untouched.
    ASSERT_TRUE(fresh.LoadFileByString(text.c_str())) << text;
    // The table's old document moves into fresh and goes with it.
    table->Replace(&fresh);
}

void LoadWorkbook(Talvik::Excel* table, const std::string& file, const std::string& source) {
    WorkFolder folder;
    xlsm_writer::Workbook workbook;
    std::string error;
    ASSERT_TRUE(xlsm_writer::ParseSource(source, &workbook, &error)) << error;
    std::filesystem::create_directories(folder.Path("Excel"));
    ASSERT_TRUE(xlsm_writer::WriteWorkbook(workbook, folder.Path("Excel/" + file), &error))
        << error;
    Talvik::ExcelManager* excel = Talvik::SSingleton<Talvik::ExcelManager>::Instance();
    const std::string oldPath = excel->GetPath();
    // The old folder is saved just above and restored after the close, so later loads use the
    // registry's usual folder again.
    excel->SetPath((folder.Path("Excel") + "/").c_str());
    // Cleared first, so no rows from an earlier load stay behind.
    table->Clear();
    table->Open();
    table->ReadExcel();
    table->Close();
    excel->SetPath(oldPath.c_str());
}

}  // namespace korvath_test
