/*
 * Runs the shared Excel_Json tool on workbooks that are built on the fly in a fresh work folder,
 * and checks the JSON files it writes under Excel_Json. The xlsm writer turns each workbook from
 * tab-separated source into a file under Excel. Each test then calls Run and inspects the output
 * files, the captured console, and whether Run returned true or threw DbError.
 */
#include "game/config/excel_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/foundation/singleton.h"
#include "framework/runtime/db/db_error.h"
#include "support/output_capture.h"
#include "support/work_folder.h"
#include "tools/xlsm_writer/xlsm_writer.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::WorkFolder;

// Every test reaches the same singleton instance, so each one relies on its own work folder for
// its inputs and outputs.
Excel_Json* Tool() {
    return Talvik::SSingleton<Excel_Json>::Instance();
}

// Writes a workbook from the writer's tab-separated source (UTF-8).
void WriteWorkbook(const WorkFolder& folder, const std::string& relative,
                   const std::string& source) {
    // ParseSource fills the workbook from the source text. The parent folder is created first so
    // that nested paths such as Excel/a/Hero_E.xlsm can be written.
    xlsm_writer::Workbook workbook;
    std::string error;
    ASSERT_TRUE(xlsm_writer::ParseSource(source, &workbook, &error)) << error;
    std::filesystem::create_directories(std::filesystem::path(folder.Path(relative)).parent_path());
    ASSERT_TRUE(xlsm_writer::WriteWorkbook(workbook, folder.Path(relative), &error)) << error;
}

// "你" in the writer's UTF-8 and as the export writes it.
#define NI "\xE4\xBD\xA0"
#define HAO "\xE5\xA5\xBD"

TEST(ExcelJsonTest, WritesEachSheetAsRowTablesInUtf8) {
    WorkFolder folder(true);
    // Row 1 has a quote inside its name and empty note and count cells. The name in row 2 holds a
    // backslash, which the expected JSON shows escaped.
    WriteWorkbook(folder, "Excel/Hero_E.xlsm",
                  "id\tname\tnote\tcount\n"
                  "1\t" NI "\"" HAO
                  "\t\t\n"
                  "2\ta\\\\b\tx\t5\n");
    OutputCapture capture;
    // Each row becomes an object keyed by its first column. Lines end in CRLF, objects are
    // indented four spaces per level, and no newline follows the closing brace.
    EXPECT_TRUE(Tool()->Run());
    // An empty text cell is left out of its row; an empty number cell reads 0.
    EXPECT_EQ(folder.Read("Excel_Json/Hero_E.json"),
              "{\r\n"
              "    \"1\":\r\n"
              "    {\r\n"
              "        \"id\":1,\r\n"
              "        \"name\":\"" NI "\\\"" HAO
              "\",\r\n"
              "        \"count\":0\r\n"
              "    },\r\n"
              "    \"2\":\r\n"
              "    {\r\n"
              "        \"id\":2,\r\n"
              "        \"name\":\"a\\\\b\",\r\n"
              "        \"note\":\"x\",\r\n"
              "        \"count\":5\r\n"
              "    }\r\n"
              "}");
    // A successful export prints nothing to the console.
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

TEST(ExcelJsonTest, AHeaderOnlySheetGivesAnEmptyFile) {
    WorkFolder folder(true);
    WriteWorkbook(folder, "Excel/Empty_E.xlsm", "id\tname\n");
    EXPECT_TRUE(Tool()->Run());
    EXPECT_TRUE(folder.Exists("Excel_Json/Empty_E.json"));
    // A sheet with only a header still produces its output file, but the file is empty, with not
    // even braces.
    EXPECT_EQ(folder.Read("Excel_Json/Empty_E.json"), "");
}

// The workbooks under a and b both map to the same flat Excel_Json/Hero_E.json, and b's content is
// what remains. A name that merely ends in xlsm is taken, while the upper-case XLSM suffix is
// skipped.
TEST(ExcelJsonTest, NamesOutputsFlatAndLetsTheLaterWorkbookWin) {
    WorkFolder folder(true);
    WriteWorkbook(folder, "Excel/a/Hero_E.xlsm", "id\tfrom\n1\ta\n");
    WriteWorkbook(folder, "Excel/b/Hero_E.xlsm", "id\tfrom\n1\tb\n");
    WriteWorkbook(folder, "Excel/Heroxlsm", "id\n7\n");      // no dot, yet listed
    WriteWorkbook(folder, "Excel/Upper_E.XLSM", "id\n1\n");  // not listed
    EXPECT_TRUE(Tool()->Run());
    EXPECT_NE(folder.Read("Excel_Json/Hero_E.json").find("\"from\":\"b\""), std::string::npos);
    EXPECT_NE(folder.Read("Excel_Json/Heroxlsm.json").find("\"id\":7"), std::string::npos);
    EXPECT_FALSE(folder.Exists("Excel_Json/Upper_E.json"));
}

TEST(ExcelJsonTest, AWorkbookWithoutSheet1EndsTheRun) {
    WorkFolder folder(true);
    WriteWorkbook(folder, "Excel/A_E.xlsm", "id\n1\n");
    // The @sheet line names the only worksheet Other, so B_E has no Sheet1. A_E is exported before
    // the failure and C_E never is, which shows that workbooks are processed in turn and the error
    // stops the run.
    WriteWorkbook(folder, "Excel/B_E.xlsm", "@sheet\tOther\nid\n1\n");
    WriteWorkbook(folder, "Excel/C_E.xlsm", "id\n1\n");
    OutputCapture capture;
    EXPECT_THROW(Tool()->Run(), Talvik::DbError);
    EXPECT_FALSE(capture.ConsoleLines().empty());
    EXPECT_TRUE(folder.Exists("Excel_Json/A_E.json"));
    EXPECT_FALSE(folder.Exists("Excel_Json/C_E.json"));
}

TEST(ExcelJsonTest, WithoutWorkbooksLeavesAnEmptyOutputFolder) {
    WorkFolder folder(true);
    // The stale file is gone after the run, and the upper-case XLSM file is not taken as input, so
    // the output folder ends up present but empty.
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
    // Plain text under an .xlsm name cannot be read as a workbook. Run prints a message, throws
    // DbError and leaves no JSON for that file.
    folder.Write("Excel/Hero_E.xlsm", "not a workbook");
    OutputCapture capture;
    EXPECT_THROW(Tool()->Run(), Talvik::DbError);
    EXPECT_FALSE(capture.ConsoleLines().empty());  // the source's message comes first
    EXPECT_FALSE(folder.Exists("Excel_Json/Hero_E.json"));
}

}  // namespace
