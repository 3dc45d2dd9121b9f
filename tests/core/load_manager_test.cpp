#include "game/core/load/load_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/listener.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "game/core/load/msg_db_server.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "peers/peer_fixture.h"
#include "support/data_text.h"
#include "support/output_capture.h"
#include "support/watchdog.h"
#include "support/work_folder.h"
#include "tools/peers/logic_db_stand_in.h"

namespace {

using korvath_test::DataText;
using korvath_test::Events;
using Strings = std::vector<std::string>;
using Talvik::Data;

PlayerManager* Players() {
    return Talvik::SSingleton<PlayerManager>::Instance();
}

LoadManager* Loads() {
    return Talvik::SSingleton<LoadManager>::Instance();
}

// The registry keeps every player for good, so each test takes ids nobody used before.
int64_t FreshId() {
    static int64_t next = 7000000;
    return ++next;
}

std::string Shown(const Player* player) {
    return player == nullptr ? "none" : std::to_string(player->GetPlayerID());
}

// What the callers of a load see, in one ordered log: "<caller> <player> <data>".
class Caller {
  public:
    Caller(std::string name, Strings* log) : name_(std::move(name)), log_(log) {}

    void OnLoaded(Player* player, Data data) {
        log_->push_back(name_ + " " + Shown(player) + " " + DataText(data));
        players_.push_back(player);
    }
    void OnLoadFailed(Data data) { log_->push_back(name_ + " failed " + DataText(data)); }

    std::vector<Player*> players_;

  private:
    std::string name_;
    Strings* log_;
};

// A first login: a player that does not exist is made and registered at once.
class Creator : public Caller {
  public:
    using Caller::Caller;
    void OnLoaded(Player* player, Data data) {
        Caller::OnLoaded(player, data);
        if (player == nullptr) {
            auto* made = new Player(data["playerid"].ToNumber());
            made->GetPLogicManager()->DBReadEmpty();
            Players()->AddPlayer(made);
        }
    }
};

Data WithId(int64_t playerid) {
    Data d;
    d["playerid"] = playerid;
    return d;
}

Data Found(int64_t playerid) {
    Data reply = WithId(playerid);
    reply["code"] = 0;
    reply["player"]["playerid"] = playerid;
    reply["player"]["name"] = "north";
    Data hero;
    hero["id"] = 3;
    reply[5].Push(hero);
    return reply;
}

Data NotFound(int64_t playerid) {
    Data reply = WithId(playerid);
    reply["code"] = 1;
    return reply;
}

void Answer(Data reply) {
    Talvik::SSingleton<Msg_DBServer>::Instance()->OnMsg(DBInterface::DB_QZ_PLAYER_DATA, reply);
}

// The test game's modules, every load request kept instead of sent.
class LoadManagerTest : public ::testing::Test {
  protected:
    LoadManagerTest() {
        Loads()->ResetForTest();
        Loads()->SetSenderForTest([this](const Data& request) {
            sent_.push_back(DataText(request));
            return true;
        });
    }
    ~LoadManagerTest() override {
        Loads()->ResetForTest();
        Loads()->SetSenderForTest(nullptr);
    }

    static std::string Request(int64_t playerid) {
        return "{playerid=" + std::to_string(playerid) +
               ",table={5=\"HeroTable\",6=\"EquipmentTable\",7=\"SkillTable\",15=\"Mail\"}}";
    }

    korvath_test::TestGame game_;
    Strings sent_;
    Strings log_;
};

TEST_F(LoadManagerTest, TwoLoadsBeforeTheAnswerSendOneRequestAndBothRunInOrder) {
    const int64_t id = FreshId();
    Caller first("first", &log_);
    Caller second("second", &log_);
    Data mine;
    mine["socketid"] = 5;
    Loads()->Load(id, &first, &Caller::OnLoaded, &mine);
    Loads()->Load(id, &second, &Caller::OnLoaded);
    EXPECT_EQ(sent_, Strings{Request(id)});
    EXPECT_TRUE(log_.empty());

    Answer(Found(id));
    Player* player = Players()->GetPlayer(id);
    ASSERT_NE(player, nullptr);
    const std::string shown = std::to_string(id);
    EXPECT_EQ(log_, (Strings{"first " + shown + " {socketid=5}", "second " + shown + " nil"}));
    EXPECT_EQ(first.players_, std::vector<Player*>{player});
    EXPECT_EQ(second.players_, std::vector<Player*>{player});
    ASSERT_FALSE(Events().empty());
    EXPECT_NE(Events()[0].find(R"(["name"]="north")"), std::string::npos)
        << "the player was built from the answer: " << Events()[0];
    EXPECT_TRUE(Loads()->GetWaiting().empty());
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(LoadManagerTest, APlayerInMemoryIsHandedOverAtOnceAndNothingIsSent) {
    const int64_t id = FreshId();
    auto* player = new Player(id);
    Players()->AddPlayer(player);
    Caller caller("caller", &log_);
    Data mine;
    mine["page"] = 2;
    Loads()->Load(id, &caller, &Caller::OnLoaded, &mine);
    EXPECT_EQ(log_, Strings{"caller " + std::to_string(id) + " {page=2}"});
    EXPECT_EQ(caller.players_, std::vector<Player*>{player});
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(Loads()->GetWaiting().empty());
}

// Not found: the first login makes the player, the one queued behind it gets that player.
TEST_F(LoadManagerTest, NotFoundTheFirstCallerCreatesAndTheNextGetsThatPlayer) {
    const int64_t id = FreshId();
    Creator first("first", &log_);
    Creator second("second", &log_);
    const Data mine = WithId(id);
    Loads()->Load(id, &first, &Creator::OnLoaded, &mine);
    Loads()->Load(id, &second, &Creator::OnLoaded, &mine);
    Answer(NotFound(id));
    Player* made = Players()->GetPlayer(id);
    ASSERT_NE(made, nullptr);
    const std::string shown = std::to_string(id);
    EXPECT_EQ(log_, (Strings{"first none {playerid=" + shown + "}",
                             "second " + shown + " {playerid=" + shown + "}"}));
    EXPECT_EQ(second.players_, std::vector<Player*>{made});
}

// An answer nobody waits for still builds the player; a repeat of it, or a late "not
// found", never makes a second player of one id.
TEST_F(LoadManagerTest, AStrayAnswerBuildsThePlayerOnceAndRepeatsChangeNothing) {
    const int64_t id = FreshId();
    const size_t before = Players()->GetAllPlayers().size();
    Answer(Found(id));
    Player* player = Players()->GetPlayer(id);
    ASSERT_NE(player, nullptr);
    Events().clear();

    Answer(Found(id));
    Answer(NotFound(id));
    EXPECT_EQ(Players()->GetPlayer(id), player);
    EXPECT_EQ(Players()->GetAllPlayers().size(), before + 1);
    EXPECT_TRUE(Events().empty()) << "nothing was read again";
    EXPECT_TRUE(sent_.empty());

    // Without a player id the answer names nobody: printed, and the waiter keeps waiting.
    const int64_t other = FreshId();
    Caller caller("caller", &log_);
    Loads()->Load(other, &caller, &Caller::OnLoaded);
    korvath_test::OutputCapture capture;
    Data anonymous = Found(other);
    anonymous["playerid"] = "";
    Answer(anonymous);
    EXPECT_NE(capture.ConsoleText().find("加载回复没有playerid"), std::string::npos);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(Loads()->GetWaiting().count(other), 1u);
}

// A failed answer says nothing about the player: nobody may create one (a login that did
// could shadow the real player), so a waiter with an error hook gets that hook and the
// others see the player missing.
TEST_F(LoadManagerTest, AnErrorAnswerBuildsNothingAndNeverLetsALoginCreate) {
    struct Case {
        const char* name;
        std::function<void(Data&)> spoil;
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"code 2", [](Data& r) { r["code"] = 2; }, "code=2"},
        {"code -1", [](Data& r) { r["code"] = -1; }, "code=-1"},
        {"no code", [](Data& r) { r = WithId(r["playerid"].ToNumber()); }, "没有code"},
        {"code as text", [](Data& r) { r["code"] = "0"; }, "没有code"},
        {"found without its row",
         [](Data& r) {
             Data bare = WithId(r["playerid"].ToNumber());
             bare["code"] = 0;
             r = bare;
         },
         "没有player"},
        {"row that is no table", [](Data& r) { r["player"] = 7; }, "没有player"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        log_.clear();
        const int64_t id = FreshId();
        const Data mine = WithId(id);
        Creator login("login", &log_);
        Caller profile("profile", &log_);
        Loads()->Load(id, &login, &Creator::OnLoaded, &mine, &Creator::OnLoadFailed);
        Loads()->Load(id, &profile, &Caller::OnLoaded);

        Data reply = Found(id);
        row.spoil(reply);
        korvath_test::OutputCapture capture;
        Answer(reply);
        const std::string shown = std::to_string(id);
        EXPECT_EQ(log_, (Strings{"login failed {playerid=" + shown + "}", "profile none nil"}));
        EXPECT_EQ(Players()->GetPlayer(id), nullptr);
        EXPECT_NE(capture.ConsoleText().find(row.printed), std::string::npos)
            << capture.ConsoleText();
        EXPECT_TRUE(Loads()->GetWaiting().empty()) << "the answer ends the load";
    }
}

// A player with a stored value that does not read back is an error of the load: the
// player built from the answer is dropped, the login's error hook runs instead of a
// login that would make a new player over the stored one, and nobody finds the player.
TEST_F(LoadManagerTest, AStoredValueThatDoesNotReadBackFailsTheLoad) {
    static const korvath_test::FragileLogicLists lists;
    korvath_test::TestGame game(&lists);
    const size_t before = Players()->GetAllPlayers().size();
    DBInterface* db = Talvik::SSingleton<DBInterface>::Instance();
    const size_t backlog = db->Backlog().Count();
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "waited for" : "nobody waits");
        log_.clear();
        Events().clear();
        const int64_t id = FreshId();
        const Data mine = WithId(id);
        Creator login("login", &log_);
        Caller profile("profile", &log_);
        if (waited) {
            Loads()->Load(id, &login, &Creator::OnLoaded, &mine, &Creator::OnLoadFailed);
            Loads()->Load(id, &profile, &Caller::OnLoaded);
        }
        Data reply = Found(id);
        reply["player"]["name"] = "broken";
        korvath_test::OutputCapture capture;
        Answer(reply);

        const std::string shown = std::to_string(id);
        const Strings expected =
            waited ? Strings{"login failed {playerid=" + shown + "}", "profile none nil"}
                   : Strings{};
        EXPECT_EQ(log_, expected);
        EXPECT_EQ(Players()->GetPlayer(id), nullptr);
        EXPECT_EQ(Players()->GetAllPlayers().size(), before);
        EXPECT_EQ(capture.ConsoleLines(),
                  (Strings{"玩家数据无法读取,playerid=" + shown + ",table=Player,row=" + shown +
                               ",column=fragile",
                           "LoadManager::OnLoad 玩家" + shown + "的数据无法读取,不创建玩家"}));
        EXPECT_FALSE(Events().empty()) << "the player was read, then dropped";
        EXPECT_TRUE(Loads()->GetWaiting().empty()) << "the answer ends the load";
    }
    EXPECT_EQ(db->Backlog().Count(), backlog) << "nothing is written over the row";
    EXPECT_EQ(sent_.size(), 1u) << "one load request, never repeated";
}

TEST_F(LoadManagerTest, ForgettingAGateDropsOnlyTheWaitersOfItsClients) {
    const int64_t shared = FreshId();
    const int64_t lonely = FreshId();
    auto Key = [](unsigned gate, unsigned client) {
        Data d;
        d["socketid"] = (gate << 24) | client;
        return d;
    };
    const Data gate1 = Key(1, 5);
    const Data gate2 = Key(2, 5);
    const Data gate1Again = Key(1, 9);
    Caller a("a", &log_);
    Caller b("b", &log_);
    Caller c("c", &log_);
    Caller d("d", &log_);
    Loads()->Load(shared, &a, &Caller::OnLoaded, &gate1);
    Loads()->Load(shared, &b, &Caller::OnLoaded, &gate2);
    Loads()->Load(shared, &c, &Caller::OnLoaded);
    Loads()->Load(lonely, &d, &Caller::OnLoaded, &gate1Again);

    Loads()->ForgetGate(1);
    EXPECT_EQ(Loads()->GetWaiting().count(lonely), 0u) << "no waiter left, no entry";
    ASSERT_EQ(Loads()->GetWaiting().count(shared), 1u);
    EXPECT_EQ(Loads()->GetWaiting().at(shared).size(), 2u);

    Answer(Found(shared));
    Answer(NotFound(lonely));
    const std::string shown = std::to_string(shared);
    EXPECT_EQ(log_, (Strings{"b " + shown + " {socketid=" + std::to_string((2u << 24) | 5) + "}",
                             "c " + shown + " nil"}));
}

TEST_F(LoadManagerTest, ForgettingAClientDropsOnlyItsWaitersAndItsIdMayWaitAgain) {
    const int64_t shared = FreshId();
    const int64_t lonely = FreshId();
    auto Key = [](unsigned client) {
        Data d;
        d["socketid"] = (1u << 24) | client;
        return d;
    };
    const Data leaving = Key(5);
    const Data staying = Key(6);
    Caller a("a", &log_);
    Caller b("b", &log_);
    Caller c("c", &log_);
    Caller d("d", &log_);
    Caller e("e", &log_);
    // The leaving client asked twice for one player and once for another.
    Loads()->Load(shared, &a, &Caller::OnLoaded, &leaving);
    Loads()->Load(shared, &b, &Caller::OnLoaded, &staying);
    Loads()->Load(shared, &c, &Caller::OnLoaded, &leaving);
    Loads()->Load(shared, &d, &Caller::OnLoaded);
    Loads()->Load(lonely, &e, &Caller::OnLoaded, &leaving);

    Loads()->ForgetClient((1u << 24) | 5);
    EXPECT_EQ(Loads()->GetWaiting().count(lonely), 0u) << "no waiter left, no entry";
    ASSERT_EQ(Loads()->GetWaiting().count(shared), 1u);
    EXPECT_EQ(Loads()->GetWaiting().at(shared).size(), 2u);
    Answer(Found(shared));
    const std::string shown = std::to_string(shared);
    EXPECT_EQ(log_, (Strings{"b " + shown + " {socketid=" + std::to_string((1u << 24) | 6) + "}",
                             "d " + shown + " nil"}));

    // The gate gives the id to a new connection: its own load waits and is answered, and
    // the answered client leaving changes nothing.
    log_.clear();
    Caller f("f", &log_);
    Loads()->Load(lonely, &f, &Caller::OnLoaded, &leaving);
    EXPECT_EQ(sent_, (Strings{Request(shared), Request(lonely), Request(lonely)}));
    Loads()->ForgetClient((1u << 24) | 6);
    Answer(NotFound(lonely));
    EXPECT_EQ(log_, (Strings{"f none {socketid=" + std::to_string((1u << 24) | 5) + "}"}));
}

// The logic database server's link, run by a main loop of the test's: answers go to the
// game's handler, a reconnect replays what waits and then asks again for every load.
class LinkListener : public Talvik::Listener {
  public:
    LinkListener(Talvik::KongZhiTai* console, Talvik::MainThread* loop)
        : Listener(console, loop), loop_(loop) {}

    void OnClientSVar(int id, Data& data, Talvik::Client* /*client*/) override {
        Talvik::SSingleton<Msg_DBServer>::Instance()->OnMsg(id, data);
        StopWhenDone();
    }
    void OnClientClose(Talvik::Client* /*client*/) override {
        closed_ = true;
        StopWhenDone();
    }

    // Runs the loop until done() holds after an event; false when the time ran out.
    bool RunUntil(std::function<bool()> done) {
        done_ = std::move(done);
        korvath_test::Watchdog dog([this] { loop_->Stop(); });
        loop_->Run(this);
        return !dog.Fired();
    }

    bool closed_ = false;

  private:
    void StopWhenDone() {
        if (done_ && done_()) {
            loop_->Stop();
        }
    }

    Talvik::MainThread* loop_;
    std::function<bool()> done_;
};

// A load waits while the link is down: its request, or its answer, went with the old
// link. Once the link is back and the statements made meanwhile have gone first, the
// load is asked again, answered after those statements, and every waiter gets the player.
TEST(LoadManagerLinkTest, OutstandingLoadsAreAskedAgainAfterTheReplay) {
    korvath_test::TestGame game;
    korvath_test::WorkFolder folder;
    korvath_peers::LogicDbStandIn peer;
    peer.SetDatabase(korvath_test::FreshDatabase(folder, "Korvath.db"));
    const int port = korvath_test::FreePort();
    ASSERT_TRUE(peer.Start(port));

    Talvik::MainThread loop;
    Talvik::MsgSys queue{&loop};
    loop.UseQueue(&queue);
    Talvik::NetHelper net;
    net.Init(2);
    Talvik::Client link{&net, &queue};
    Talvik::Client logLink{&net, &queue};
    Talvik::KongZhiTai console(-1, &queue);
    console.Writer().SetSinkForTest([](std::string_view) {});
    LinkListener listener(&console, &loop);
    DBInterface db(&link, &logLink, nullptr, nullptr);
    db.SetReplayedHook([] { Loads()->ResendAll(); });
    Loads()->ResetForTest();
    Loads()->SetSenderForTest([&db](const Data& request) {
        return db.SendRequest(DBInterface::QZ_DB_LOAD_PLAYER, request);
    });
    struct Restore {
        ~Restore() {
            Loads()->ResetForTest();
            Loads()->SetSenderForTest(nullptr);
        }
    } restore;

    const int64_t id = FreshId();
    ASSERT_TRUE(link.Connect("127.0.0.1", port, true));
    db.OnLinkUp();
    db.Exec("insert into Player(playerid,quhao,gold) values(%lld,5,1)", static_cast<long long>(id));
    ASSERT_TRUE(peer.WaitStatements(1));

    // The first answer never comes: held, then its link is gone.
    peer.HoldReplies(true);
    Strings log;
    Caller first("first", &log);
    Caller second("second", &log);
    Loads()->Load(id, &first, &Caller::OnLoaded);
    ASSERT_TRUE(peer.WaitHeld(1));
    peer.DropAfterStatements(1);
    db.Exec("update Player set gold=2 where playerid=%lld", static_cast<long long>(id));
    ASSERT_TRUE(listener.RunUntil([&] { return listener.closed_; }));

    // While down: the change waits, the second caller joins the load, nothing is sent.
    db.Exec("update Player set gold=3 where playerid=%lld", static_cast<long long>(id));
    Loads()->Load(id, &second, &Caller::OnLoaded);
    EXPECT_EQ(db.Backlog().Count(), 1u);
    EXPECT_EQ(peer.Requests().size(), 1u);

    peer.HoldReplies(false);
    ASSERT_TRUE(link.Connect("127.0.0.1", port, true));
    db.OnLinkUp();
    ASSERT_TRUE(listener.RunUntil([&] { return log.size() == 2; }));

    EXPECT_EQ(peer.Requests().size(), 2u);
    Player* player = Players()->GetPlayer(id);
    ASSERT_NE(player, nullptr);
    const std::string shown = std::to_string(id);
    EXPECT_EQ(log, (Strings{"first " + shown + " nil", "second " + shown + " nil"}));
    ASSERT_FALSE(Events().empty());
    EXPECT_NE(Events()[0].find(R"(["gold"]=3)"), std::string::npos)
        << "asked after the replayed change: " << Events()[0];
    EXPECT_TRUE(Loads()->GetWaiting().empty());
}

}  // namespace
