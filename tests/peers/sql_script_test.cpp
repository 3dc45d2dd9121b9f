/*
 * Tests the tools that turn SQL script files into SQLite databases. SplitSqlScript must cut a
 * script at top-level semicolons, and BuildDatabase must leave no file when it fails and must
 * replace an old file when it succeeds. The shipped game and log databases are then checked table
 * by table. ExpectTables opens a file through SConnection and compares a map from column name to
 * the kind the recordset reports against maps built with Numbers and With; the game database is
 * also checked for its seed row and for column defaults.
 */
#include "tools/peers/sql_script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/runtime/db/s_connection.h"
#include "peers/peer_fixture.h"
#include "support/data_text.h"

namespace {

using korvath_peers::BuildDatabase;
using korvath_peers::SplitSqlScript;
using korvath_test::WorkFolder;

// Statements come back trimmed, without the separator and without comments, and empty statements
// are dropped. In "two statements", for example, the newline before the second create is gone.
TEST(SqlScriptTest, AScriptSplitsAtSemicolonsOutsideLiteralsAndComments) {
    struct Row {
        const char* what;
        const char* script;
        std::vector<std::string> statements;
    };
    const Row rows[] = {
        {"two statements",
         "create table a(x int);\ncreate table b(y int);",
         {"create table a(x int)", "create table b(y int)"}},
        {"no final semicolon", "select 1", {"select 1"}},
        {"a semicolon in a literal",
         "insert into a values('x;''y');",
         {"insert into a values('x;''y')"}},
        {"comments and blank statements",
         "-- a comment; still a comment\n;;\nselect 2; -- end",
         {"select 2"}},
        {"a dash pair in a literal", "select '--not a comment'", {"select '--not a comment'"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Comparing whole vectors checks the count and the order, not just the contents.
        EXPECT_EQ(SplitSqlScript(row.script), row.statements);
    }
}

// The second create of the same table fails part way through the script.
TEST(SqlScriptTest, AFailedBuildLeavesNoDatabase) {
    WorkFolder folder;
    folder.Write("bad.sql", "create table a(x int);\ncreate table a(x int);\n");
    std::string error;
    EXPECT_FALSE(BuildDatabase(folder.Path("out.db"), {folder.Path("bad.sql")}, &error));
    // Neither the target nor its .building name may remain, so a half-built file cannot be
    // mistaken for a database.
    EXPECT_FALSE(folder.Exists("out.db"));
    EXPECT_FALSE(folder.Exists("out.db.building"));
    // A missing input file fails too, and the error text names the file.
    EXPECT_FALSE(BuildDatabase(folder.Path("out.db"), {folder.Path("missing.sql")}, &error));
    EXPECT_NE(error.find("missing.sql"), std::string::npos);
}

TEST(SqlScriptTest, ABuiltDatabaseReplacesTheOldFileAndTakesUtf8Text) {
    WorkFolder folder;
    folder.Write("one.sql",
                 "create table a(name varchar(8) not null default '');\n"
                 // UTF-8, as the script files are: 一区.
                 "insert into a(name) values('\xE4\xB8\x80\xE5\x8C\xBA');\n");
    // The target already holds text that is not a database; a successful build must replace it,
    // not open it.
    folder.Write("out.db", "not a database");
    std::string error;
    ASSERT_TRUE(BuildDatabase(folder.Path("out.db"), {folder.Path("one.sql")}, &error)) << error;
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    db.OpenSqlServer("", folder.Path("out.db").c_str(), "", "", 5);
    // The text reads back unchanged, so the script's bytes reach the database without being
    // converted.
    EXPECT_EQ(db.Exec("select name from a").ToString("name"), "一区");
}

// The kinds the server reads each column as: 0 text, 1 number, 2 time.
struct Table {
    const char* name;
    // Column name to kind. Being a map, the comparison ignores column order but catches any extra
    // or missing column.
    std::map<std::string, int> columns;
};

// Each named column is given kind 1 (number).
std::map<std::string, int> Numbers(std::initializer_list<const char*> names) {
    std::map<std::string, int> out;
    for (const char* name : names)
        out[name] = 1;
    return out;
}

// Takes its own copy and adds to it; an entry in `more` overrides a column of the same name.
std::map<std::string, int> With(std::map<std::string, int> columns,
                                std::initializer_list<std::pair<const char*, int>> more) {
    for (const auto& [name, kind] : more)
        columns[name] = kind;
    return columns;
}

// Each table is read with select *, and every reported column's name and type go into one map for
// that table.
void ExpectTables(const std::string& file, const std::vector<Table>& tables) {
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    db.OpenSqlServer("", file.c_str(), "", "", 5);
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        Talvik::SRecordset rows = db.Exec((std::string("select * from ") + table.name).c_str());
        std::map<std::string, int> got;
        for (int i = 0; i < rows.GetNum(); ++i)
            got[rows.GetName(i)] = rows.GetType(i);
        EXPECT_EQ(got, table.columns);
    }
}

// "One zone" is the single QuBiao row checked after the column kinds.
TEST(SqlScriptTest, TheGameDatabaseHasEveryTableWithItsColumnKindsAndOneZone) {
    WorkFolder folder;
    const std::string file = korvath_test::FreshDatabase(folder, "Korvath.db");
    const std::vector<Table> tables = {
        {"Player", With(Numbers({"playerid",
                                 "accountid",
                                 "quhao",
                                 "yuanshiquhao",
                                 "accounttype",
                                 "isforbid",
                                 "level",
                                 "exp",
                                 "gold",
                                 "silver",
                                 "bindgold",
                                 "money",
                                 "viplevel",
                                 "at",
                                 "attime",
                                 "power",
                                 "dex",
                                 "herox",
                                 "checkin",
                                 "checkintime",
                                 "checkinviptime",
                                 "gethero1_num",
                                 "gethero1_time",
                                 "gethero2_time",
                                 "gethero3_time",
                                 "adventuretime"}),
                        {{"name", 0},
                         {"logintime", 2},
                         {"levelreward", 0},
                         {"hero", 0},
                         {"material", 0},
                         {"box", 0},
                         {"stage", 0}})},
        {"HeroTable",
         With(Numbers({"playerid",     "id",       "tempid",       "level",    "exp",
                       "rank",         "potent",   "breakthrough", "star",     "wxjj",
                       "inedia",       "hp",       "attack",       "defend",   "magic",
                       "crit",         "holdcrit", "miss",         "hit",      "shield",
                       "brokenshield", "hpup",     "attackup",     "defendup", "magicup",
                       "weapon",       "armour",   "ornament",     "helm"}),
              {{"skill", 0}, {"drug", 0}, {"drugusenum", 0}})},
        {"EquipmentTable", With(Numbers({"playerid", "id", "type", "tempid", "level", "exp", "rank",
                                         "value", "forginglevel", "forgingexp"}),
                                {{"attribute", 0}, {"attributeup", 0}, {"forging", 0}})},
        {"SkillTable",
         With(Numbers({"playerid", "id", "tempid", "level", "exp", "rank", "researchlevel"}),
              {{"research", 0}, {"data", 0}})},
        {"Mail", With(Numbers({"playerid", "id", "type", "datatype", "ispop", "isoperate"}),
                      {{"title", 0}, {"text", 0}, {"data", 0}, {"time", 2}})},
        {"QuBiao", With(Numbers({"yuanshiquhao", "xianshibiaozhi", "quhao"}), {{"name", 0}})},
        {"GM", With(Numbers({"id"}), {{"account", 0}, {"psw", 0}})},
        {"ConfigManager", Numbers({"type", "value"})},
        {"NoticeManager", With(Numbers({"id", "quhao"}), {{"title", 0}, {"text", 0}})},
        {"PaomadengManager",
         With(Numbers({"id", "quhao", "minute"}), {{"text", 0}, {"starttime", 2}, {"endtime", 2}})},
        {"SnatchFragment", With(Numbers({"quhao"}), {{"data", 0}})},
    };
    // Runs before any insert, so the column kinds here come from the tables' own definitions.
    ExpectTables(file, tables);

    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    db.OpenSqlServer("", file.c_str(), "", "", 5);
    EXPECT_EQ(korvath_test::DataText(db.ExecToData("select * from QuBiao")),
              "{1={yuanshiquhao=1,name=\"一区\",xianshibiaozhi=1,quhao=1}}");
    // The first-login insert names a few columns; the rest read back as the modules
    // expect a new player's: 0, '', level 1 and a login time that parses.
    db.Exec(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
        "bindgold,at) values(1001,1,1,1,1,10,20,30,40)");
    // The first (and only) row, keyed by column name.
    Talvik::Data row = db.Exec("select * from Player").GetRowData();
    EXPECT_EQ(row["logintime"].ToString(), "2000-01-01 00:00:00");
    EXPECT_EQ(row["level"].ToNumber(), 1);
    EXPECT_EQ(row["gold"].ToNumber(), 10);
    EXPECT_EQ(row["viplevel"].ToNumber(), 0);
    EXPECT_FALSE(row.HaveKey("name"));  // an empty text is left out of the row
    EXPECT_FALSE(row.HaveKey("stage"));
}

// Log_WebOperate has only text columns, so its map is written out directly rather than with
// Numbers.
TEST(SqlScriptTest, TheLogDatabaseHasItsThreeTables) {
    WorkFolder folder;
    ExpectTables(korvath_test::FreshDatabase(folder, "KorvathLog.db"),
                 {{"Log_EveryHour", Numbers({"quhao", "regnum", "onlinenum"})},
                  {"Log_HuoYueRenShu", Numbers({"quhao", "renshu"})},
                  {"Log_WebOperate", {{"protocol", 0}, {"gmaccount", 0}, {"data", 0}}}});
}

}  // namespace
