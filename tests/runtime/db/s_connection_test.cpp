/*
 * Runs SConnection and SRecordset against an in-memory SQLite database through the SQLite3 ODBC
 * driver, with the clock pinned so that a NULL time reads as kNow. The fixture opens the database
 * and builds a hero table whose three rows cover ordinary values, NULLs, empty text, negative
 * halves and Chinese text; it resets the clock afterwards. The tests cover whole-result reads into
 * Data, per-column readers on the current row, DbErrors for values that do not convert, assertions
 * on bad arguments and closed connections, transactions, cursor rewinding, and a driver that
 * serves one active statement. Expected failures go through ExpectDbError, which returns the shown
 * text, and ExpectAssertion, which takes the expected assertion text.
 */
#include "framework/runtime/db/s_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/date.h"
#include "framework/foundation/quote_sql.h"
#include "framework/runtime/db/db_error.h"
#include "support/data_text.h"
#include "support/expect_assertion.h"
#include "support/expect_db_error.h"
#include "support/output_capture.h"

namespace {

using korvath_test::DataText;
using korvath_test::ExpectAssertion;
using korvath_test::ExpectDbError;
using korvath_test::OutputCapture;
using Talvik::Clock;
using Talvik::Data;
using Talvik::SConnection;
using Talvik::SRecordset;
using Talvik::SYSTEMTIME;

// 2021-06-01 12:00:00 local: what a NULL time reads as.
constexpr const char* kNow = "2021-06-01 12:00:00";

class SConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SYSTEMTIME now;
        now.wYear = 2021;
        now.wMonth = 6;
        now.wDay = 1;
        now.wHour = 12;
        // FromLocal reads the pinned local time, and its result is multiplied by 1000 before it is
        // handed to SetForTest.
        Clock::SetForTest(Clock::FromLocal(now) * 1000);
        db_.SetOdbcDriver("SQLite3");
        // Database :memory: gives each fixture a fresh, empty SQLite database.
        ASSERT_TRUE(db_.OpenSqlServer("", ":memory:", "sa", "unused", 2));
        db_.Exec(
            "create table hero(id integer, name varchar(32), power double, born datetime, "
            "note text)");
        db_.Exec("insert into hero values(1, 'Alice', 2.5, '2015-03-07 08:05:09.750', 'hi')");
        db_.Exec("insert into hero values(2, NULL, 3.5, NULL, NULL)");
        db_.Exec("insert into hero values(3, '', -2.5, '2020-02-29 23:59:59', '中文')");
    }
    void TearDown() override { Clock::ResetForTest(); }

    // Count runs a fresh Exec each time, so it sees the connection's current rows, including those
    // inside an open transaction.
    int64_t Count() {
        SRecordset rows = db_.Exec("select count(*) as n from hero");
        return rows.ToNumber<int64_t>("n");
    }

    SConnection db_;
};

TEST_F(SConnectionTest, ExecToDataGivesEveryRowByItsColumnKinds) {
    const Data rows = db_.ExecToData("select * from hero order by id");
    // In Data, numbers come rounded to integers (2.5 gives 2, 3.5 gives 4, -2.5 gives -2), NULL or
    // empty text is left out, a NULL time reads as kNow, and rows are keyed from 1.
    EXPECT_EQ(DataText(rows),
              "{1={id=1,name=\"Alice\",power=2,born=\"2015-03-07 08:05:09\",note=\"hi\"},"
              "2={id=2,power=4,born=\"" +
                  std::string(kNow) +
                  "\"},"
                  "3={id=3,power=-2,born=\"2020-02-29 23:59:59\",note=\"中文\"}}");
}

TEST_F(SConnectionTest, RowsOfEmptyTextAreSkippedByExecToDataAndLeaveGapsInGetAllData) {
    // Ordered by id desc, the names are '' (id 3), NULL (id 2) and Alice (id 1). ExecToData drops
    // the rows left with nothing and numbers the rest from 1. GetAllData keeps each row's place,
    // so Alice is key 3, and it reads the cursor to its end.
    EXPECT_EQ(DataText(db_.ExecToData("select name from hero order by id desc")),
              "{1={name=\"Alice\"}}");
    SRecordset rows = db_.Exec("select name from hero order by id desc");
    EXPECT_EQ(DataText(rows.GetAllData()), "{3={name=\"Alice\"}}");
    EXPECT_FALSE(rows.NotEnd());
}

TEST_F(SConnectionTest, ReadersConvertTheCurrentRow) {
    SRecordset rows = db_.Exec("select * from hero order by id");
    ASSERT_TRUE(rows.NotEnd());
    EXPECT_EQ(rows.ToString("name"), "Alice");
    EXPECT_EQ(rows.ToString("power"), "2.5");
    EXPECT_EQ(rows.ToString("born"), "2015-03-07 08:05:09");
    EXPECT_EQ(rows.ToNumber<int>("power"), 2);
    EXPECT_EQ(rows.ToNumber<int64_t>("id"), 1);
    EXPECT_DOUBLE_EQ(rows.ToNumber<double>("power"), 2.5);
    EXPECT_EQ(rows.ToNumber<int>("ID"), 1) << "names match as the platform matched them";
    const SYSTEMTIME born = rows.ToTime("born");
    EXPECT_EQ(born.wYear, 2015);
    EXPECT_EQ(born.wSecond, 9);
    // Milliseconds are dropped even though the stored value has them.
    EXPECT_EQ(born.wMilliseconds, 0);
    EXPECT_EQ(born.wDayOfWeek, 6);  // a Saturday

    rows.Next();
    EXPECT_EQ(rows.ToString("name"), "");
    // A NULL value reads as an empty string, and as 0 when read as a number.
    EXPECT_EQ(rows.ToNumber<int>("name"), 0);
    EXPECT_EQ(Talvik::Date::SYSTEMTIME_String(rows.ToTime("born")), kNow);

    rows.Next();
    EXPECT_EQ(rows.ToString("note"), "中文");
    EXPECT_EQ(rows.ToNumber<int>("power"), -2);
    rows.Next();
    EXPECT_FALSE(rows.NotEnd());
}

TEST_F(SConnectionTest, ValuesThatDoNotConvertAndUnknownColumnsAreDbErrors) {
    SRecordset rows = db_.Exec("select * from hero order by id");
    // Each failure names what failed: the number read of name shows the value Alice, while the
    // time read of note and the unknown column show the column name.
    EXPECT_NE(ExpectDbError([&] { rows.ToNumber<int>("name"); }).find("Alice"), std::string::npos);
    EXPECT_NE(ExpectDbError([&] { rows.ToTime("note"); }).find("note"), std::string::npos);
    EXPECT_NE(ExpectDbError([&] { rows.ToString("missing"); }).find("missing"), std::string::npos);
}

// SQLite keeps what was stored whatever the column's declared type: such a value
// converts as its text does, not as the driver's integer or date reading of it.
TEST_F(SConnectionTest, StoredValuesConvertByWhatWasStoredNotByTheDeclaredType) {
    struct Case {
        const char* declared;
        const char* stored;
        const char* text;
        std::optional<int64_t> number;  // none: the conversion fails
    };
    const Case cases[] = {
        {"integer", "2.5", "2.5", 2},
        {"integer", "3.5", "3.5", 4},
        {"integer", "'12abc'", "12abc", std::nullopt},
        {"integer", "-7", "-7", -7},
        {"integer", "9223372036854775807", "9223372036854775807", INT64_MAX},
        {"integer", "NULL", "", 0},
        {"double", "'x1'", "x1", std::nullopt},
        {"double", "-2.5", "-2.5", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declared) + " holding " + c.stored);
        db_.Exec("drop table if exists stored");
        db_.Exec((std::string("create table stored(v ") + c.declared + ")").c_str());
        db_.Exec((std::string("insert into stored values(") + c.stored + ")").c_str());
        SRecordset rows = db_.Exec("select v from stored");
        // Whether the column is declared integer or double, its kind is 1 in every case, whatever
        // was actually stored.
        EXPECT_EQ(rows.GetType(0), 1);
        EXPECT_EQ(rows.ToString("v"), c.text);
        // Where the number read works, GetRowData shows the same rounded number (2.5 gives 2, 3.5
        // gives 4). Where it fails, GetRowData fails as a DbError too.
        if (c.number) {
            EXPECT_EQ(rows.ToNumber<int64_t>("v"), *c.number);
            EXPECT_EQ(DataText(rows.GetRowData()), "{v=" + std::to_string(*c.number) + "}");
        } else {
            ExpectDbError([&] { rows.ToNumber<int64_t>("v"); });
            ExpectDbError([&] { rows.GetRowData(); });
        }
    }
}

TEST_F(SConnectionTest, StoredTimesConvertByWhatWasStored) {
    struct Case {
        const char* stored;
        const char* time;  // null: the conversion fails
    };
    // A datetime column is kind 2. A date alone reads as midnight, and a T separator with no
    // seconds is accepted. Text that is not a time fails both time reads, but it still reads as
    // its own text.
    const Case cases[] = {
        {"'garbage'", nullptr},
        {"'2015-03-07 08:05:09.750'", "2015-03-07 08:05:09"},
        {"'2015-03-07'", "2015-03-07 00:00:00"},
        {"'2015-03-07T08:05'", "2015-03-07 08:05:00"},
        {"NULL", kNow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        db_.Exec("drop table if exists stored");
        db_.Exec("create table stored(t datetime)");
        db_.Exec((std::string("insert into stored values(") + c.stored + ")").c_str());
        SRecordset rows = db_.Exec("select t from stored");
        EXPECT_EQ(rows.GetType(0), 2);
        if (c.time != nullptr) {
            EXPECT_EQ(Talvik::Date::SYSTEMTIME_String(rows.ToTime("t")), c.time);
            EXPECT_EQ(DataText(rows.GetRowData()), std::string("{t=\"") + c.time + "\"}");
        } else {
            ExpectDbError([&] { rows.ToTime("t"); });
            ExpectDbError([&] { rows.GetRowData(); });
            EXPECT_EQ(rows.ToString("t"), "garbage");
        }
    }
}

TEST_F(SConnectionTest, ColumnsHaveNamesAndKinds) {
    SRecordset rows = db_.Exec("select id, name, power, born, note, name as 名字 from hero");
    EXPECT_EQ(rows.GetNum(), 6);
    const std::map<int, std::string> names = rows.GetColumnNames();
    EXPECT_EQ(names,
              (std::map<int, std::string>{
                  {0, "id"}, {1, "name"}, {2, "power"}, {3, "born"}, {4, "note"}, {5, "名字"}}));
    // Kinds follow the declared types: 1 for integer and double, 2 for datetime, and 0 for
    // varchar, text and the aliased name. An index past the last column is a DbError.
    const std::vector<int> kinds = {1, 0, 1, 2, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows.GetType(i), kinds[static_cast<size_t>(i)]) << i;
    ExpectDbError([&] { rows.GetName(6); });
}

TEST_F(SConnectionTest, ARepeatedColumnNameReadsItsFirstColumn) {
    // The second "x" is text: it reads the first "x" (the number) as text, in its place.
    EXPECT_EQ(DataText(db_.ExecToData("select id as x, note as x, power from hero where id = 1")),
              "{1={x=\"1\",power=2}}");
}

TEST_F(SConnectionTest, ABitColumnIsRefused) {
    db_.Exec("create table flags(id integer, on_off bit)");
    db_.Exec("insert into flags values(1, 1)");
    SRecordset rows = db_.Exec("select * from flags");
    const std::string text =
        "SRecordset::GetType 发现其他还未添加的类型,此警告非错误,添加上就可以了";
    // A bit column has no kind, so GetType, GetRowData and ExecToData all raise the assertion with
    // this text.
    ExpectAssertion([&] { rows.GetType(1); }, text);
    ExpectAssertion([&] { rows.GetRowData(); }, text);
    ExpectAssertion([&] { db_.ExecToData("select * from flags"); }, text);
    EXPECT_EQ(rows.ToString("on_off"), "1") << "its value still reads by name";
}

TEST_F(SConnectionTest, BadSqlIsADbError) {
    // The error names the method and the SQL text, and a failing statement leaves the connection
    // open.
    const std::string shown = ExpectDbError([&] { db_.Exec("selec * from hero"); });
    EXPECT_NE(shown.find("SConnection::Exec"), std::string::npos) << shown;
    EXPECT_NE(shown.find("selec * from hero"), std::string::npos) << shown;
    ExpectDbError([&] { db_.Exec("select * from nowhere"); });
    EXPECT_TRUE(db_.IsOpen());
}

TEST_F(SConnectionTest, ClosedConnectionAndMissingArgumentsAssert) {
    // A null SQL text asserts even on an open connection. After Close, each call here asserts
    // under its own method name.
    ExpectAssertion([&] { db_.Exec(nullptr); }, "SRecordset::Exec 参数错误:szSQL==NULL");
    db_.Close();
    EXPECT_FALSE(db_.IsOpen());
    ExpectAssertion([&] { db_.Exec("select 1"); },
                    "SRecordset::Exec 数据库连接未开,szSQL==select 1");
    ExpectAssertion([&] { db_.BeginTrans(); }, "SRecordset::BeginTrans 数据库连接未开");
    ExpectAssertion([&] { db_.CommitTrans(); }, "SRecordset::CommitTrans 数据库连接未开");
    ExpectAssertion([&] { db_.RollbackTrans(); }, "SRecordset::RollbackTrans 数据库连接未开");
    ExpectAssertion([&] { db_.ReadExcelTable(nullptr); },
                    "SRecordset::ReadExcelTable 参数错误:str==NULL");
    char buffer[4];
    ExpectAssertion([&] { db_.ReadImage("select 1", "c", buffer, 4, 1); },
                    "SRecordset::ReadImage 数据库连接未开");
    ExpectAssertion([&] { db_.WriteImage("select 1", "c", buffer, 4, 1); },
                    "SRecordset::WriteImage 数据库连接未开");
}

TEST_F(SConnectionTest, OpenChecksItsArgumentsInOrder) {
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    // Each open form checks its text arguments in the order they are declared, asserting on the
    // first null one, and it does so before the open connection is touched. Open is the exception:
    // the connection is already closed when its check fails.
    const std::vector<Case> cases = {
        {[&] { db_.OpenSqlServer(nullptr, nullptr, nullptr, nullptr, 2); },
         "SRecordset::OpenSqlServer 参数错误:szIP==NULL"},
        {[&] { db_.OpenSqlServer("h", nullptr, nullptr, nullptr, 2); },
         "SRecordset::OpenSqlServer 参数错误:szDbName==NULL"},
        {[&] { db_.OpenSqlServer("h", "d", nullptr, nullptr, 2); },
         "SRecordset::OpenSqlServer 参数错误:szUserName==NULL"},
        {[&] { db_.OpenSqlServer("h", "d", "u", nullptr, 2); },
         "SRecordset::OpenSqlServer 参数错误:szPassword==NULL"},
        {[&] { db_.OpenDSN(nullptr, nullptr, nullptr, 2); },
         "SRecordset::OpenDSN 参数错误:szDSN==NULL"},
        {[&] { db_.OpenDSN("d", nullptr, nullptr, 2); },
         "SRecordset::OpenDSN 参数错误:szUserName==NULL"},
        {[&] { db_.OpenDSN("d", "u", nullptr, 2); },
         "SRecordset::OpenDSN 参数错误:szPassword==NULL"},
        {[&] { db_.OpenExcel(nullptr, false); },
         "SRecordset::OpenExcel 参数错误:strFilePath==NULL"},
    };
    for (const Case& c : cases)
        ExpectAssertion(c.call, c.text);
    EXPECT_TRUE(db_.IsOpen()) << "argument checks come before anything else";
    ExpectAssertion([&] { db_.Open(nullptr, 2); },
                    "SRecordset::Open 参数错误:szConnectString==NULL");
    EXPECT_FALSE(db_.IsOpen()) << "a missing text still closes the open connection";
}

TEST_F(SConnectionTest, UnsupportedOpeningsAndCallsAreDbErrors) {
    // OpenExcel on a missing workbook passes on the workbook reader's message. A connection string
    // alone opens SQLite. Stored procedures and image reads are DbErrors here, but a zero image
    // size asserts first. An over-long connection string is refused, and OpenSqlServer with no
    // driver set fails.
    EXPECT_NE(ExpectDbError([&] {
                  db_.OpenExcel("Excel/Hero_E.xlsm", false);
              }).find("Excel/Hero_E.xlsm: cannot open the workbook"),
              std::string::npos);
    ASSERT_TRUE(db_.Open("Driver=SQLite3;Database=:memory:", 2));
    ExpectDbError([&] { db_.ExecProc("p_load", nullptr); });
    char buffer[4];
    ExpectDbError([&] { db_.ReadImage("select 1", "c", buffer, 4, 1); });
    ExpectAssertion([&] { db_.ReadImage("select 1", "c", buffer, 0, 1); },
                    "SRecordset::ReadImage 参数错误:dw32Size==0");
    ExpectDbError([&] { db_.Open(std::string(1024, 'x').c_str(), 2); });
    SConnection noDriver;
    ExpectDbError([&] { noDriver.OpenSqlServer("h", "d", "u", "p", 2); });
}

TEST_F(SConnectionTest, TransactionsCommitOrRollBack) {
    // BeginTrans returns 1, and a second begin is a DbError. So are a commit or a rollback with no
    // transaction begun. The rolled-back insert leaves 3 rows. The committed id 11 and the
    // auto-committed id 12 then bring the count to 5.
    EXPECT_EQ(db_.BeginTrans(), 1);
    ExpectDbError([&] { db_.BeginTrans(); });
    db_.Exec("insert into hero(id) values(10)");
    EXPECT_EQ(Count(), 4);
    db_.RollbackTrans();
    EXPECT_EQ(Count(), 3);
    ExpectDbError([&] { db_.CommitTrans(); });
    ExpectDbError([&] { db_.RollbackTrans(); });

    db_.BeginTrans();
    db_.Exec("insert into hero(id) values(11)");
    db_.CommitTrans();
    db_.Exec("insert into hero(id) values(12)");  // auto-commit again
    EXPECT_EQ(Count(), 5);
}

TEST_F(SConnectionTest, BeginMovesAMovedCursorBackToItsFirstRow) {
    // This small result is kept in memory. Begin rewinds to the kept rows, so the id 0 inserted
    // later is not seen. Copies share one cursor, which is why copy reads row 1 after rows.Begin.
    // GetAllData runs the cursor to its end; after that Begin does not rewind, and Next or a read
    // is a DbError.
    SRecordset rows = db_.Exec("select id from hero order by id");
    rows.Begin();
    EXPECT_EQ(rows.ToNumber<int>("id"), 1);
    rows.Next();
    EXPECT_EQ(rows.ToNumber<int>("id"), 2);
    SRecordset copy = rows;  // copies share the cursor
    db_.Exec("insert into hero(id) values(0)");
    rows.Begin();
    EXPECT_EQ(copy.ToNumber<int>("id"), 1) << "the rows it had, not the statement run again";
    EXPECT_EQ(DataText(copy.GetAllData()), "{1={id=1},2={id=2},3={id=3}}");
    rows.Begin();
    EXPECT_FALSE(rows.NotEnd()) << "Begin at the end stays there";
    ExpectDbError([&] { rows.Next(); });
    ExpectDbError([&] { rows.ToString("id"); });
}

// A result too large to keep streams: moving back runs the statement again, which is
// all a forward-only cursor can do.
TEST_F(SConnectionTest, BeginRunsALargeResultAgain) {
    db_.Exec("create table big(id integer, pad text)");
    // A recursive CTE builds 6000 rows, each with a 100-digit zero-padded text, enough for this
    // result to stream instead of being kept.
    db_.Exec(
        "with recursive n(x) as (select 1 union all select x + 1 from n where x < 6000) "
        "insert into big select x, printf('%0100d', x) from n");
    SRecordset rows = db_.Exec("select id, pad from big order by id");
    // 5999 calls to Next move from id 1 to id 6000.
    for (int i = 0; i < 5999; ++i)
        rows.Next();
    EXPECT_EQ(rows.ToNumber<int>("id"), 6000);
    // From here on the driver refuses a second active statement, yet the heroes query and the
    // insert still run. rows.Begin then runs its query again and sees the inserted id 0 first,
    // since the query orders by id.
    db_.RefuseSecondActiveStatementForTest(true);
    SRecordset heroes = db_.Exec("select id from hero order by id");
    db_.Exec("insert into big values(0, '')");
    rows.Begin();
    EXPECT_EQ(rows.ToNumber<int>("id"), 0);
    EXPECT_EQ(DataText(heroes.GetAllData()), "{1={id=1},2={id=2},3={id=3}}")
        << "a cursor open when the statement ran again keeps its rows";
}

// The start-up preload's pattern on a driver that serves one open cursor per
// connection: part of one query, then a count and more statements on the same
// connection, and the first query read on afterwards.
TEST_F(SConnectionTest, AStatementRunWhileACursorIsOpenLeavesTheCursorEveryRow) {
    // With only one active statement allowed, each later Exec still leaves the open cursors their
    // rows. players keeps ids 2 and 3 as they stood before the insert. count keeps 3 although id 4
    // was added after it ran.
    db_.RefuseSecondActiveStatementForTest(true);
    SRecordset players = db_.Exec("select id, name from hero order by id");
    EXPECT_EQ(players.ToNumber<int>("id"), 1);
    players.Next();
    SRecordset count = db_.Exec("select count(*) as n from hero");
    db_.Exec("insert into hero(id) values(4)");
    SRecordset added = db_.Exec("select id from hero where id = 4");
    EXPECT_EQ(added.ToNumber<int>("id"), 4);
    EXPECT_EQ(count.ToNumber<int>("n"), 3) << "a count read after the next statement ran";
    EXPECT_EQ(DataText(players.GetAllData()), "{1={id=2},2={id=3}}")
        << "the rest of the partly read query, as it stood before the insert";
    EXPECT_FALSE(players.NotEnd());
    EXPECT_EQ(DataText(db_.ExecToData("select id from hero where id >= 3 order by id")),
              "{1={id=3},2={id=4}}");
}

TEST_F(SConnectionTest, AnEmptyResultEndsAtOnce) {
    // A query that matches no rows and a statement with no result both start at the end. An empty
    // result gives nil Data, and a non-query reports zero columns.
    SRecordset rows = db_.Exec("select * from hero where id > 100");
    EXPECT_FALSE(rows.NotEnd());
    rows.Begin();
    EXPECT_TRUE(rows.GetAllData().IsNil());
    EXPECT_TRUE(db_.ExecToData("select * from hero where id > 100").IsNil());
    SRecordset none = db_.Exec("update hero set power = 1 where id > 100");
    EXPECT_FALSE(none.NotEnd());
    EXPECT_EQ(none.GetNum(), 0);
}

TEST_F(SConnectionTest, ClosingEndsTheCursors) {
    // A cursor closed directly, or one whose connection was closed, answers even NotEnd with a
    // DbError.
    SRecordset rows = db_.Exec("select id from hero");
    rows.Close();
    ExpectDbError([&] { rows.NotEnd(); });
    SRecordset open = db_.Exec("select id from hero");
    db_.Close();
    ExpectDbError([&] { open.NotEnd(); });
}

TEST(SRecordsetTest, AnEmptyCursorAssertsAndClosesQuietly) {
    // A default SRecordset asserts on each call listed here, several of them under another
    // method's name: GetColumnNames asserts as GetNum, and GetType asserts as GetName. Close on it
    // prints nothing.
    SRecordset none;
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[&] { none.GetNum(); }, "SRecordset::GetNum m_pRecordset==NULL"},
        {[&] { none.GetColumnNames(); }, "SRecordset::GetNum m_pRecordset==NULL"},
        {[&] { none.GetName(0); }, "SRecordset::GetName m_pRecordset==NULL"},
        {[&] { none.GetType(0); }, "SRecordset::GetName m_pRecordset==NULL"},
        {[&] { none.Begin(); }, "SRecordset::Begin m_pRecordset==NULL"},
        {[&] { none.NotEnd(); }, "SRecordset::NotEnd m_pRecordset==NULL"},
        {[&] { none.Next(); }, "SRecordset::Next m_pRecordset==NULL"},
        {[&] { none.ToString("a"); }, "SRecordset::ToString m_pRecordset==NULL"},
        {[&] { none.ToNumber<int>("a"); }, "SRecordset::ToNumber m_pRecordset==NULL"},
        {[&] { none.ToTime("a"); }, "SRecordset::ToTime m_pRecordset==NULL"},
    };
    for (const Case& c : cases)
        ExpectAssertion(c.call, c.text);
    OutputCapture capture;
    none.Close();
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

TEST_F(SConnectionTest, MissingColumnNamesAssert) {
    SRecordset rows = db_.Exec("select id from hero");
    // A null column name asserts before any column lookup takes place.
    ExpectAssertion([&] { rows.ToString(nullptr); }, "SRecordset::ToString 参数错误:p==NULL");
    ExpectAssertion([&] { rows.ToNumber<double>(nullptr); },
                    "SRecordset::ToNumber 参数错误:p==NULL");
    ExpectAssertion([&] { rows.ToTime(nullptr); }, "SRecordset::ToTime 参数错误:p==NULL");
}

TEST_F(SConnectionTest, QuotedTextAndLongTextRoundTrip) {
    // QuoteSql makes the hostile text one literal, so it round-trips intact. A count of 5 shows
    // that both inserts landed and the table was not dropped. The long text is 700 repeats of a
    // two-byte GBK character plus one letter.
    const std::string hostile = "O'Neil'); drop table hero;--";
    db_.Exec(("insert into hero(id, note) values(20, " + Talvik::QuoteSql(hostile) + ")").c_str());
    std::string longText;
    for (int i = 0; i < 700; ++i)
        longText += "龙a";  // past one read of the driver, with GBK on both sides of the cut
    db_.Exec(("insert into hero(id, note) values(21, " + Talvik::QuoteSql(longText) + ")").c_str());
    SRecordset rows = db_.Exec("select note from hero where id >= 20 order by id");
    EXPECT_EQ(rows.ToString("note"), hostile);
    rows.Next();
    EXPECT_EQ(rows.ToString("note"), longText);
    EXPECT_EQ(Count(), 5);
}

// A loopback port that nothing listens on: bound to find it, then closed.
int FreeLoopbackPort() {
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one.
    // Once the socket is closed, nothing listens there.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST(SConnectionFreeTdsTest, NothingListeningIsACleanDbErrorThatHidesThePassword) {
    // FreeTDS on a port with no listener fails as a DbError from SConnection::Open, and the
    // connection stays closed. The password holds } and ;, characters special in ODBC connection
    // strings. The shown text must not contain any part of it.
    SConnection db;
    db.SetOdbcDriver("FreeTDS");
    const std::string host = "127.0.0.1," + std::to_string(FreeLoopbackPort());
    const std::string shown =
        ExpectDbError([&] { db.OpenSqlServer(host.c_str(), "game", "sa", "Secret}Pw;", 1); });
    EXPECT_NE(shown.find("SConnection::Open"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Secret"), std::string::npos) << shown;
    EXPECT_FALSE(db.IsOpen());
}

}  // namespace
