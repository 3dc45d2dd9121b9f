#pragma once
// Fills the game's table singletons from small sources for module tests: an XML table from
// its document text, a workbook table from the workbook writer's text source
// (tools/xlsm_writer/xlsm_writer.h). Each call replaces the table's whole contents; the
// tables read nothing of the working directory afterwards. The test's own thread only.

#include <string>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/excel.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "support/work_folder.h"

namespace korvath_test {

// Gives the table the document parsed from text in place of its own.
void ReplaceXmlDocument(Talvik::XML* table, const std::string& text);
// Writes the workbook file from source and reads it into the table.
void LoadWorkbook(Talvik::Excel* table, const std::string& file, const std::string& source);

// The XML table singleton T holds the rows of the document text ("XML/" + file is what T
// reads when the singleton is first made).
template <class T>
void SetXmlTable(const std::string& file, const std::string& text) {
    WorkFolder folder(/*enter=*/true);
    folder.Write("XML/" + file, text);
    ReplaceXmlDocument(Talvik::SSingleton<T>::Instance(), text);
}

// The workbook table singleton T holds the rows of the source, its first row the header.
template <class T>
void SetExcelTable(const std::string& file, const std::string& source) {
    LoadWorkbook(Talvik::SSingleton<T>::Instance(), file, source);
}

}  // namespace korvath_test
