// The workbook table registry: registration and loading in order, the failure at
// start-up that ends the sequence, and the all-or-nothing reload.
#include "framework/runtime/loaders/excel_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/db/s_connection.h"
#include "support/excel_folder.h"
#include "support/output_capture.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::U8;
using Talvik::DbError;
using Talvik::Excel;
using Talvik::ExcelManager;
using Talvik::SConnection;
using Talvik::SSingleton;

// One sheet row as `Table::ReadExcel` stores it.
struct Record {
    int value = 0;
    std::string name;
};

// Not a standard exception: what a table's code might throw that nothing expects.
struct UnexpectedThrow {};

// A table keyed by "tempid" as the game's tables are; N tells the singletons apart and
// names the workbook "T<N>_E.xlsm". A "value" of -1 fails the table's own check, -2
// raises a library's exception, -3 something that is no standard exception at all.
template <int N>
class Table : public Excel {
  public:
    Table() : Excel(Name().c_str()) {}

    static std::string Name() { return "T" + std::to_string(N) + "_E.xlsm"; }

    void Clear() override { rows_.clear(); }
    // Each row reads `value` and runs its checks before `name` and `tempid`. A failing row is
    // therefore never stored, while rows read before it stay in `rows_`.
    void ReadExcel() override {
        while (NotEnd()) {
            auto record = std::make_unique<Record>();
            record->value = ToNumber<int>("value");
            if (record->value == -1)
                DataAssert("Table::ReadExcel 错误1");
            if (record->value == -2)
                throw std::out_of_range("value -2 is out of range");
            if (record->value == -3)
                throw UnexpectedThrow();
            record->name = ToString("name");
            // A repeated tempid replaces the earlier row.
            rows_[ToNumber<int>("tempid")] = std::move(record);
            Next();
        }
    }

    // Returns null for an absent key. The pointer stays valid only while that row remains in
    // `rows_`.
    const Record* Get(int key) const {
        auto found = rows_.find(key);
        return found == rows_.end() ? nullptr : found->second.get();
    }
    // "key=value,..." in key order.
    std::string Text() const {
        std::string text;
        for (const auto& [key, record] : rows_)
            text += (text.empty() ? "" : ",") + std::to_string(key) + "=" +
                    std::to_string(record->value);
        return text;
    }

  private:
    // Ordered by key, which gives `Text` its order. The map owns each `Record`.
    std::map<int, std::unique_ptr<Record>> rows_;
};

bool WorkbookOpen() {
    // The connection at index 1 is the one the tables open their workbooks on.
    return SSingleton<SConnection, 1>::Instance()->IsOpen();
}

template <int N>
Table<N>* The() {
    return SSingleton<Table<N>>::Instance();
}

// "tempid\tvalue\tname" followed by one row per pair.
std::string Rows(const std::vector<std::pair<int, int>>& rows) {
    std::string source = "tempid\tvalue\tname\n";
    for (const auto& [key, value] : rows)
        source += std::to_string(key) + "\t" + std::to_string(value) + "\t'n" +
                  std::to_string(key) + "\n";
    return source;
}

class ExcelManagerTest : public korvath_test::ExcelFolderTest {
  protected:
    void SetUp() override {
        ExcelFolderTest::SetUp();
        // Table file names resolve below this folder.
        manager_.SetPath("Excel/");
    }
    void TearDown() override {
        // A failure at start-up leaves the workbook open, so closing it here keeps it from
        // reaching the next test.
        SSingleton<SConnection, 1>::Instance()->Close();
        ExcelFolderTest::TearDown();
    }

    // Registers the three tables 1, 2, 3 with one row each. The tables are singletons
    // that other tests of this program may have filled.
    void AddThree() {
        // The singletons keep rows between tests, so they are emptied before the workbooks are
        // written.
        The<1>()->Clear();
        The<2>()->Clear();
        The<3>()->Clear();
        WriteWorkbook(Table<1>::Name(), Rows({{1, 10}}));
        WriteWorkbook(Table<2>::Name(), Rows({{2, 20}}));
        WriteWorkbook(Table<3>::Name(), Rows({{3, 30}}));
        // `Add` reads the table at once; the next test sees the rows without further calls.
        manager_.Add<Table<1>>();
        manager_.Add<Table<2>>();
        manager_.Add<Table<3>>();
    }

    ExcelManager manager_;
};

TEST_F(ExcelManagerTest, AddRegistersInOrderAndLoadsEachTable) {
    AddThree();
    EXPECT_EQ(manager_.GetTables(), (std::vector<Excel*>{The<1>(), The<2>(), The<3>()}));
    EXPECT_EQ(The<1>()->Text(), "1=10");
    EXPECT_EQ(The<2>()->Get(2)->name, "n2");
    EXPECT_EQ(The<3>()->Text(), "3=30");
    // After a successful load the workbook is closed again.
    EXPECT_FALSE(WorkbookOpen());
}

TEST_F(ExcelManagerTest, AFailureAtStartUpEndsTheSequenceWithTheTableRegistered) {
    WriteWorkbook(Table<4>::Name(), Rows({{1, 10}}));
    // The third row has no tempid: an empty key cell reads as 0; the fourth is text.
    WriteWorkbook(Table<5>::Name(),
                  "tempid\tvalue\tname\n1\t1\t'a\n2\t2\t'b\n\t3\t'c\n'x\t4\t'd\n");
    WriteWorkbook(Table<6>::Name(), Rows({{1, 10}}));
    manager_.Add<Table<4>>();
    {
        OutputCapture capture;
        EXPECT_THROW(manager_.Add<Table<5>>(), DbError);
        EXPECT_NE(capture.ConsoleText().find("Excel/T5_E.xlsm: sheet \"Sheet1\", cell A5"),
                  std::string::npos)
            << capture.ConsoleText();
    }
    // `Table<5>` stays registered though its read failed, and `Table<6>` is never added.
    EXPECT_EQ(manager_.GetTables(), (std::vector<Excel*>{The<4>(), The<5>()}));
    EXPECT_EQ(The<5>()->Text(), "0=3,1=1,2=2") << "the rows before the error stay";
    EXPECT_TRUE(WorkbookOpen()) << "left open until the next workbook opens";
    EXPECT_EQ(The<6>()->Text(), "") << "never read";
}

TEST_F(ExcelManagerTest, TheTablesOwnCheckIsAnAssertionAtStartUp) {
    WriteWorkbook(Table<7>::Name(), Rows({{1, 10}, {2, -1}}));
    OutputCapture capture;
    EXPECT_THROW(manager_.Add<Table<7>>(), int);
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"Table::ReadExcel 错误1", "SASSERT中断"}));
    EXPECT_EQ(The<7>()->Text(), "1=10");
}

TEST_F(ExcelManagerTest, ReLoadReadsTheWorkbooksAsTheyAreNow) {
    AddThree();
    const Record* before = The<1>()->Get(1);
    // Table 1 loses key 1 and gains keys 5 and 6; table 2's workbook is unchanged.
    WriteWorkbook(Table<1>::Name(), Rows({{5, 50}, {6, 60}}));
    WriteWorkbook(Table<3>::Name(), Rows({{3, 31}}));
    // `ReLoad` returns true only when every table read through.
    EXPECT_TRUE(manager_.ReLoad());
    EXPECT_EQ(The<1>()->Text(), "5=50,6=60") << "rows removed from the workbook are gone";
    EXPECT_EQ(The<2>()->Text(), "2=20");
    EXPECT_EQ(The<3>()->Text(), "3=31");
    EXPECT_EQ(manager_.GetTables(), (std::vector<Excel*>{The<1>(), The<2>(), The<3>()}))
        << "the same table objects";
    EXPECT_EQ(The<1>()->GetFileName(), "T1_E.xlsm");
    EXPECT_NE(The<1>()->Get(5), before);
    EXPECT_FALSE(WorkbookOpen());
}

// Table 1 changed, then table 2's workbook broke: nothing changes anywhere.
TEST_F(ExcelManagerTest, ABrokenWorkbookAtReLoadKeepsEveryTablesRows) {
    struct Case {
        const char* what;
        std::string source;  // table 2's workbook; empty: remove it
        const char* shown;
    };
    // Each case breaks only table 2's workbook. `shown` is a part of the console text that names
    // the cause.
    const std::vector<Case> cases{
        {"missing file", "", "Excel/T2_E.xlsm: cannot open the workbook"},
        {"missing sheet", "@sheet\tOther\n" + Rows({{2, 21}}), "no sheet \"Sheet1\""},
        {"missing column", "tempid\tname\n2\t'x\n", "no column named \"value\""},
        {"error cell", "tempid\tvalue\tname\n2\t{error}#N/A\t'x\n", "cell B2"},
        {"text for a number", "tempid\tvalue\tname\n2\t'many\t'x\n", "cell B2"},
        {"not GBK", U8(u8"tempid\tvalue\tname\n2\t21\t'a€\n"), "Excel::ToString 错误1,T2_E.xlsm"},
        {"the table's check", Rows({{2, 21}, {3, -1}}), "Table::ReadExcel 错误1"},
        {"a library's exception", Rows({{2, 21}, {3, -2}}),
         "ExcelManager::ReLoad T2_E.xlsm: value -2 is out of range"},
        {"no standard exception", Rows({{2, -3}}),
         "ExcelManager::ReLoad T2_E.xlsm: an unknown exception"},
    };
    AddThree();
    // Table 1's workbook changes before the loop. If a reload kept partial results, table 1 would
    // show 1=11 after any case.
    WriteWorkbook(Table<1>::Name(), Rows({{1, 11}}));
    for (const Case& c : cases) {
        if (c.source.empty())
            RemoveWorkbook(Table<2>::Name());
        else
            WriteWorkbook(Table<2>::Name(), c.source);
        OutputCapture capture;
        EXPECT_FALSE(manager_.ReLoad()) << c.what;
        const std::string shown = capture.ConsoleText();
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
        // Every failed reload prints this line, which names the failing workbook, whatever the
        // cause.
        EXPECT_NE(shown.find("ExcelManager::ReLoad T2_E.xlsm读取失败,所有表保留原数据"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(shown.find("SASSERT中断"), std::string::npos)
            << c.what << ": outside data never reaches an assertion at reload";
        EXPECT_EQ(The<1>()->Text(), "1=10") << c.what;
        EXPECT_EQ(The<2>()->Text(), "2=20") << c.what;
        EXPECT_EQ(The<3>()->Text(), "3=30") << c.what;
        // Unlike a failure at start-up, a failed reload leaves the workbook closed.
        EXPECT_FALSE(WorkbookOpen()) << c.what;
    }
    // Once table 2's workbook reads again, table 1's pending change arrives in the same reload.
    WriteWorkbook(Table<2>::Name(), Rows({{2, 22}}));
    EXPECT_TRUE(manager_.ReLoad());
    EXPECT_EQ(The<1>()->Text(), "1=11");
    EXPECT_EQ(The<2>()->Text(), "2=22");
}

TEST_F(ExcelManagerTest, OneTableReloadsAloneAllOrNothing) {
    AddThree();
    WriteWorkbook(Table<1>::Name(), Rows({{1, 11}}));
    WriteWorkbook(Table<2>::Name(), Rows({{2, 21}, {4, 41}}));
    EXPECT_TRUE(manager_.ReLoadTable<Table<2>>());
    EXPECT_EQ(The<1>()->Text(), "1=10") << "the other tables are not read";
    EXPECT_EQ(The<2>()->Text(), "2=21,4=41");

    // Without a `value` column the read fails, and table 2 keeps the rows of its last good load.
    WriteWorkbook(Table<2>::Name(), "tempid\n2\n");
    OutputCapture capture;
    EXPECT_FALSE(manager_.ReLoadTable<Table<2>>());
    EXPECT_EQ(The<2>()->Text(), "2=21,4=41");
}

TEST_F(ExcelManagerTest, TheFolderStandsInFrontOfTheFileName) {
    WriteWorkbook(Table<8>::Name(), Rows({{8, 80}}));
    // With an empty folder the file name is used alone, so `T8_E.xlsm` is not found below the
    // working directory.
    manager_.SetPath("");
    OutputCapture capture;
    EXPECT_THROW(manager_.Add<Table<8>>(), DbError);
    EXPECT_NE(capture.ConsoleText().find("T8_E.xlsm: cannot open the workbook"), std::string::npos);
    EXPECT_EQ(capture.ConsoleText().find("Excel/"), std::string::npos);
    manager_.SetPath("Excel/");
    // `Table<8>` stayed registered after its failed `Add`, so `ReLoad` reads it once the folder is
    // set back.
    EXPECT_TRUE(manager_.ReLoad());
    EXPECT_EQ(The<8>()->Text(), "8=80");
}

}  // namespace
