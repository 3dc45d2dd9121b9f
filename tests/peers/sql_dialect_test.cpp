#include "tools/peers/sql_dialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/db/s_connection.h"
#include "peers/peer_fixture.h"
#include "support/data_text.h"
#include "tools/peers/log_stand_in.h"

namespace {

using korvath_peers::TranslateSql;
using Talvik::Data;

// One case: a label for the failure trace, the input and the exact text TranslateSql must return.
struct Form {
    const char* what;
    const char* sql;         // as the server sends it
    const char* translated;  // as SQLite runs it
};

// The order is relied on by the second test: got[i] is matched to kForms[i], and the truncate
// comes after the upper-case insert into Log_HuoYueRenShu. Six entries insert into Log_WebOperate
// (without into, N literal, getdate, GETDATE with blanks, words inside a literal, GBK text), which
// gives the count of 6 checked at the end.
const Form kForms[] = {
    {"insert without into", "insert Log_WebOperate(protocol,gmaccount,data) values('a','b','c')",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('a','b','c')"},
    {"insert without into, upper case", "INSERT Log_HuoYueRenShu(quhao,renshu)values(1,2)",
     "INSERT into Log_HuoYueRenShu(quhao,renshu)values(1,2)"},
    {"insert with into", "insert into Log_EveryHour(quhao,regnum,onlinenum)values(1,2,3)",
     "insert into Log_EveryHour(quhao,regnum,onlinenum)values(1,2,3)"},
    {"N literal", "insert into Log_WebOperate(protocol,gmaccount,data) values(N'x',n'y','N''z')",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('x','y','N''z')"},
    {"getdate", "insert into Log_WebOperate(protocol,gmaccount,data) values('t','g',getdate())",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('t','g',"
     "datetime('now','localtime'))"},
    {"GETDATE with blanks",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('t','g',GETDATE ( ))",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('t','g',"
     "datetime('now','localtime'))"},
    {"isnull", "update Log_EveryHour set regnum=isnull(regnum,0)+1",
     "update Log_EveryHour set regnum=ifnull(regnum,0)+1"},
    {"truncate table", "truncate table Log_HuoYueRenShu", "delete from Log_HuoYueRenShu"},
    {"words inside a literal stay",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('insert x','isnull(','getdate() "
     "truncate table N''a')",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('insert x','isnull(','getdate() "
     "truncate table N''a')"},
    {"names that hold the words stay", "update Log_EveryHour set onlinenum=1 where regnum=0",
     "update Log_EveryHour set onlinenum=1 where regnum=0"},
    {"GBK text stays",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('\xD6\xD0','g','')",
     "insert into Log_WebOperate(protocol,gmaccount,data) values('\xD6\xD0','g','')"},
};

TEST(SqlDialectTest, SqlServerFormsBecomeSqliteOnesOutsideLiterals) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.what);
        EXPECT_EQ(TranslateSql(form.sql), form.translated);
    }
}

TEST(SqlDialectTest, TheLogServerRecordsEachFormUnchangedAndRunsItTranslated) {
    korvath_test::WorkFolder folder;
    korvath_peers::LogStandIn peer;
    // Works on a copy so the built database file is never changed.
    peer.SetDatabase(korvath_test::FreshDatabase(folder, "KorvathLog.db"));
    ASSERT_TRUE(peer.Start(korvath_test::FreePort()));
    korvath_test::PeerSocket link = korvath_test::PeerSocket::Connect(peer.Port());
    ASSERT_TRUE(link.Valid());
    // Counts the frames actually written; WaitStatements and the size check both use it.
    size_t sent = 0;
    for (const Form& form : kForms) {
        Data d;
        d["sql"] = form.sql;
        ASSERT_TRUE(link.WriteAll(korvath_test::DataFrame(0, d)));
        ++sent;
    }
    ASSERT_TRUE(peer.WaitStatements(sent));
    const std::vector<korvath_peers::Statement> got = peer.Statements();
    ASSERT_EQ(got.size(), sent);
    for (size_t i = 0; i < sent; ++i) {
        SCOPED_TRACE(kForms[i].what);
        // The recorded text is the one sent, before translation.
        EXPECT_EQ(got[i].sql, kForms[i].sql);
        EXPECT_TRUE(got[i].ok);
    }
    EXPECT_EQ(peer.Failures(), 0u);
    // Stopped before the test opens the same file itself.
    peer.Stop();

    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    db.OpenSqlServer("", peer.Database().c_str(), "", "", 5);
    // The truncate emptied the table the upper-case insert filled.
    EXPECT_TRUE(db.ExecToData("select * from Log_HuoYueRenShu").IsNil());
    // The row from the N literal form: with the N prefix gone, the stored value matches a plain
    // 'x'.
    EXPECT_EQ(korvath_test::DataText(db.ExecToData(
                  "select protocol,gmaccount from Log_WebOperate where protocol='x'")),
              "{1={protocol=\"x\",gmaccount=\"y\"}}");
    EXPECT_EQ(db.Exec("select count(*) as n from Log_WebOperate").ToNumber<int64_t>("n"), 6);
}

}  // namespace
