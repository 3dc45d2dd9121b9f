// Workbooks read through the database cursor: "select * from [Sheet1$]" answered by the
// workbook reader, with the cursor's conversions and its "DB Error" faults.
#include "framework/runtime/db/xlsm_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/db/s_connection.h"
#include "support/data_text.h"
#include "support/excel_folder.h"
#include "support/expect_db_error.h"

namespace {

using korvath_test::DataText;
using korvath_test::ExpectDbError;
using korvath_test::U8;
using Talvik::Data;
using Talvik::SConnection;
using Talvik::SRecordset;

// Each test writes its workbooks from tab-separated text, one line per row, and reads them back
// through its own connection `db_`. In the text, a leading apostrophe makes a text cell and
// `=expr->n` is a formula whose cached value is `n`.
class XlsmSourceTest : public korvath_test::ExcelFolderTest {
  protected:
    // `EXPECT_TRUE` rather than `ASSERT_TRUE` lets a failed open still reach `ReadExcelTable`. In
    // the fault cases below, the throwing open already ends the call and `ExpectDbError` catches
    // it. With `flag` set, the first row is data (see the next test).
    SRecordset Open(const std::string& name, bool flag = false) {
        const std::string path = "Excel/" + name;
        EXPECT_TRUE(db_.OpenExcel(path.c_str(), flag));
        return db_.ReadExcelTable("Sheet1");
    }

    SConnection db_;
};

TEST_F(XlsmSourceTest, SheetRowsComeThroughTheCursor) {
    WriteWorkbook("Hero_E.xlsm", U8(u8"tempid\t名字\tport\tnote\tratio\ttotal\n"
                                    u8"1\t英雄\t8001\t{inline}inline text\t2.5\t=1+2->3\n"
                                    u8"\n"
                                    u8"2\t{runs}Be|ta\t'8002\t\t0.57\t=A3*2->4\n"));
    SRecordset rows = Open("Hero_E.xlsm");
    ASSERT_EQ(rows.GetNum(), 6);
    EXPECT_EQ(rows.GetName(1), "名字");  // GBK, byte-exact
    // `tempid`, `ratio` and `total` hold only numbers and report kind 1. `名字` and `note` hold text
    // and report 0. So does `port`, which mixes the number 8001 with the text '8002.
    const std::vector<int> kinds{1, 0, 0, 0, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows.GetType(i), kinds[static_cast<size_t>(i)]) << rows.GetName(i);

    ASSERT_TRUE(rows.NotEnd());
    EXPECT_EQ(rows.ToString("名字"), "英雄");
    EXPECT_EQ(rows.ToString("port"), "8001");  // a number read as text
    EXPECT_EQ(rows.ToNumber<int>("port"), 8001);
    EXPECT_EQ(rows.ToString("note"), "inline text");
    EXPECT_EQ(rows.ToNumber<int>("ratio"), 2);  // half to even
    EXPECT_DOUBLE_EQ(rows.ToNumber<double>("ratio"), 2.5);
    EXPECT_EQ(rows.ToNumber<int>("total"), 3);  // the formula's cached value
    rows.Next();
    // Row 3 of the text is blank, so a single `Next` already lands on the row with tempid 2.
    ASSERT_TRUE(rows.NotEnd()) << "the empty row is skipped";
    // The cell written as runs split by '|' reads back as the one string "Beta".
    EXPECT_EQ(rows.ToString("名字"), "Beta");
    EXPECT_EQ(rows.ToNumber<int64_t>("port"), 8002);  // text read as a number
    EXPECT_EQ(rows.ToString("note"), "");             // the empty cell
    EXPECT_EQ(rows.ToNumber<int>("note"), 0);
    rows.Next();
    EXPECT_FALSE(rows.NotEnd());

    // Rows are keyed 1, 2 in the order they are read. The empty note of the second row leaves no
    // `note` key. `ratio` shows 2 for 2.5 and 1 for 0.57, the same values `ToNumber<int>` gives.
    EXPECT_EQ(DataText(db_.ExecToData("select * from [Sheet1$]")),
              "{1={tempid=1,名字=\"英雄\",port=\"8001\",note=\"inline text\",ratio=2,total=3},"
              "2={tempid=2,名字=\"Beta\",port=\"8002\",ratio=1,total=4}}");
}

TEST_F(XlsmSourceTest, WithTheFlagSetTheFirstRowIsDataAndColumnsAreNamedF1F2) {
    WriteWorkbook("Gate_E.xlsm", "ip\tport\n'127.0.0.1\t8001\n");
    SRecordset rows = Open("Gate_E.xlsm", true);
    ASSERT_EQ(rows.GetNum(), 2);
    EXPECT_EQ(rows.GetName(0), "F1");
    EXPECT_EQ(rows.GetName(1), "F2");
    // With the header taken as data, "port" and 8001 share column F2 and both come back as text.
    EXPECT_EQ(DataText(rows.GetAllData()),
              "{1={F1=\"ip\",F2=\"port\"},2={F1=\"127.0.0.1\",F2=\"8001\"}}");
}

TEST_F(XlsmSourceTest, BeginReadsAgainAndClosingEndsTheCursor) {
    WriteWorkbook("List_E.xlsm", "id\n1\n2\n");
    SRecordset rows = Open("List_E.xlsm");
    rows.Next();
    EXPECT_EQ(rows.ToNumber<int>("id"), 2);
    // `Begin` rewinds to the first data row after `Next` moved to the second.
    rows.Begin();
    EXPECT_EQ(rows.ToNumber<int>("id"), 1);
    db_.Close();
    EXPECT_FALSE(db_.IsOpen());
    // The cursor outlives its closed connection, but any read through it is then a `DbError`.
    ExpectDbError([&] { rows.NotEnd(); });
}

TEST_F(XlsmSourceTest, FaultsAreDbErrorsNamingTheFileSheetAndCell) {
    WriteWorkbook("Good_E.xlsm", "id\tname\n1\t'abc\n");
    WriteWorkbook("Other_E.xlsm", "@sheet\tOther\nid\n1\n");
    WriteWorkbook("Error_E.xlsm", "id\tv\n1\t{error}#DIV/0!\n");
    // An .xlsm workbook is a zip package, so plain text fails at open with a message naming the
    // file.
    WriteFile("Text_E.xlsm", "not a zip");
    struct Case {
        std::function<void()> call;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {[&] { db_.OpenExcel("Excel/Missing_E.xlsm", false); },
         {"Excel/Missing_E.xlsm", "cannot open the workbook"}},
        {[&] { db_.OpenExcel("Excel/Text_E.xlsm", false); }, {"Excel/Text_E.xlsm"}},
        {[&] { Open("Other_E.xlsm"); }, {"Excel/Other_E.xlsm", "no sheet \"Sheet1\""}},
        {[&] { Open("Error_E.xlsm"); }, {"Excel/Error_E.xlsm", "cell B2", "#DIV/0!"}},
        {[&] { Open("Good_E.xlsm").ToNumber<int>("missing"); }, {"no column named \"missing\""}},
        {[&] { Open("Good_E.xlsm").ToNumber<int>("name"); },
         {"Excel/Good_E.xlsm: sheet \"Sheet1\", cell B2", "\"abc\""}},
        {[&] {
             Open("Good_E.xlsm");
             // Through this connection only `select *` from a sheet is answered. The message shows
             // the accepted form and the SQL given.
             db_.Exec("select id from [Sheet1$]");
         },
         {"select * from [Sheet$]", "SQL: select id from [Sheet1$]"}},
        {[&] {
             Open("Good_E.xlsm");
             db_.BeginTrans();
         },
         {"no transactions"}},
    };
    for (const Case& c : cases) {
        // `ExpectDbError` returns the caught message, which must contain every listed part.
        const std::string shown = ExpectDbError(c.call);
        for (const std::string& part : c.shown)
            EXPECT_NE(shown.find(part), std::string::npos) << part << " in: " << shown;
    }
}

TEST(SheetQueryTest, OnlySelectStarFromASheetIsUnderstood) {
    // Keywords match in any case and may be surrounded by runs of spaces. The sheet name runs from
    // '[' up to the closing "$]", so a ']' inside it stays part of the name.
    const std::vector<std::pair<const char*, const char*>> accepted{
        {"select * from [Sheet1$]", "Sheet1"},
        {"  SELECT  *  FROM  [英雄$] ", "英雄"},
        {"select * from [a]b$]", "a]b"},
    };
    for (const auto& [sql, sheet] : accepted) {
        std::string name;
        EXPECT_TRUE(Talvik::ParseSheetQuery(sql, &name)) << sql;
        EXPECT_EQ(name, sheet);
    }
    for (const char* sql :
         {"select id from [Sheet1$]", "select * from Sheet1", "select * from [Sheet1]",
          "select * from [$]", "select * from [Sheet1$] where id=1", "delete from [Sheet1$]",
          "select*from[Sheet1$]x"}) {
        std::string name;
        EXPECT_FALSE(Talvik::ParseSheetQuery(sql, &name)) << sql;
    }
}

}  // namespace
