/*
 * Checks how PlayerManager routes client messages by module number before and after a key is bound
 * to a player, how Player::SetState runs the online and offline hooks, what a client leaving does,
 * how AddPlayer keeps players, and how a zone merge moves them. TestGame's test modules and
 * managers record their calls into the shared Events() list, and each test compares that list with
 * an expected order. LogIn binds a player the way the login does and clears Events(), so checks
 * see only what follows it. Merges are also checked against the statements queued on DBInterface's
 * backlog.
 */
#include "game/core/player/player_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/player/base_info.h"

namespace {

using korvath_test::Events;
using korvath_test::TestGame;
using Strings = std::vector<std::string>;
using Talvik::Data;

// In decimal this key is 16777221 (0x01000000 is 16777216, plus 5), which is the number the
// login's recorded events show. kKey + 1 shows as 16777222.
constexpr unsigned kKey = 0x01000005;  // gate 1, its client 5

Data Request() {
    Data d;
    d["x"] = 1;
    return d;
}

// A logged-in player 1001 on kKey, made the way the login binds one.
Player* LogIn(PlayerManager& players) {
    // Adds the player, sets the key both on the player and in the manager's socket map, then sets
    // state 1. The online hooks this fires are cleared from Events(), so callers start from an
    // empty list.
    Player* player = new Player(1001);
    players.AddPlayer(player);
    player->SetSocketID(kKey);
    players.SetSocketPlayer(kKey, player);
    player->SetState(1);
    Events().clear();
    return player;
}

TEST(PlayerManagerRouting, ByFidBeforeAndAfterBinding) {
    struct Case {
        const char* name;
        bool loggedIn;
        int fid;
        Strings events;
    };
    // Before binding, only the login's number 2 reaches anything, and the login sees the raw key.
    // After binding, 2 is dropped, a manager's number gets the player id, and a module's number
    // gets just the protocol. Unregistered, zero, negative and very large numbers are dropped
    // either way.
    const Case cases[] = {
        {"login before binding", false, 2, {R"(login.OnMessage 16777221 0 {["x"]=1})"}},
        {"a module's fid before binding", false, 4, {}},
        {"a manager's fid before binding", false, 3, {}},
        {"login after binding", true, 2, {}},
        {"manager after binding", true, 3, {R"(g3.OnMessage 1001 0 {["x"]=1})"}},
        {"module after binding", true, 4, {R"(m4.OnMessage 0 {["x"]=1})"}},
        {"table module after binding", true, 15, {R"(t15.OnMessage 0 {["x"]=1})"}},
        {"unregistered number", true, 30, {}},
        {"zero", true, 0, {}},
        {"negative", true, -4, {}},
        {"far above", true, 1 << 30, {}},
        {"far above before binding", false, 1 << 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh game and manager, so no binding or recorded event carries over
        // from one case to the next.
        TestGame game;
        PlayerManager players;
        if (c.loggedIn)
            LogIn(players);
        Data d = Request();
        players.OnClientMsg(kKey, c.fid, 0, d);
        EXPECT_EQ(Events(), c.events);
    }
}

TEST(PlayerManagerRouting, AnotherKeyStillGoesToTheLogin) {
    TestGame game;
    PlayerManager players;
    LogIn(players);
    Data d = Request();
    // No player is bound to kKey + 1, so module number 4 is dropped and number 2 goes to the login
    // under that key.
    players.OnClientMsg(kKey + 1, 4, 3, d);
    players.OnClientMsg(kKey + 1, 2, 3, d);
    EXPECT_EQ(Events(), (Strings{R"(login.OnMessage 16777222 3 {["x"]=1})"}));
}

// The test game with a manager under the number of the level module as well.
class SharedNumberLists : public korvath_test::TestLogicLists {
  public:
    // Adds a recording manager under 11, a number the default lists also give a player module
    // (m11), to see which of the two receives the message.
    void RegisterManagers(MLogicManager& registry) const override {
        TestLogicLists::RegisterManagers(registry);
        registry.Register<korvath_test::RecordingManager<11>>();
    }
};

TEST(PlayerOnMessage, AManagerTakesItsNumberBeforeThePlayersModule) {
    SharedNumberLists lists;
    TestGame game(&lists);
    PlayerManager players;
    LogIn(players);
    Data d = Request();
    // Only g11 records, with player id 1001 and protocol 6; the module m11 gets nothing.
    players.OnClientMsg(kKey, 11, 6, d);
    EXPECT_EQ(Events(), (Strings{R"(g11.OnMessage 1001 6 {["x"]=1})"}));
}

TEST(PlayerSetState, HooksRunOnceInOrder) {
    TestGame game;
    PlayerManager players;
    Player* player = new Player(1001);
    players.AddPlayer(player);
    player->SetSocketID(kKey);
    // Setting the same state twice runs the hooks once. The list below is one round: player
    // modules first, then managers with the player id.
    player->SetState(1);
    player->SetState(1);
    EXPECT_TRUE(player->IsOnline());
    EXPECT_EQ(player->GetSocketID(), kKey);
    EXPECT_EQ(Events(), (Strings{"m4.OnOnline", "t5.OnOnline", "m11.OnOnline", "t15.OnOnline",
                                 "g3.OnOnline 1001", "g9.OnOnline 1001"}));
    Events().clear();
    player->SetState(0);
    player->SetState(0);
    EXPECT_FALSE(player->IsOnline());
    EXPECT_EQ(player->GetSocketID(), 0u);
    EXPECT_EQ(Events(), (Strings{"m4.OnOffline", "t5.OnOffline", "m11.OnOffline", "t15.OnOffline",
                                 "g3.OnOffline 1001", "g9.OnOffline 1001"}));
}

TEST(PlayerManagerLeave, UnbindsTellsTheLoginAndTakesThePlayerOffline) {
    TestGame game;
    PlayerManager players;
    Player* player = LogIn(players);
    ASSERT_EQ(players.GetOnlineNum(), 1);
    // Leaving tells the login first, with the key, and then runs the offline hooks. The online
    // count drops and the key no longer maps to a player.
    players.OnClientLeave(kKey);
    EXPECT_EQ(players.GetOnlineNum(), 0);
    EXPECT_EQ(players.GetSocketPlayer(kKey), nullptr);
    EXPECT_FALSE(player->IsOnline());
    EXPECT_EQ(player->GetSocketID(), 0u);
    EXPECT_EQ(Events(), (Strings{"login.OnClientLeave 16777221", "m4.OnOffline", "t5.OnOffline",
                                 "m11.OnOffline", "t15.OnOffline", "g3.OnOffline 1001",
                                 "g9.OnOffline 1001"}));
    // The player stays in memory; later messages on the key go to the login again.
    EXPECT_EQ(players.GetPlayer(1001), player);
    Events().clear();
    // The key is unbound now, so a second leave records nothing.
    players.OnClientLeave(kKey);
    EXPECT_TRUE(Events().empty());
}

TEST(PlayerManagerLeave, AClientWithoutAPlayerReportsNothing) {
    TestGame game;
    PlayerManager players;
    // This player is in memory but was never bound to kKey, so the leave finds no one to report.
    players.AddPlayer(new Player(1001));
    players.OnClientLeave(kKey);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(players.GetOnlineNum(), 0);
}

TEST(PlayerManagerAdd, KeepsEveryPlayerAndCountsOnlyBoundKeys) {
    TestGame game;
    PlayerManager players;
    Player* preloaded = new Player(2001);
    Player* bound = new Player(3001);
    // Only this player carries a socket id when it is added, so it alone counts as online and is
    // mapped from kKey.
    bound->SetSocketID(kKey);
    Player* again = new Player(2001);
    players.AddPlayer(preloaded);
    players.AddPlayer(bound);
    players.AddPlayer(again);
    EXPECT_EQ(players.GetOnlineNum(), 1);
    EXPECT_EQ(players.GetSocketPlayer(kKey), bound);
    // A later player of one id takes its place; both stay in the list of all players.
    EXPECT_EQ(players.GetPlayer(2001), again);
    EXPECT_EQ(players.GetPlayer(4001), nullptr);
    // The by-id map holds 2 entries, with 2001 now pointing to again. The full list keeps all 3 in
    // the order they were added.
    EXPECT_EQ(players.GetPlayers().size(), 2u);
    EXPECT_EQ(players.GetAllPlayers(), (std::vector<Player*>{preloaded, bound, again}));
}

DBInterface* Db() {
    return Talvik::SSingleton<DBInterface>::Instance();
}

// Watches zone merges from a manager's seat: the zones of the watched players and the
// statements waiting for the logic database server when the managers are told.
class ZoneWatch : public korvath_test::RecordingManager<3> {
  public:
    // Runs when the managers are told of a merge. It records the backlog's statement count and the
    // watched players' zones at that moment, which shows what the manager had already done before
    // telling them.
    void HeQu(int from, int to) override {
        RecordingManager::HeQu(from, to);
        std::string seen = "statements " + std::to_string(Db()->Backlog().Count()) + ", zones";
        for (const Player* player : watched_)
            seen += " " + std::to_string(player->GetLogic<BaseInfo>()->GetQuhao());
        korvath_test::Record(GetName(), "saw", seen);
    }
    std::vector<Player*> watched_;
};

// Players with base information; the watch and the notice manager.
class ZoneLists : public korvath_test::TestLogicLists {
  public:
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override {
        registry.Register<BaseInfo>(player);
    }
    void RegisterManagers(MLogicManager& registry) const override {
        registry.Register<ZoneWatch>();
        registry.Register<korvath_test::TestNoticeManager>();
    }
};

// "<zone>: <id> <id>; ..." of the zone map.
std::string Zones(const PlayerManager& players) {
    std::string out;
    for (const auto& [quhao, inZone] : players.GetZonePlayers()) {
        out += (out.empty() ? "" : "; ") + std::to_string(quhao) + ":";
        for (const auto& [playerid, player] : inZone)
            out += " " + std::to_string(playerid);
    }
    return out;
}

// Takes every queued statement off the backlog, so each step sees only what its own merge queued.
Strings Sent() {
    Strings out;
    for (const StatementBacklog::Entry& entry : Db()->Backlog().TakeAll())
        out.push_back(BacklogEntryText(entry));
    return out;
}

TEST(PlayerManagerZones, MergeMovesThePlayersInMemoryBeforeTheStatementAndTheManagers) {
    ZoneLists lists;
    TestGame game(&lists);
    // Restores the default limit and drains any statements already queued, so the first Sent()
    // holds only the first merge's statement.
    Db()->Backlog().SetLimit(StatementBacklog::kDefaultLimitBytes);
    Db()->Backlog().TakeAll();
    PlayerManager players;
    auto add = [&players](int64_t playerid, int quhao) {
        Player* player = new Player(playerid);
        player->GetLogic<BaseInfo>()->SetQuhao(quhao);
        players.AddPlayer(player);
        return player;
    };
    ZoneWatch* watch = Talvik::SSingleton<ZoneWatch>::Instance();
    watch->watched_ = {add(1005, 5), add(2005, 5), add(3007, 7), add(4009, 9)};
    EXPECT_EQ(Zones(players), "5: 1005 2005; 7: 3007; 9: 4009");

    struct Step {
        int from;
        int to;
        const char* zones;
        const char* saw;
    };
    // Traced for 5 into 7: 1005 and 2005 move to zone 7 in memory. When g3 is told, the update is
    // already queued (count 1) and the watched zones read 7 7 7 9; g9 is told after g3. Merging a
    // zone with no loaded players, or a zone into itself, still queues its one statement.
    const Step steps[] = {
        {5, 7, "7: 1005 2005 3007; 9: 4009", "statements 1, zones 7 7 7 9"},
        // No player of zone 3 in memory: the stored ones still move.
        {3, 9, "7: 1005 2005 3007; 9: 4009", "statements 1, zones 7 7 7 9"},
        {7, 9, "9: 1005 2005 3007 4009", "statements 1, zones 9 9 9 9"},
        {9, 9, "9: 1005 2005 3007 4009", "statements 1, zones 9 9 9 9"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.from) + " into " + std::to_string(step.to));
        Events().clear();
        players.HeQu(step.from, step.to);
        EXPECT_EQ(Zones(players), step.zones);
        const std::string heQu = std::to_string(step.from) + " " + std::to_string(step.to);
        EXPECT_EQ(Events(), (Strings{"g3.HeQu " + heQu, std::string("g3.saw ") + step.saw,
                                     "g9.HeQu " + heQu}));
        EXPECT_EQ(Sent(), Strings{"update Player set quhao=" + std::to_string(step.to) +
                                  " where quhao=" + std::to_string(step.from)});
    }
    // ZoneWatch is a singleton; clearing its list leaves it holding no pointers to this test's
    // players.
    watch->watched_.clear();
}

}  // namespace
