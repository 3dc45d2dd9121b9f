#include "game/config/excel_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/foundation/singleton.h"
#include "framework/runtime/db_error.h"
#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::WorkFolder;

Excel_Json* Tool() {
    return Talvik::SSingleton<Excel_Json>::Instance();
}

TEST(ExcelJsonTest, WithoutWorkbooksLeavesAnEmptyOutputFolder) {
    WorkFolder folder(true);
    folder.Write("Excel_Json/stale.json", "{}");
    folder.Write("Excel/Hero_E.XLSM", "not listed: the suffix is case-sensitive");
    OutputCapture capture;
    EXPECT_TRUE(Tool()->Run());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("Excel_Json")));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("Excel_Json")));
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

TEST(ExcelJsonTest, AWorkbookThatCannotBeReadEndsTheRun) {
    WorkFolder folder(true);
    folder.Write("Excel/Hero_E.xlsm", "not a workbook");
    OutputCapture capture;
    EXPECT_THROW(Tool()->Run(), Talvik::DbError);
    EXPECT_FALSE(capture.ConsoleLines().empty());  // the source's message comes first
    EXPECT_FALSE(folder.Exists("Excel_Json/Hero_E.json"));
}

}  // namespace
