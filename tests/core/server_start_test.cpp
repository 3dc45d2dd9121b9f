// The server as an operator runs it: the bundled tables, a fresh game database, settings
// naming peers on loopback; its start-up and shut-down read back from its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/foundation/code_page.h"
#include "framework/foundation/data.h"
#include "framework/runtime/db/s_connection.h"
#include "support/net_peer.h"
#include "support/process_runner.h"
#include "support/work_folder.h"
#include "tools/peers/account_stand_in.h"
#include "tools/peers/alert_sink.h"
#include "tools/peers/log_stand_in.h"
#include "tools/peers/logic_db_stand_in.h"

namespace {

namespace fs = std::filesystem;
using korvath_test::FreePort;
using korvath_test::PeerSocket;
using korvath_test::ProcessOptions;
using korvath_test::ProcessResult;
using korvath_test::ProgramPath;
using korvath_test::RunProcess;
using korvath_test::WorkFolder;

// Converts the GBK literal with Talvik::AnsiToUtf8, so every expected line is compared in the same
// encoding as the server's captured output.
std::string Shown(const char* gbk) {
    return Talvik::AnsiToUtf8(gbk);
}

// Splits on '\n' only, so a line ending in "\r\n" keeps its '\r', and InOrder's exact comparison
// sees that character. A last line without a newline is still kept, and empty output gives no
// lines.
std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// True when every expected line appears, in this order, among the output's lines.
bool InOrder(const std::string& output, const std::vector<const char*>& expected) {
    // The scan is greedy and only moves forward. Each expected entry must equal a whole output
    // line found after the previous match. Several expected entries can share the same text
    // because each match uses up one output line. An empty expected list is true.
    const std::vector<std::string> lines = Lines(output);
    size_t at = 0;
    for (const char* want : expected) {
        const std::string shown = Shown(want);
        while (at < lines.size() && lines[at] != shown) {
            ++at;
        }
        if (at == lines.size()) {
            return false;
        }
        // Stepping past the matched line is what makes {"正在加载GM账号", "完毕", ..., "完毕"} need two
        // separate "完毕" lines rather than matching one line twice.
        ++at;
    }
    return true;
}

// Unlike InOrder, this matches the text anywhere in the output, even inside a longer line.
bool Has(const ProcessResult& result, const char* gbk) {
    return result.output.find(Shown(gbk)) != std::string::npos;
}

// A scratch server folder: the bundled settings, tables and XML, a game database with
// the preload's tables and one player, and the peers' ports in a last settings file.
class ServerStartTest : public ::testing::Test {
  protected:
    // Copies the bundled Lua, Lua_Private, Excel and XML folders recursively into the scratch
    // folder. Each test then adds its own game.db and writes zz_test.lua on top of them.
    void SetUp() override {
        for (const char* part : {"Lua", "Lua_Private", "Excel", "XML"}) {
            fs::copy(fs::path(KORVATH_DATA_DIR) / part, folder_.Path(part),
                     fs::copy_options::recursive);
        }
    }

    // Opens game.db in the scratch folder through the SQLite3 driver. With withTables false the
    // file gets no tables at all, which is the case ADatabaseWithoutTablesEndsStartUpWithItsError
    // needs.
    void MakeDatabase(bool withTables) {
        Talvik::SConnection db;
        db.SetOdbcDriver("SQLite3");
        db.OpenSqlServer("", folder_.Path("game.db").c_str(), "sa", "unused", 2);
        if (!withTables) {
            return;
        }
        db.Exec(
            "create table Player(playerid bigint not null, name varchar(32) not null default "
            "'', logintime datetime not null default '2000-01-01 00:00:00', quhao int not "
            "null default 1)");
        for (const char* table : {"HeroTable", "EquipmentTable", "SkillTable", "Mail"}) {
            db.Exec((std::string("create table ") + table +
                     "(playerid bigint not null, id int not null)")
                        .c_str());
        }
        // The only player row. The preload steps that StartsInOrderAndSavesOnQuit expects count
        // exactly this one player.
        db.Exec("insert into Player values(1001, 'a', '2015-01-01 10:00:00', 1)");
        db.Exec("create table GM(id bigint primary key, account text, psw text)");
        db.Exec(
            "create table QuBiao(yuanshiquhao int primary key, name text, xianshibiaozhi int, "
            "quhao int)");
        db.Exec("insert into QuBiao values(1, 'one', 1, 1)");
        // The server-wide managers' tables, empty: the settings are seeded from the workbook.
        db.Exec("create table ConfigManager(type int primary key, value int)");
        db.Exec("create table NoticeManager(id int primary key, quhao int, title text, text text)");
        db.Exec(
            "create table PaomadengManager(id int primary key, quhao int, text text, starttime "
            "datetime, endtime datetime, minute int)");
        // The GM rows are inserted last and are empty unless a test set gmRows_. An empty GM table
        // is the case in which the server must add its default account.
        for (const std::string& row : gmRows_) {
            db.Exec(("insert into GM values(" + row + ")").c_str());
        }
    }

    // The ports in a last settings file, then extra.
    void WriteSettings(const std::string& extra = "") {
        // The ports come from the fixture's members as they are at the time of the call. A test
        // that swaps one before Run reaches the server only through this file. The extra text is
        // written after the ports, so within this Lua chunk its assignments overwrite anything set
        // earlier, such as "houtai_ip = nil".
        std::ostringstream lua;
        lua << "server_dbserver_port = " << logicDbPort_ << "\n"
            << "server_logserver_port = " << logPort_ << "\n"
            << "server_accountserver_port = " << accountPort_ << "\n"
            << "dbserver_dbname = \"" << folder_.Path("game.db") << "\"\n"
            << "web_korvath_port = " << webPort_ << "\n"
            << "houtai_port = " << alertPort_ << "\n"
            << extra;
        // Each call replaces the previous file, so a setting or port from one run never carries
        // over into the next.
        folder_.Write("Lua_Private/zz_test.lua", lua.str());
    }

    // The console's only input is "quit", given before the server starts. Each call therefore
    // covers the whole start-up, successful or failed, and the shutdown, with 120 seconds allowed.
    ProcessResult Run(const std::string& extra = "") {
        WriteSettings(extra);
        ProcessOptions options;
        options.input = "quit\n";
        options.timeoutSeconds = 120;
        return RunProcess(ProgramPath("korvath"), folder_.Path(), options);
    }

    // The statements the logic database link carried, read once the server has gone.
    std::vector<std::string> LogicDbStatements() {
        std::vector<std::string> statements;
        // Takes the connection the server opened during the run, which is waiting on the listener.
        // Because the server has already exited, reading ends once its frames run out.
        PeerSocket link = logicDb_.Accept();
        uint32_t id = 0;
        Talvik::Data message;
        while (link.Valid() && korvath_test::ReadDataFrame(link, &id, &message)) {
            // Only frames with message id 0 carry a statement in "sql"; frames with any other id
            // are read and dropped.
            if (id == 0) {
                statements.push_back(message["sql"].ToString());
            }
        }
        return statements;
    }

    WorkFolder folder_;
    // Rows of the GM table, as the values of an insert.
    std::vector<std::string> gmRows_;
    // These are bare listening sockets that never answer. The server's connect still succeeds
    // because the kernel completes it into the listen queue, and that is enough for start-up to
    // pass each peer.
    PeerSocket logicDb_ = PeerSocket::Listen();
    PeerSocket log_ = PeerSocket::Listen();
    PeerSocket account_ = PeerSocket::Listen();
    int logicDbPort_ = logicDb_.Port();
    int logPort_ = log_.Port();
    int accountPort_ = account_.Port();
    // These are only free port numbers with nothing listening. A test that needs a listener on one
    // of them, such as the alert sink, starts it itself.
    int webPort_ = FreePort();
    int alertPort_ = FreePort();
};

TEST_F(ServerStartTest, StartsInOrderAndSavesOnQuit) {
    MakeDatabase(true);
    const ProcessResult result = Run();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_TRUE(InOrder(
        result.output,
        {"正在连接LogicDBServer", "连接LogicDBServer成功", "正在连接LogServer", "连接LogServer成功",
         "正在连接AccountServer", "连接AccountServer成功", "正在连接数据库", "完毕",
         "正在加载GM账号", "完毕", "预加载-------------------------------------------------",
         "步骤1/4     进度10/10   加载了1人", "步骤4/4     进度10/10   加载了1人",
         "正在启动网站监听", "服务器启动完毕", "正在调用GuanFu函数", "完毕"}))
        << result.output;
    EXPECT_FALSE(Has(result, "SASSERT")) << result.output;
    // The number must appear nowhere in the console output, not even inside another line.
    EXPECT_EQ(result.output.find("583917"), std::string::npos) << "the password is never shown";
}

// The GM accounts load at start-up: an empty table gets the default account, a row that
// does not read back is skipped by id; neither the cipher key nor the default password is
// ever shown or logged.
TEST_F(ServerStartTest, GMAccountsLoadWithoutShowingTheirSecrets) {
    // This is the exact statement the server sends on the logic database link when it adds the
    // default GM account. It is counted among the link's statements, not read back from game.db.
    const std::string defaultInsert =
        "insert into GM(id,account,psw) values(1,'qu8',"
        "'6qaMaeF1HG5uFBp2rdBhfvGNNuCghz2yXept2nJj1+i3pCfORMZkIDbDzqsk7NdImzK6BpyCxQ==')";
    struct Row {
        const char* name;
        std::vector<std::string> gmRows;
        std::vector<const char*> printed;
        bool defaultAdded;
    } rows[] = {
        {"empty table", {}, {"正在加载GM账号", "完毕", "服务器启动完毕"}, true},
        {"a bad row",
         {"1,'qu8','6qaMaeF1HG5uFBp2rdBhfvGNNuCghz2yXept2nJj1+i3pCfORMZkIDbDzqsk7NdImzK6BpyCxQ=='",
          "2,'copied','6qaMaeF1HG5uFBp2rdBhfvGNNuCghz2yXept2nJj1+i3pCfORMZkIDbDzqsk7NdImzK6BpyCxQ=="
          "'"},
         {"正在加载GM账号", "EncryptSystem::Get_String 错误3,nPlayerID=2",
          "GM::Load 跳过无法读取的GM账号,id=2", "完毕", "服务器启动完毕"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(folder_.Path("game.db"));
        fs::remove(folder_.Path("Korvath.txt"));
        gmRows_ = row.gmRows;
        MakeDatabase(true);
        const ProcessResult result = Run();
        EXPECT_TRUE(result.ExitedWith(0)) << result.output;
        EXPECT_TRUE(InOrder(result.output, row.printed)) << result.output;
        const std::vector<std::string> sent = LogicDbStatements();
        // The default account is added once when the table is empty, and never when rows already
        // exist, even if one of those rows cannot be read.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), defaultInsert), row.defaultAdded ? 1 : 0);
        const std::string log = folder_.Read("Korvath.txt");
        // Both secrets are checked in the console output and in the log file alike.
        for (const char* secret : {"PRTWZNhfmxyBLUVCGTSNR", "kqvte83mwp571906"}) {
            EXPECT_EQ(result.output.find(secret), std::string::npos) << secret;
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
    }
}

// Each peer is required: start-up ends at the first one down, opening nothing after it,
// and the console still takes "quit".
TEST_F(ServerStartTest, APeerDownEndsStartUpThere) {
    MakeDatabase(true);
    struct Row {
        const char* name;
        int* port;
        const char* failure;
        const char* notReached;
    } rows[] = {
        {"logic database", &logicDbPort_, "连接LogicDBServer失败", "正在连接LogServer"},
        {"log", &logPort_, "连接LogServer失败", "正在连接AccountServer"},
        {"account", &accountPort_, "连接AccountServer失败", "正在连接数据库"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row points at the fixture's port member. A fresh free port with no listener makes
        // that one peer refuse the connection. The old value is restored afterwards so the next
        // row has that peer up again.
        const int kept = *row.port;
        *row.port = FreePort();
        const ProcessResult result = Run();
        *row.port = kept;
        EXPECT_TRUE(result.ExitedWith(0)) << result.output;
        EXPECT_TRUE(Has(result, row.failure)) << result.output;
        EXPECT_FALSE(Has(result, row.notReached)) << result.output;
        // Whichever peer is down, start-up never reaches the game database.
        EXPECT_FALSE(Has(result, "正在连接数据库")) << result.output;
        EXPECT_FALSE(Has(result, "正在启动网站监听")) << result.output;
        // Even after a failed start-up, "quit" still runs the shutdown call.
        EXPECT_TRUE(InOrder(result.output, {"正在调用GuanFu函数", "完毕"})) << result.output;
    }
}

TEST_F(ServerStartTest, ADatabaseWithoutTablesEndsStartUpWithItsError) {
    // The database opens, but the first query fails because no table exists.
    MakeDatabase(false);
    const ProcessResult result = Run();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_TRUE(InOrder(result.output, {"正在连接数据库", "完毕", "DB Error", "服务器启动失败",
                                        "正在调用GuanFu函数", "完毕"}))
        << result.output;
    EXPECT_FALSE(Has(result, "正在启动网站监听")) << result.output;
}

TEST_F(ServerStartTest, AMissingSettingIsNamedBeforeAnythingOpens) {
    MakeDatabase(true);
    // Among them settings that only a login or a save reads.
    const ProcessResult result =
        Run("houtai_ip = nil\ndef_level_hero_6 = nil\ndef_at_minute = nil\n");
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_TRUE(InOrder(result.output, {"服务器启动失败", "正在调用GuanFu函数", "完毕"}))
        << result.output;
    // Each of the three settings must be named in the output, not only the first one found
    // missing.
    for (const char* name : {"houtai_ip", "def_level_hero_6", "def_at_minute"}) {
        EXPECT_NE(result.output.find(name), std::string::npos) << name << "\n" << result.output;
    }
    EXPECT_FALSE(Has(result, "正在连接LogicDBServer")) << result.output;
}

TEST_F(ServerStartTest, AWebPortInUseIsPrintedAndStartUpGoesOn) {
    MakeDatabase(true);
    // The socket keeps listening for the whole run, so the server cannot open its web listener on
    // that port.
    PeerSocket taken = PeerSocket::Listen();
    webPort_ = taken.Port();
    const ProcessResult result = Run();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_TRUE(Has(result, "无法打开")) << result.output;
    EXPECT_TRUE(InOrder(result.output, {"正在启动网站监听", "服务器启动完毕"})) << result.output;
}

// The logic database server drops the link: the back office gets the alert exactly as
// its page expects it, and the link comes back by itself.
TEST_F(ServerStartTest, ADroppedLogicDatabaseLinkAlertsAndComesBack) {
    MakeDatabase(true);
    korvath_peers::LogicDbStandIn logicDb;
    korvath_peers::LogStandIn log;
    korvath_peers::AccountStandIn account;
    korvath_peers::AlertSink alerts;
    logicDbPort_ = FreePort();
    ASSERT_TRUE(logicDb.Start(logicDbPort_));
    logPort_ = FreePort();
    ASSERT_TRUE(log.Start(logPort_));
    accountPort_ = FreePort();
    ASSERT_TRUE(account.Start(accountPort_));
    ASSERT_TRUE(alerts.Start(alertPort_));
    // The settings are written only after every port has been replaced and the alert sink is
    // listening on alertPort_, so the server reaches these peers and nothing else.
    WriteSettings();
    korvath_test::ChildProcess server(ProgramPath("korvath"), folder_.Path());
    ASSERT_TRUE(server.WaitForLine(Shown("服务器启动完毕"), 60)) << server.Output();

    logicDb.Drop();
    ASSERT_TRUE(alerts.WaitRequests(1)) << server.Output();
    // The request is compared byte for byte. The Host header carries the alert port, and
    // Content-Length is body.size(), the byte length of this literal.
    const std::string body =
        "{\"phone\":\"00000000000\",\"str\":\"逻辑服务器与LogicDBServer断开连接\",\"appkey\":\"\","
        "\"sdkappid\":\"\"}";
    EXPECT_EQ(alerts.Requests()[0],
              "POST /YuJing.aspx HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1:" +
                  std::to_string(alertPort_) + "\r\nContent-Type: text/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_TRUE(server.WaitForLine(Shown("警报:逻辑服务器与LogicDBServer断开连接")));
    EXPECT_TRUE(logicDb.WaitAccepted(2)) << server.Output();
    EXPECT_TRUE(server.WaitForLine(Shown("重新连接LogicDBServer成功"))) << server.Output();

    server.WriteLine("quit");
    const ProcessResult result = server.Wait(60);
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    // Quitting after the link has come back sends no further alert.
    EXPECT_EQ(alerts.Requests().size(), 1u) << "one drop, one alert";
}

}  // namespace
