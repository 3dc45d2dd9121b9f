// The workbook table base: opening a table's workbook in the registry's folder, walking
// its rows and reading cells by column name, with the base's own refusals.
#include "framework/runtime/loaders/excel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/loaders/excel_manager.h"
#include "support/data_text.h"
#include "support/excel_folder.h"
#include "support/expect_assertion.h"
#include "support/output_capture.h"

namespace {

using korvath_test::DataText;
using korvath_test::ExpectAssertion;
using korvath_test::U8;
using Talvik::Data;
using Talvik::DbError;
using Talvik::Excel;
using Talvik::ExcelManager;
using Talvik::SConnection;
using Talvik::SSingleton;

// The connection each `Excel` table opens its workbook on; tests check it is open or closed.
SConnection* Workbooks() {
    return SSingleton<SConnection, 1>::Instance();
}

// A table that reads nothing by itself: the tests drive the cursor.
class Sheet : public Excel {
  public:
    explicit Sheet(const char* name = "Hero_E.xlsm") : Excel(name) {}
    void Clear() override {}
    void ReadExcel() override {}
};

class ExcelTest : public korvath_test::ExcelFolderTest {
  protected:
    void SetUp() override {
        ExcelFolderTest::SetUp();
        // `Excel::Open` takes the folder from the `ExcelManager` singleton.
        SSingleton<ExcelManager>::Instance()->SetPath("Excel/");
    }
    void TearDown() override {
        Workbooks()->Close();
        ExcelFolderTest::TearDown();
    }
};

TEST_F(ExcelTest, OpenReadsTheFileInTheRegistrysFolder) {
    WriteWorkbook("Hero_E.xlsm", "tempid\tname\n7\t'Excel/\n");
    Sheet table;
    // `Open` opens the workbook on the shared connection and sits on the first data row.
    table.Open();
    EXPECT_TRUE(Workbooks()->IsOpen());
    ASSERT_TRUE(table.NotEnd());
    EXPECT_EQ(table.ToNumber<int>("tempid"), 7);
    table.Next();
    EXPECT_FALSE(table.NotEnd());
    // `Close` closes the shared connection itself.
    table.Close();
    EXPECT_FALSE(Workbooks()->IsOpen());

    // With an empty folder the path is the file name alone, here below the working
    // directory.
    SSingleton<ExcelManager>::Instance()->SetPath("");
    korvath_test::OutputCapture capture;
    EXPECT_THROW(table.Open(), DbError);
    EXPECT_NE(capture.ConsoleText().find("Hero_E.xlsm: cannot open"), std::string::npos)
        << capture.ConsoleText();
    // A file name that carries the folder still opens while the folder is empty.
    Sheet nested("Excel/Hero_E.xlsm");
    nested.Open();
    EXPECT_EQ(nested.ToString("name"), "Excel/");
}

TEST_F(ExcelTest, CellsReadAsNumbersTextAndValues) {
    WriteWorkbook("Hero_E.xlsm", U8(u8"tempid\tname\tratio\treward\tempty\n"
                                    u8"1\t英雄\t0.57\t'{[1]=2,[\"k\"]=\"v\"}\t\n"
                                    u8"8001\t'8001\t-0.25\t'\"text\"\t{empty}\n"));
    Sheet table;
    table.Open();
    EXPECT_EQ(table.ToNumber<int>("tempid"), 1);
    EXPECT_EQ(table.ToNumber<int64_t>(std::string("tempid")), 1);
    EXPECT_EQ(table.ToString("name"), "英雄");
    EXPECT_EQ(table.ToString(std::string("name")), "英雄");
    EXPECT_DOUBLE_EQ(table.ToNumber<double>("ratio"), 0.57);
    EXPECT_EQ(DataText(table.ToData("reward")), "{1=2,k=\"v\"}");
    // An empty cell reads as nil data, an empty string and the number 0.
    EXPECT_TRUE(table.ToData("empty").IsNil());
    EXPECT_EQ(table.ToString("empty"), "");
    EXPECT_EQ(table.ToNumber<int>("empty"), 0);
    table.Next();
    EXPECT_EQ(table.ToString("tempid"), "8001");
    EXPECT_EQ(table.ToNumber<int>("name"), 8001);
    EXPECT_EQ(DataText(table.ToData("reward")), "\"text\"");
    table.Close();
}

TEST_F(ExcelTest, HaveColumnMatchesTheExactHeader) {
    WriteWorkbook("Hero_E.xlsm", U8(u8"tempid\tHP\t攻击\n1\t2\t3\n"));
    Sheet table;
    table.Open();
    // Names match exactly: case counts, a trailing space is another name, and "" matches no
    // column.
    EXPECT_TRUE(table.HaveColumn("tempid"));
    EXPECT_TRUE(table.HaveColumn("攻击"));
    EXPECT_FALSE(table.HaveColumn("hp"));
    EXPECT_FALSE(table.HaveColumn("tempid "));
    EXPECT_FALSE(table.HaveColumn(""));
    table.Close();
}

TEST_F(ExcelTest, TextThatIsNotGbkOrNotAValueIsRefusedNamingTheFile) {
    // "€" is 0x80 in the converter's code page, which the GBK table refuses.
    WriteWorkbook("Hero_E.xlsm", U8(u8"name\treward\n'a€\t'{[1]=\n"));
    Sheet table;
    table.Open();
    ExpectAssertion([&] { table.ToString("name"); }, "Excel::ToString 错误1,Hero_E.xlsm");
    // `ToData` fails the same GBK conversion with its own first message.
    ExpectAssertion([&] { table.ToData("name"); }, "Excel::ToData 错误1,Hero_E.xlsm");
    // "{[1]=" is incomplete, so it fails as a value with `ToData`'s second message.
    ExpectAssertion([&] { table.ToData("reward"); }, "Excel::ToData 错误2,Hero_E.xlsm");
    table.Close();
}

TEST_F(ExcelTest, ReadsBeforeOpenAssert) {
    Sheet table;
    // Before `Open` there is no cursor, so every read asserts.
    ExpectAssertion([&] { table.NotEnd(); }, "SRecordset::NotEnd m_pRecordset==NULL");
    ExpectAssertion([&] { table.ToString("name"); }, "SRecordset::ToString m_pRecordset==NULL");
    table.Close();  // nothing open: nothing to do
    EXPECT_FALSE(Workbooks()->IsOpen());
}

}  // namespace
