/*
 * Runs the real server program as a child process against fake peers: a gate, a logic database
 * backed by a copied SQLite file, a log server and an account server, each on its own port. SetUp
 * copies the data folders and the database into a temporary folder, seeds two zones, starts the
 * peers and writes a gate list naming the fake gate; StartServer then writes a Lua file of ports
 * and waits for the start line and a gate registration. The query helpers read what the peers
 * recorded, so tests call them once the server has acted, using Eventually where the reply comes
 * later.
 */
#include "server_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "framework/foundation/code_page.h"
#include "framework/foundation/serialize.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "tools/xlsm_writer/xlsm_writer.h"

namespace korvath_test {

namespace fs = std::filesystem;
using korvath_peers::GateFrame;
using korvath_peers::PeerFrame;
using Talvik::Data;

// Server output is matched in UTF-8, so GBK literals are converted before comparing.
std::string Shown(const char* gbk) {
    return Talvik::AnsiToUtf8(gbk);
}

std::string Text(const Data& d) {
    return Talvik::SSerialize::ToString(d);
}

std::vector<std::string> Keys(const Data& d) {
    std::vector<std::string> keys;
    for (int i = 0; i < d.GetNum(); ++i) {
        keys.push_back(d.GetKey(i)->ToString());
    }
    return keys;
}

// Polls every 10 ms. The deadline is checked only after a failed test, so a test already true
// returns at once, and the result is false only when the last test failed and the deadline had
// passed.
bool Eventually(const std::function<bool()>& test, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!test()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ServerFixture::SetUp() {
    for (const char* part : {"Lua", "Lua_Private", "Excel", "XML"}) {
        fs::copy(fs::path(KORVATH_DATA_DIR) / part, folder_.Path(part),
                 fs::copy_options::recursive);
    }
    fs::copy_file(fs::path(KORVATH_DATA_DIR) / "Korvath.db", folder_.Path("game.db"));
    // The copied database's zones are replaced by exactly two, 5 and 7, so each test starts from a
    // known zone table.
    ExecOnGameDb("delete from QuBiao");
    ExecOnGameDb("insert into QuBiao values(5, 'north', 1, 5)");
    ExecOnGameDb("insert into QuBiao values(7, 'south', 1, 7)");

    // All peers listen before the server is launched, since its settings point it at these ports.
    ASSERT_TRUE(gate_.Start(gatePort_));
    logicDb_.SetDatabase(folder_.Path("game.db"));
    ASSERT_TRUE(logicDb_.Start(logicDbPort_));
    ASSERT_TRUE(log_.Start(logPort_));
    ASSERT_TRUE(account_.Start(accountPort_));

    xlsm_writer::Workbook gates;
    std::string error;
    const std::string source =
        "@sheet\tSheet1\nip\tport\n127.0.0.1\t" + std::to_string(gatePort_) + "\n";
    ASSERT_TRUE(xlsm_writer::ParseSource(source, &gates, &error)) << error;
    ASSERT_TRUE(xlsm_writer::WriteWorkbook(gates, folder_.Path("Excel/GameGate_E.xlsm"), &error))
        << error;
}

// A server still running is asked to quit and given 60 seconds; unlike StopServer, its exit status
// is not checked.
void ServerFixture::TearDown() {
    if (server_) {
        server_->WriteLine("quit");
        server_->Wait(60);
    }
}

// A new connection for each statement, closed afterwards, so the file is not held open between
// calls.
void ServerFixture::ExecOnGameDb(const std::string& sql) {
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    db.OpenSqlServer("", folder_.Path("game.db").c_str(), "sa", "unused", 2);
    db.Exec(sql.c_str());
    db.Close();
}

void ServerFixture::StartServer(const std::string& extra) {
    // Frames of id 0 are counted before launch so the wait below needs one more, which lets a
    // restart wait for its own frame rather than match an earlier one.
    const size_t registrations = gate_.Count(0);
    LaunchServer(extra);
    ASSERT_TRUE(server_->WaitForLine(Shown("服务器启动完毕"), 120)) << server_->Output();
    ASSERT_TRUE(gate_.WaitFrames(0, registrations + 1)) << server_->Output();
}

void ServerFixture::LaunchServer(const std::string& extra, rlim_t fileSizeLimit,
                                 rlim_t descriptorLimit) {
    // The settings point the server at the fake peers and the copied database and give two more
    // ports from FreePort(); extra is appended after them.
    std::ostringstream lua;
    lua << "server_dbserver_port = " << logicDbPort_ << "\n"
        << "server_logserver_port = " << logPort_ << "\n"
        << "server_accountserver_port = " << accountPort_ << "\n"
        << "dbserver_dbname = \"" << folder_.Path("game.db") << "\"\n"
        << "web_korvath_port = " << FreePort() << "\n"
        << "houtai_port = " << FreePort() << "\n"
        << extra;
    folder_.Write("Lua_Private/zz_test.lua", lua.str());
    server_ =
        std::make_unique<ChildProcess>(ProgramPath("korvath"), folder_.Path(),
                                       std::vector<std::string>{}, fileSizeLimit, descriptorLimit);
}

void ServerFixture::StopServer() {
    server_->WriteLine("quit");
    // A clean stop must exit with code 0, the output shown if not; resetting the process keeps
    // TearDown from sending quit again.
    const ProcessResult result = server_->Wait(60);
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    server_.reset();
}

void ServerFixture::RestartServer(const std::string& extra) {
    StopServer();
    StartServer(extra);
}

Data ServerFixture::GameDbRow(const std::string& sql) {
    // What the logic database has received has run first.
    EXPECT_TRUE(logicDb_.WaitStatements(logicDb_.Statements().size()));
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    db.OpenSqlServer("", folder_.Path("game.db").c_str(), "sa", "unused", 2);
    Data row;
    {
        Talvik::SRecordset found = db.Exec(sql.c_str());
        // Only the first row is read; a query with no rows gives an empty Data.
        if (found.NotEnd()) {
            row = found.GetRowData();
        }
    }
    db.Close();
    return row;
}

bool ServerFixture::LogIn(unsigned client, const std::string& key, int zone, Data* reply,
                          int seconds) {
    Data d;
    d["key"] = key;
    d["yuanshiquhao"] = zone;
    // Replies already present (fid 2, protocol 1) are counted so one left from an earlier login is
    // not taken for this one; the request goes out as fid 2, protocol 0.
    const size_t before = RepliesTo(client, 2, 1).size();
    EXPECT_TRUE(gate_.SendClientMsg(client, 2, 0, d));
    const bool came = Eventually([&] { return RepliesTo(client, 2, 1).size() > before; }, seconds);
    // reply receives the newest matching reply; on timeout it is left untouched.
    if (came && reply != nullptr) {
        *reply = RepliesTo(client, 2, 1).back();
    }
    return came;
}

std::vector<Data> ServerFixture::RepliesTo(unsigned client, int fid, int protocol) {
    std::vector<Data> replies;
    for (GateFrame& frame : gate_.Frames()) {
        // A frame of id 2 carries a client message: "id" names the client, "fid" and "protocol"
        // select the message and "d" is its body.
        if (frame.id == 2 && frame.data["id"].ToUInt() == client &&
            frame.data["fid"].ToInt() == fid && frame.data["protocol"].ToInt() == protocol) {
            replies.push_back(frame.data["d"]);
        }
    }
    return replies;
}

std::vector<int64_t> ServerFixture::Loads() {
    std::vector<int64_t> ids;
    for (PeerFrame& frame : logicDb_.Requests()) {
        // Requests of id 7 carry a player id; their order and repeats show which players were
        // loaded and how often.
        if (frame.id == 7) {
            ids.push_back(frame.data["playerid"].ToNumber());
        }
    }
    return ids;
}

size_t ServerFixture::LoadsOf(int64_t playerid) {
    const std::vector<int64_t> ids = Loads();
    return static_cast<size_t>(std::count(ids.begin(), ids.end(), playerid));
}

std::vector<std::string> ServerFixture::StatementsHolding(const std::string& part) {
    std::vector<std::string> found;
    for (const auto& statement : logicDb_.Statements()) {
        if (statement.sql.find(part) != std::string::npos) {
            found.push_back(statement.sql);
        }
    }
    return found;
}

std::vector<GateFrame> ServerFixture::GateFrames(int id) {
    std::vector<GateFrame> found;
    for (GateFrame& frame : gate_.Frames()) {
        if (frame.id == id) {
            found.push_back(frame);
        }
    }
    return found;
}

// Waits up to 20 seconds for the converted line in the server's output.
bool ServerFixture::Printed(const char* gbk) {
    return server_->WaitForLine(Shown(gbk), 20);
}

}  // namespace korvath_test
