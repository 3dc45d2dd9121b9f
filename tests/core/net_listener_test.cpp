#include "game/core/net_listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/net/client.h"
#include "game/core/load/load_manager.h"
#include "game/core/peers/db_interface.h"
#include "support/output_capture.h"

namespace {

using korvath_test::Events;
using Strings = std::vector<std::string>;

// While the statements the logic database server has not taken pass their bound, no
// client message is handled: a change could be answered as done and then not kept.
// Under half the bound, messages go through again.
TEST(NetListenerTest, ClientMessagesStopPastTheBacklogsBoundAndResumeUnderHalf) {
    korvath_test::TestGame game;
    NetListener listener;
    DBInterface* db = Talvik::SSingleton<DBInterface>::Instance();
    db->Backlog().SetLimit(200);
    korvath_test::OutputCapture capture;
    Talvik::Data d;
    d["x"] = 1;

    listener.OnClientMsg(5, 2, 3, d);
    EXPECT_EQ(Events(), (Strings{R"(login.OnMessage 5 3 {["x"]=1})"}));
    Events().clear();

    // The link was never up: every statement waits.
    for (int i = 0; i < 10; ++i) {
        db->Exec("update Player set gold=%d where playerid=1", i);
    }
    ASSERT_TRUE(db->Blocked());
    listener.OnClientMsg(5, 2, 3, d);
    listener.OnClientMsg(6, 2, 3, d);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(db->Backlog().Count(), 10u) << "nothing was dropped";

    while (db->Blocked()) {
        db->Backlog().Pop();
    }
    listener.OnClientMsg(5, 2, 3, d);
    EXPECT_EQ(Events(), (Strings{R"(login.OnMessage 5 3 {["x"]=1})"}));
    const std::string console = capture.ConsoleText();
    EXPECT_NE(console.find("客户端消息被丢弃"), std::string::npos) << console;
    EXPECT_EQ(console.find("客户端消息被丢弃"), console.rfind("客户端消息被丢弃"))
        << "printed once per blocked spell";
}

// Every message of the logic database server reaches the game's reader of it; the same
// message from another peer does not.
TEST(NetListenerTest, OnlyTheLogicDatabaseLinkAnswersLoads) {
    korvath_test::TestGame game;
    NetListener listener;
    LoadManager* loads = Talvik::SSingleton<LoadManager>::Instance();
    loads->ResetForTest();
    loads->SetSenderForTest([](const Talvik::Data&) { return true; });
    struct Waiter {
        void OnLoaded(Player* player, Talvik::Data /*data*/) { calls.push_back(player); }
        std::vector<Player*> calls;
    } waiter;
    const int64_t id = 8200001;
    loads->Load(id, &waiter, &Waiter::OnLoaded);
    Talvik::Data answer;
    answer["playerid"] = id;
    answer["code"] = 1;

    for (Talvik::Client* other : {Talvik::SSingleton<Talvik::Client, 4>::Instance(),
                                  Talvik::SSingleton<Talvik::Client, 0>::Instance()}) {
        listener.OnClientSVar(8, answer, other);
    }
    EXPECT_TRUE(waiter.calls.empty());
    listener.OnClientSVar(8, answer, Talvik::SSingleton<Talvik::Client, 3>::Instance());
    EXPECT_EQ(waiter.calls, std::vector<Player*>{nullptr});
    loads->SetSenderForTest(nullptr);
}

}  // namespace
