#include "game/core/gate/game_gate_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_msg.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "game/config/game_gate_e.h"
#include "game/core/peers/db_interface.h"
#include "game/core/zone/qubiao_manager.h"
#include "support/data_text.h"
#include "support/excel_table_fixture.h"
#include "support/net_peer.h"
#include "support/output_capture.h"
#include "support/queue_pump.h"
#include "tools/peers/gate_stand_in.h"

namespace {

using korvath_peers::GateFrame;
using korvath_peers::GateStandIn;
using korvath_test::DataText;
using korvath_test::ExcelRow;
using Strings = std::vector<std::string>;
using Talvik::Data;

constexpr uint64_t kWaitMilliseconds = 20000;

unsigned Key(unsigned index, unsigned id) {
    return (index << 24) + id;
}

// The gate links on a network layer, queue and timers of the test's own, against gate
// stand-ins on loopback. The test's thread plays the main loop: Pump hands the link
// events to the manager as the game handler does. What the gates hand on to the game
// (client messages, clients leaving) and the gate-gone hook are written to one log.
class GameGateTest : public korvath_test::ExcelTableTest {
  protected:
    void SetUp() override {
        ExcelTableTest::SetUp();
        net_.Init(2);
        Talvik::Clock::SetForTest(1420077600000);
        Db()->Backlog().SetLimit(StatementBacklog::kDefaultLimitBytes);
        Db()->Backlog().TakeAll();
    }

    void TearDown() override {
        gates_.reset();
        Talvik::SSingleton<GameGate_E>::Instance()->Clear();
        Db()->Backlog().TakeAll();
        Talvik::Clock::ResetForTest();
        ExcelTableTest::TearDown();
    }

    static DBInterface* Db() { return Talvik::SSingleton<DBInterface>::Instance(); }

    // The gate list: one row per address, in order.
    void WriteGates(const std::vector<std::pair<std::string, int>>& rows) {
        std::vector<ExcelRow> sheet{{"ip", "port"}};
        for (const auto& [ip, port] : rows) {
            sheet.push_back({ip, std::to_string(port)});
        }
        WriteSheet("GameGate_E", sheet);
    }

    void LoadGates(const std::vector<std::pair<std::string, int>>& rows) {
        WriteGates(rows);
        GameGate_E* table = Talvik::SSingleton<GameGate_E>::Instance();
        table->Clear();
        Load(table);
    }

    // Stand-ins started at free ports, and the gate list naming them in order.
    void StartStandIns(size_t n) {
        std::vector<std::pair<std::string, int>> rows;
        for (size_t i = 0; i < n; ++i) {
            standIns_.push_back(std::make_unique<GateStandIn>());
            ASSERT_TRUE(standIns_.back()->Start(korvath_test::FreePort()));
            rows.emplace_back("127.0.0.1", standIns_.back()->Port());
        }
        LoadGates(rows);
    }

    void MakeManager() {
        GateContext context;
        context.net = &net_;
        context.queue = &queue_;
        context.timers = &timers_;
        context.zones = &zones_;
        context.clientMsg = [this](unsigned key, int fid, int protocol, Data& d) {
            log_.push_back("msg " + std::to_string(key) + " " + std::to_string(fid) + " " +
                           std::to_string(protocol) + " " + DataText(d));
        };
        context.clientLeave = [this](unsigned key) {
            log_.push_back("leave " + std::to_string(key));
        };
        gates_ = std::make_unique<GameGateManager>(std::move(context));
        gates_->AddGateGoneHook(
            [this](int index) { log_.push_back("gone " + std::to_string(index)); });
    }

    // Hands the queued link events to the manager until done() holds; false after 20 s.
    bool Pump(const std::function<bool()>& done) {
        return korvath_test::PumpQueue(
            queue_, loop_, [this](Talvik::SMsg* msg) { Dispatch(msg); }, done, kWaitMilliseconds);
    }

    // The game handler's gate slots.
    void Dispatch(Talvik::SMsg* msg) {
        switch (msg->GetType()) {
            case Talvik::MSG_CLIENT_SVAR: {
                auto* frame = static_cast<Talvik::SClientSVarMsg*>(msg);
                if (gates_->IsGateClient(frame->client_)) {
                    gates_->OnRecv(frame->id_, frame->data_, frame->client_);
                }
                break;
            }
            case Talvik::MSG_CLIENT_CONNECT:
                ++connects_;
                gates_->OnConnect(static_cast<Talvik::SClientConnectMsg*>(msg)->client_);
                break;
            case Talvik::MSG_CLIENT_FAILD:
                ++fails_;
                gates_->OnConnectFail(static_cast<Talvik::SClientFaildMsg*>(msg)->client_);
                break;
            case Talvik::MSG_CLIENT_CLOSE:
                gates_->OnClose(static_cast<Talvik::SClientCloseMsg*>(msg)->client_);
                break;
            default:
                break;
        }
    }

    bool PumpConnects(int n) {
        return Pump([&] { return connects_ >= n; });
    }

    // Until the log holds the line.
    bool PumpLog(const std::string& line) {
        return Pump([&] {
            for (const std::string& held : log_) {
                if (held == line) {
                    return true;
                }
            }
            return false;
        });
    }

    // A client message that marks how far the gate's frames were handled.
    bool Sentinel(size_t standIn, unsigned index, unsigned id) {
        Data d;
        d["mark"] = static_cast<int>(id);
        // The server may see its link up before the stand-in has taken it.
        if (!standIns_[standIn]->WaitLinks(1) || !standIns_[standIn]->SendClientMsg(id, 9, 9, d)) {
            return false;
        }
        return PumpLog("msg " + std::to_string(Key(index, id)) +
                       " 9 9 {mark=" + std::to_string(id) + "}");
    }

    // The stand-in's frames of one type, as text.
    static Strings FramesOf(GateStandIn& standIn, int id) {
        Strings out;
        for (const GateFrame& frame : standIn.Frames()) {
            if (frame.id == id) {
                out.push_back(DataText(frame.data));
            }
        }
        return out;
    }

    Talvik::NetHelper net_;
    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::STimer timers_{100, 10};
    QubiaoManager zones_{Db()};
    korvath_test::OutputCapture capture_;
    std::vector<std::unique_ptr<GateStandIn>> standIns_;
    std::unique_ptr<GameGateManager> gates_;
    Strings log_;
    int connects_ = 0;
    int fails_ = 0;
};

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// The gates know the server and its zones only from this frame, so it is checked as
// the bytes on the wire: keys in order, the zones under their own numbers.
TEST_F(GameGateTest, TheRegistrationListsTheZonesByteForByte) {
    struct Row {
        const char* name;
        bool withZone;
        const char* hex;
    };
    const std::vector<Row> rows = {
        {"no zone", false, "16 00 00 00 00 00 00 00 0b 2a 73 65 72 76 65 72 74 79 70 65 25 00"},
        {"zone 5 north flag 1", true,
         "3d 00 00 00 00 00 00 00 13 2a 73 65 72 76 65 72 74 79 70 65 25 00 1a 71 75 62 69 61 "
         "6f 0b a5 00 13 12 6e 61 6d 65 16 6e 6f 72 74 68 3a 78 69 61 6e 73 68 69 62 69 61 6f "
         "7a 68 69 25 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.withZone) {
            ASSERT_EQ(zones_.AddQu(5, "north", 1), 0);
        }
        korvath_test::PeerSocket gate = korvath_test::PeerSocket::Listen();
        LoadGates({{"127.0.0.1", gate.Port()}});
        connects_ = 0;
        MakeManager();
        korvath_test::PeerSocket link = gate.Accept();
        ASSERT_TRUE(link.Valid());
        ASSERT_TRUE(PumpConnects(1));
        const std::string header = link.ReadExact(8);
        ASSERT_EQ(header.size(), 8u);
        const uint32_t total =
            static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8;
        EXPECT_EQ(Hex(header + link.ReadExact(total - 8)), row.hex);
        gates_.reset();
    }
}

TEST_F(GameGateTest, KeysNameTheGateAndTheClient) {
    StartStandIns(3);
    MakeManager();
    ASSERT_TRUE(PumpConnects(3));
    GateStandIn& second = *standIns_[1];
    ASSERT_TRUE(second.WaitLinks(1));

    // A message from client 5 of gate 2 comes as key (2 << 24) + 5, and the reply to that
    // key goes to gate 2 with id 5.
    Data request;
    request["x"] = 1;
    ASSERT_TRUE(second.SendClientMsg(5, 4, 1, request));
    ASSERT_TRUE(PumpLog("msg " + std::to_string(Key(2, 5)) + " 4 1 {x=1}"));
    EXPECT_TRUE(gates_->IsOnline(Key(2, 5)));
    EXPECT_FALSE(gates_->IsOnline(Key(1, 5)));
    Data reply;
    reply["code"] = 0;
    gates_->SendToClient(Key(2, 5), 4, 2, &reply);
    gates_->SendToClient(Key(2, 5), 4, 3, nullptr);
    ASSERT_TRUE(second.WaitFrames(2, 2));
    EXPECT_EQ(FramesOf(second, 2), (Strings{"{servertype=1,fid=4,protocol=2,id=5,d={code=0}}",
                                            "{servertype=1,fid=4,protocol=3,id=5}"}));

    // A first message of another type makes the key known too; a leave for a key never
    // seen is still handed on.
    Data other;
    other["id"] = 6;
    ASSERT_TRUE(second.SendFrame(9, other));
    ASSERT_TRUE(second.SendClientLeave(8));
    ASSERT_TRUE(PumpLog("leave " + std::to_string(Key(2, 8))));
    EXPECT_TRUE(gates_->IsOnline(Key(2, 6)));
    EXPECT_FALSE(gates_->IsOnline(Key(2, 8)));

    // A zone added goes to every gate; a killed client leaves and its gate is told.
    ASSERT_EQ(zones_.AddQu(7, "south", 0), 0);
    gates_->Kill(Key(2, 6));
    ASSERT_TRUE(second.WaitFrames(4, 1));
    for (auto& standIn : standIns_) {
        ASSERT_TRUE(standIn->WaitFrames(5, 1));
        EXPECT_EQ(FramesOf(*standIn, 5), (Strings{"{quhao=7,name=\"south\",xianshibiaozhi=0}"}));
    }
    EXPECT_EQ(FramesOf(second, 4), (Strings{"{id=6}"}));
    EXPECT_FALSE(gates_->IsOnline(Key(2, 6)));
    EXPECT_EQ(log_, (Strings{"msg " + std::to_string(Key(2, 5)) + " 4 1 {x=1}",
                             "leave " + std::to_string(Key(2, 8)),
                             "leave " + std::to_string(Key(2, 6))}));
    EXPECT_TRUE(FramesOf(*standIns_[0], 2).empty());
    EXPECT_TRUE(FramesOf(*standIns_[2], 2).empty());
}

// The clients of a dropped link leave, whatever waited on their keys is told, the
// gate tries again 10 s later and registers anew; replies meanwhile are refused.
TEST_F(GameGateTest, ADroppedLinkLosesItsClientsAndReconnectsTenSecondsLater) {
    ASSERT_EQ(zones_.AddQu(5, "north", 1), 0);
    StartStandIns(1);
    GateStandIn& gate = *standIns_[0];
    MakeManager();
    int removed = gates_->AddGateGoneHook([&](int) { ADD_FAILURE() << "a removed hook ran"; });
    gates_->RemoveGateGoneHook(removed);
    ASSERT_TRUE(PumpConnects(1));
    ASSERT_TRUE(Sentinel(0, 1, 9));
    ASSERT_TRUE(Sentinel(0, 1, 5));
    log_.clear();
    // The registration reached the gate before it drops the link.
    ASSERT_TRUE(gate.WaitFrames(0, 1));

    gate.Drop();
    ASSERT_TRUE(PumpLog("gone 1"));
    ASSERT_TRUE(gate.WaitNoLinks());
    EXPECT_EQ(log_, (Strings{"leave " + std::to_string(Key(1, 5)),
                             "leave " + std::to_string(Key(1, 9)), "gone 1"}));
    GameGate* link = gates_->GetGate(1);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->ReconnectPending());
    gates_->SendToClient(Key(1, 5), 2, 1, nullptr);

    Talvik::Clock::AdvanceForTest(9999);
    timers_.Update();
    EXPECT_TRUE(link->ReconnectPending()) << "not before 10 s";
    Talvik::Clock::AdvanceForTest(1);
    timers_.Update();
    EXPECT_FALSE(link->ReconnectPending());
    ASSERT_TRUE(PumpConnects(2));
    ASSERT_TRUE(gate.WaitFrames(0, 2));
    const Strings registrations = FramesOf(gate, 0);
    EXPECT_EQ(registrations[1], registrations[0]);
    EXPECT_EQ(registrations[1], "{servertype=1,qubiao={5={name=\"north\",xianshibiaozhi=1}}}");

    // The client is not known on the new link until it speaks there.
    gates_->SendToClient(Key(1, 5), 2, 2, nullptr);
    EXPECT_FALSE(gates_->IsOnline(Key(1, 5)));
    gates_->SendToClient(Key(7, 5), 2, 3, nullptr);
    const std::string console = capture_.ConsoleText();
    const Strings lines = {"GameGate 127.0.0.1:" + std::to_string(gate.Port()) + "连接关闭",
                           "GameGate::SendToClient 错误1,协议号1",
                           "GameGate::SendToClient 错误2,协议号2",
                           "GameGateManager::SendToClient 错误1,协议号3"};
    for (const std::string& line : lines) {
        EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    }
    EXPECT_TRUE(FramesOf(gate, 2).empty());
}

TEST_F(GameGateTest, ReloadRemovesTheLastGateAndGivesItsIndexToTheNewRow) {
    StartStandIns(4);
    std::vector<std::pair<std::string, int>> rows;
    for (int i = 0; i < 3; ++i) {
        rows.emplace_back("127.0.0.1", standIns_[i]->Port());
    }
    LoadGates(rows);
    MakeManager();
    ASSERT_TRUE(PumpConnects(3));
    ASSERT_TRUE(Sentinel(2, 3, 4));
    log_.clear();

    rows.back().second = standIns_[3]->Port();
    WriteGates(rows);
    gates_->Reload();
    EXPECT_EQ(log_, (Strings{"leave " + std::to_string(Key(3, 4)), "gone 3"}));
    ASSERT_TRUE(standIns_[2]->WaitNoLinks()) << "the removed gate's link is closed";
    ASSERT_EQ(gates_->GetGates().size(), 3u);
    for (int index = 1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(gates_->GetGate(index)->GetPort(), rows[index - 1].second);
    }
    ASSERT_TRUE(PumpConnects(4));
    ASSERT_TRUE(standIns_[3]->WaitFrames(0, 1));
    ASSERT_TRUE(Sentinel(3, 3, 4));
    EXPECT_EQ(standIns_[0]->LinksAccepted(), 1u) << "kept gates keep their links";
}

// What a gate sends is outside input: an id that does not fit a key's 24 bits must not
// name a client of another gate, nor a missing or foreign one any client.
TEST_F(GameGateTest, FramesWithoutAValidIdAreDroppedWithAPrint) {
    StartStandIns(2);
    MakeManager();
    ASSERT_TRUE(PumpConnects(2));
    ASSERT_TRUE(standIns_[0]->WaitLinks(1));
    struct Row {
        const char* name;
        int type;
        Data id;
    };
    const std::vector<Row> rows = {
        {"2^24 + 5 would be gate 2's client 5", 1, Data(int64_t{1} << 24 | 5)},
        {"2^24 in a leave", 3, Data(int64_t{1} << 24)},
        {"negative", 1, Data(-1)},
        {"text", 1, Data("5")},
        {"missing", 3, Data()},
        {"far past 2^32", 1, Data(int64_t{1} << 40 | 5)},
    };
    unsigned mark = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Data frame;
        frame["id"] = row.id;
        frame["fid"] = 2;
        frame["protocol"] = 1;
        log_.clear();
        ASSERT_TRUE(standIns_[0]->SendFrame(row.type, frame));
        ASSERT_TRUE(Sentinel(0, 1, ++mark));
        EXPECT_EQ(log_.size(), 1u) << "only the sentinel went on";
    }
    EXPECT_FALSE(gates_->IsOnline(Key(2, 5)));
    EXPECT_FALSE(gates_->IsOnline(Key(1, 5)));
    const std::string console = capture_.ConsoleText();
    size_t prints = 0;
    for (size_t at = console.find("GameGate::OnRecv 错误1"); at != std::string::npos;
         at = console.find("GameGate::OnRecv 错误1", at + 1)) {
        ++prints;
    }
    EXPECT_EQ(prints, rows.size()) << console;
}

// The codec would raise its assertion on a payload past one frame: such a reply is
// printed and dropped, and the link goes on.
TEST_F(GameGateTest, RepliesPastOneFrameArePrintedNotSent) {
    StartStandIns(1);
    MakeManager();
    ASSERT_TRUE(PumpConnects(1));
    ASSERT_TRUE(Sentinel(0, 1, 5));
    Data huge;
    huge["text"] = std::string(1 << 20, 'a');
    Data wide;
    for (int i = 1; i <= 8192; ++i) {
        wide[i] = i;
    }
    struct Row {
        const char* name;
        Data* d;
    };
    const std::vector<Row> rows = {{"a 1 MiB text", &huge}, {"8192 pairs", &wide}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gates_->SendToClient(Key(1, 5), 2, 7, row.d);
        Data big;
        big["big"] = *row.d;
        gates_->Broadcast(5, big);
    }
    Data small;
    small["code"] = 0;
    gates_->SendToClient(Key(1, 5), 2, 8, &small);
    ASSERT_TRUE(standIns_[0]->WaitFrames(2, 1));
    EXPECT_EQ(FramesOf(*standIns_[0], 2),
              (Strings{"{servertype=1,fid=2,protocol=8,id=5,d={code=0}}"}));
    EXPECT_TRUE(FramesOf(*standIns_[0], 5).empty());
    const Strings lines = capture_.ConsoleLines();
    size_t refused = 0;
    for (const std::string& line : lines) {
        refused += line.find("GameGate::SendToClient 错误3,协议号7") != std::string::npos ? 1 : 0;
        refused += line.find("GameGate::Send 错误1,消息5") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(refused, 2 * rows.size());
}

// A key holds the gate index in 8 bits, and the connect refuses a port of 0 with its
// assertion: such rows get no gate, only a printed line.
TEST_F(GameGateTest, RowsPastIndex255OrWithoutAUsablePortGetNoGate) {
    std::vector<std::pair<std::string, int>> rows{{"bad address", 0}, {"bad address", 70000}};
    for (int i = 0; i < 256; ++i) {
        // An address that does not parse: every connect fails at once, nothing is reached.
        rows.emplace_back("bad address", 1000 + i);
    }
    LoadGates(rows);
    MakeManager();
    ASSERT_EQ(gates_->GetGates().size(), 255u);
    EXPECT_EQ(gates_->GetGates().rbegin()->first, 255);
    EXPECT_EQ(gates_->GetGate(1)->GetPort(), 1000);
    const std::string console = capture_.ConsoleText();
    for (const char* text : {"网关bad address:0的端口无效", "网关bad address:70000的端口无效",
                             "网关编号256超过255,bad address:1255未连接"}) {
        EXPECT_NE(console.find(text), std::string::npos) << text;
    }
    ASSERT_TRUE(Pump([&] { return fails_ >= 255; }));
}

}  // namespace
