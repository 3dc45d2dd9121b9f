// The sends to clients of the logic tree and the player registry, through the process's
// gate manager to a gate stand-in: who is sent to, with which fid, and who is skipped.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_msg.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/net_helper.h"
#include "game/config/game_gate_e.h"
#include "game/core/gate/game_gate_manager.h"
#include "game/core/logic/logic.h"
#include "game/core/net_listener.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/modules/player/base_info.h"
#include "support/data_text.h"
#include "support/excel_table_fixture.h"
#include "support/net_peer.h"
#include "support/queue_pump.h"
#include "tools/peers/gate_stand_in.h"

namespace {

using korvath_peers::GateFrame;
using korvath_peers::GateStandIn;
using Strings = std::vector<std::string>;
using Talvik::Data;

// The process's gate manager is made once, on the first test's gate list; every test
// speaks through the one stand-in it names.
class ClientSendTest : public korvath_test::ExcelTableTest {
  protected:
    static void SetUpTestSuite() { gate_ = new GateStandIn; }
    static void TearDownTestSuite() {
        delete gate_;
        gate_ = nullptr;
    }

    void SetUp() override {
        ExcelTableTest::SetUp();
        // The process's objects in the order the server makes them, so they are
        // destroyed at exit in the reverse: the gates hand clients that leave to the
        // game handler, which must not outlive the console and the loop it uses.
        Talvik::SSingleton<Talvik::KongZhiTai>::Instance();
        Talvik::SSingleton<Talvik::MsgSys>::Instance();
        Talvik::NetHelper* net = Talvik::SSingleton<Talvik::NetHelper>::Instance();
        Talvik::SSingleton<Talvik::STimer>::Instance();
        Talvik::SSingleton<NetListener>::Instance();
        if (!net->IsInit()) {
            net->Init(2);
        }
        if (!gate_->IsStarted()) {
            ASSERT_TRUE(gate_->Start(korvath_test::FreePort()));
        }
        // Whether the manager was made before or now, "gg" links it to the stand-in.
        WriteSheet("GameGate_E", {{"ip", "port"}, {"127.0.0.1", std::to_string(gate_->Port())}});
        gates_ = Talvik::SSingleton<GameGateManager>::Instance();
        gates_->Reload();
        for (const auto& [index, gate] : gates_->GetGates()) {
            if (gate->GetPort() == gate_->Port()) {
                base_ = static_cast<unsigned>(index) << 24;
            }
        }
        ASSERT_NE(base_, 0u);
        GameGate* link = gates_->GetGate(static_cast<int>(base_ >> 24));
        ASSERT_TRUE(Pump([link] { return link->IsUp(); }));
        // Clients 1 to 3 of the gate become known, once the stand-in holds the link.
        ASSERT_TRUE(gate_->WaitLinks(1));
        for (unsigned id = 1; id <= 3; ++id) {
            Data frame;
            frame["id"] = id;
            ASSERT_TRUE(gate_->SendFrame(9, frame));
        }
        const unsigned last = base_ + 3;
        ASSERT_TRUE(Pump([this, last] { return gates_->IsOnline(last); }));
        sentBefore_ = Replies().size();
    }

    void TearDown() override {
        // The link is closed from this side, so no worker reports on it once the
        // stand-in stops after the last test.
        WriteSheet("GameGate_E", {{"ip", "port"}});
        gates_->Reload();
        Talvik::SSingleton<GameGate_E>::Instance()->Clear();
        ExcelTableTest::TearDown();
    }

    // Hands the process queue's gate events to the manager until done() holds.
    static bool Pump(const std::function<bool()>& done) {
        Talvik::MsgSys* queue = Talvik::SSingleton<Talvik::MsgSys>::Instance();
        GameGateManager* gates = Talvik::SSingleton<GameGateManager>::Instance();
        return korvath_test::PumpQueue(
            *queue, *queue->Loop(),
            [gates](Talvik::SMsg* msg) {
                if (msg->GetType() == Talvik::MSG_CLIENT_CONNECT) {
                    gates->OnConnect(static_cast<Talvik::SClientConnectMsg*>(msg)->client_);
                } else if (msg->GetType() == Talvik::MSG_CLIENT_SVAR) {
                    auto* frame = static_cast<Talvik::SClientSVarMsg*>(msg);
                    gates->OnRecv(frame->id_, frame->data_, frame->client_);
                }
            },
            done);
    }

    // Every reply the gate received, "<id> <fid> <protocol>".
    static Strings Replies() {
        Strings out;
        for (GateFrame& frame : gate_->Frames()) {
            if (frame.id == 2) {
                out.push_back(std::to_string(frame.data["id"].ToNumber()) + " " +
                              std::to_string(frame.data["fid"].ToNumber()) + " " +
                              std::to_string(frame.data["protocol"].ToNumber()));
            }
        }
        return out;
    }

    // The replies since the test began, up to a marker reply sent last: the link keeps
    // their order, so once it is in every earlier one is.
    Strings SentByTest() {
        gates_->SendToClient(base_ + 1, 0, 99, nullptr);
        for (size_t n = sentBefore_ + 1;; ++n) {
            if (!gate_->WaitFrames(2, n)) {
                ADD_FAILURE() << "the marker reply never came";
                return {};
            }
            const Strings all = Replies();
            if (all[n - 1] == "1 0 99") {
                return Strings(all.begin() + static_cast<long>(sentBefore_),
                               all.begin() + static_cast<long>(n - 1));
            }
        }
    }

    static GateStandIn* gate_;
    GameGateManager* gates_ = nullptr;
    unsigned base_ = 0;  // the stand-in's gate index << 24
    size_t sentBefore_ = 0;
    korvath_test::TestGame game_;
};

GateStandIn* ClientSendTest::gate_ = nullptr;

TEST_F(ClientSendTest, EachSenderUsesItsOwnNumberAndSkipsPlayersWithoutAConnection) {
    PlayerManager players;
    auto* online = new Player(1001);
    players.AddPlayer(online);
    online->SetSocketID(base_ + 2);
    players.SetSocketPlayer(base_ + 2, online);
    online->SetState(1);
    auto* offline = new Player(1002);
    players.AddPlayer(offline);
    // Bound but not online: only the manager's own send looks at the state.
    auto* bound = new Player(1003);
    players.AddPlayer(bound);
    bound->SetSocketID(base_ + 3);

    Data d;
    d["x"] = 1;
    online->GetLogic<korvath_test::TestLevel>()->SendToClient(1, d);
    offline->GetLogic<korvath_test::TestLevel>()->SendToClient(2, d);
    korvath_test::TestLogin login;
    login.SendToClient(base_ + 1, 3, d);
    korvath_test::TestConfigManager manager;
    manager.SendToClient(online, 4, d);
    manager.SendToClient(offline, 5, d);
    manager.SendToClient(bound, 6, d);
    manager.SendToSet({offline, bound, online}, 7, d);
    manager.SendToList({bound, offline, online}, 8, d);
    manager.SendToPlayer(424242, 9, d);
    players.Broadcast(2, 10, nullptr);

    const std::set<Player*> set{offline, bound, online};
    Strings viaSet;
    for (Player* player : set) {
        if (player != offline) {
            viaSet.push_back(std::to_string(player->GetSocketID() & 0xFFFFFF) + " 3 7");
        }
    }
    Strings expected{"2 11 1", "1 2 3", "2 3 4"};
    expected.insert(expected.end(), viaSet.begin(), viaSet.end());
    expected.insert(expected.end(), {"3 3 8", "2 3 8", "2 2 10"});
    EXPECT_EQ(SentByTest(), expected);
}

// Players carrying only their base information, which holds their zone.
class ZoneLists : public korvath_test::TestLogicLists {
  public:
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override {
        registry.Register<BaseInfo>(player);
    }
};

// A zone's push reaches the online players whose current zone it is, by client key.
TEST_F(ClientSendTest, AZoneBroadcastReachesOnlyTheOnlinePlayersOfThatZone) {
    static const ZoneLists lists;
    korvath_test::TestGame game(&lists);
    PlayerManager players;
    struct Row {
        int64_t playerid;
        int quhao;
        unsigned client;  // 0: not logged in
    };
    const Row rows[] = {{5001, 5, 3}, {7001, 7, 2}, {5002, 5, 1}, {5003, 5, 0}};
    for (const Row& row : rows) {
        auto* player = new Player(row.playerid);
        player->GetLogic<BaseInfo>()->SetQuhao(row.quhao);
        players.AddPlayer(player);
        if (row.client != 0) {
            player->SetSocketID(base_ + row.client);
            players.SetSocketPlayer(base_ + row.client, player);
        }
    }
    Data d;
    d["x"] = 1;
    players.BroadcastQu(5, 8, 3, &d);
    players.BroadcastQu(9, 8, 4, &d);
    EXPECT_EQ(SentByTest(), (Strings{"1 8 3", "3 8 3"}));
}

}  // namespace
