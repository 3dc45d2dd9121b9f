#pragma once
// The server as it runs in production, for tests that drive it from outside: the korvath
// program as a child process in a work folder, on the bundled tables and settings and a
// fresh game database, connected to the stand-ins of its gate, logic database, log and
// account servers. A test plays clients through the gate stand-in, types on the console
// and reads what every peer received. The test's own thread only.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "support/net_peer.h"
#include "support/process_runner.h"
#include "support/work_folder.h"
#include "tools/peers/account_stand_in.h"
#include "tools/peers/gate_stand_in.h"
#include "tools/peers/log_stand_in.h"
#include "tools/peers/logic_db_stand_in.h"

namespace korvath_test {

// The GBK text as the server's output shows it.
std::string Shown(const char* gbk);
// The stored text form of a value.
std::string Text(const Talvik::Data& d);
// The keys of a table in their order.
std::vector<std::string> Keys(const Talvik::Data& d);
// Polls until the test holds or the seconds have passed. The test runs outside the
// stand-ins' locks, so it may read their records.
bool Eventually(const std::function<bool()>& test, int seconds = 20);

class ServerFixture : public ::testing::Test {
  protected:
    // The work folder with the bundled data, zones 5 "north" and 7 "south" in the game
    // database, the stand-ins listening and the gate list naming the gate stand-in.
    void SetUp() override;
    // "quit" to a server still running.
    void TearDown() override;

    // Runs one statement on the game database before the server starts.
    void ExecOnGameDb(const std::string& sql);
    // Starts the server with the test's ports (and extra Lua lines) and waits for its
    // registration at the gate.
    void StartServer(const std::string& extra = "");
    // The same without waiting for anything (a start-up that is to end early); the
    // server may write no file past the size limit, as on a full disk, and hold no more
    // descriptors than the descriptor limit.
    void LaunchServer(const std::string& extra = "", rlim_t fileSizeLimit = RLIM_INFINITY,
                      rlim_t descriptorLimit = RLIM_INFINITY);
    // "quit", and the server ends by itself.
    void StopServer();
    // "quit", then the server again on the same game database (and its extra Lua lines).
    void RestartServer(const std::string& extra = "");
    // The first row the query gives on the game database, keyed by column name; nil when
    // there is none, once every statement the logic database received has run.
    Talvik::Data GameDbRow(const std::string& sql);

    // The client's login request on the gate; the reply of kind 1 when one comes.
    bool LogIn(unsigned client, const std::string& key, int zone, Talvik::Data* reply,
               int seconds = 20);
    // The "d" of every reply of message 2 to the client with that fid and kind.
    std::vector<Talvik::Data> RepliesTo(unsigned client, int fid, int protocol);
    // The load requests (message 7) the logic database received, by player id.
    std::vector<int64_t> Loads();
    size_t LoadsOf(int64_t playerid);
    // The statements the logic database ran that hold the text, in order.
    std::vector<std::string> StatementsHolding(const std::string& part);
    // The frames of that message id the gate received, in order.
    std::vector<korvath_peers::GateFrame> GateFrames(int id);
    // Waits until the server printed the line (after the lines waited for before).
    bool Printed(const char* gbk);

    WorkFolder folder_;
    korvath_peers::GateStandIn gate_;
    korvath_peers::LogicDbStandIn logicDb_;
    korvath_peers::LogStandIn log_;
    korvath_peers::AccountStandIn account_;
    int gatePort_ = FreePort();
    int logicDbPort_ = FreePort();
    int logPort_ = FreePort();
    int accountPort_ = FreePort();
    std::unique_ptr<ChildProcess> server_;
};

}  // namespace korvath_test
