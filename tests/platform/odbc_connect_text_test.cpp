/*
 * Checks that BuildServerConnectText and BuildDsnConnectText produce exact ODBC connection text
 * for each kind of driver. It also checks that they refuse input they cannot write, with an error
 * that never repeats the password.
 */
#include "framework/platform/odbc_connect_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Talvik::platform::BuildDsnConnectText;
using Talvik::platform::BuildServerConnectText;
using Talvik::platform::ServerLogin;

TEST(OdbcConnectTextTest, BuildsEachDriversText) {
    struct Case {
        ServerLogin login;
        std::string text;
    };
    // FreeTDS is matched whatever its case. A host "name,port" is split into Server and Port, with
    // 1433 when no port is given. A closing brace inside a value is doubled so the value stays in
    // one braced field. SQLite3 gets only an unbraced Database, and other drivers get no Port.
    const Case cases[] = {
        {{"FreeTDS", "10.0.0.5", "game", "sa", "583917"},
         "Driver={FreeTDS};Server={10.0.0.5};Port=1433;Database={game};Uid={sa};Pwd={583917};"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {{"freetds", "db.local,14330", "game", "sa", "p;w}d"},
         "Driver={freetds};Server={db.local};Port=14330;Database={game};Uid={sa};Pwd={p;w}}d};"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {{"SQLite3", "ignored", "data/game.db", "sa", "583917"},
         "Driver={SQLite3};Database=data/game.db;"},
        {{"ODBC Driver 18 for SQL Server", "h", "d", "u", "p"},
         "Driver={ODBC Driver 18 for SQL Server};Server={h};Database={d};Uid={u};Pwd={p};"},
    };
    for (const Case& c : cases) {
        std::string text;
        std::string error;
        EXPECT_TRUE(BuildServerConnectText(c.login, &text, &error)) << error;
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    std::string error;
    // The DSN form doubles a closing brace the same way: "a}b" becomes "{a}}b}".
    EXPECT_TRUE(BuildDsnConnectText("game", "sa", "a}b", &text, &error));
    EXPECT_EQ(text, "DSN={game};Uid={sa};Pwd={a}}b};");
}

TEST(OdbcConnectTextTest, RefusesWhatItCannotWriteWithoutNamingTheValue) {
    // Refused: no driver; a port that is not digits, is above 65535 (70000) or is empty; a SQLite3
    // path holding ';' that would start another key; and a 1000-byte password.
    const ServerLogin cases[] = {
        {"", "h", "d", "u", "p"},
        {"FreeTDS", "h,14x", "d", "u", "p"},
        {"FreeTDS", "h,70000", "d", "u", "p"},
        {"FreeTDS", "h,", "d", "u", "p"},
        {"SQLite3", "", "a;Driver=x", "u", "p"},
        {"FreeTDS", "h", "d", "u", std::string(1000, 'S')},
    };
    for (const ServerLogin& login : cases) {
        SCOPED_TRACE(login.driver + " " + login.host + " " + login.database.substr(0, 12));
        std::string text;
        std::string error;
        EXPECT_FALSE(BuildServerConnectText(login, &text, &error)) << login.host;
        EXPECT_FALSE(error.empty());
        // The password is 1000 'S' characters, so "SSS" in the error would mean the value was
        // echoed.
        EXPECT_EQ(error.find("SSS"), std::string::npos);
    }
}

}  // namespace
