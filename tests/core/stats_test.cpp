// The hourly registration and daily active-player collectors: the rows they send to the
// log server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/core/stats/every_hour_log.h"
#include "game/core/stats/huo_yue_ren_shu.h"
#include "game/modules/player/base_info.h"
#include "support/net_peer.h"

namespace {

using korvath_test::PeerSocket;

// The next statement the log server receives (message 0 {"sql"}).
std::string NextLogged(PeerSocket& peer) {
    // Each frame is an 8-byte header holding the total length (header included) and then the
    // message id, both copied as native 32-bit values, followed by length - 8 bytes of serialized
    // Data. A short header means the link closed, and the empty string returned then also ends
    // LoggedUpToMarker's loop.
    const std::string header = peer.ReadExact(8);
    if (header.size() != 8) {
        ADD_FAILURE() << "the log link closed";
        return "";
    }
    uint32_t length = 0;
    uint32_t id = 0;
    std::memcpy(&length, header.data(), 4);
    std::memcpy(&id, header.data() + 4, 4);
    // Every frame on the log link is expected to be the log statement message, not just the ones
    // under test.
    EXPECT_EQ(id, DBInterface::QZ_LOG_SQL);
    const std::string payload = peer.ReadExact(length - 8);
    Talvik::Data data;
    EXPECT_TRUE(Talvik::SSerialize::FromBinary(data, payload.data(),
                                               static_cast<unsigned int>(payload.size())));
    return data["sql"].ToString();
}

class StatsTest : public ::testing::Test {
  protected:
    // The network helper is initialised in the constructor, which runs before SetUp, so log_ can
    // connect there.
    StatsTest() { net_.Init(2); }

    void SetUp() override {
        // The listener accepts the connection log_ just made, giving the test the far end of the
        // server's log link to read from.
        ASSERT_TRUE(log_.Connect("127.0.0.1", logListener_.Port(), true));
        logPeer_ = logListener_.Accept();
        ASSERT_TRUE(logPeer_.Valid());
    }

    // A player logged in on the client key, as the login binds one.
    static void LogIn(PlayerManager& players, int64_t playerid, unsigned socketid) {
        // The player is bound both ways: its own socket id, and the manager's socket-to-player
        // map. OnlinePlayersCountInTheZoneTheLoginNames shows that a player added without this
        // binding is not counted online.
        Player* player = new Player(playerid);
        players.AddPlayer(player);
        player->SetSocketID(socketid);
        players.SetSocketPlayer(socketid, player);
    }

    // Ends the statements under test with a marker row, so the rows read before it are
    // exactly the ones sent, none more.
    std::vector<std::string> LoggedUpToMarker() {
        // The marker travels on the same connection after the statements under test, so it arrives
        // after them. Anything read before it was sent by the code under test.
        db_.ExecLog("marker");
        std::vector<std::string> out;
        for (std::string sql = NextLogged(logPeer_); !sql.empty() && sql != "marker";
             sql = NextLogged(logPeer_)) {
            out.push_back(sql);
        }
        return out;
    }

    korvath_test::TestGame game_;
    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::Client logicDb_{&net_, &queue_};
    Talvik::Client log_{&net_, &queue_};
    PeerSocket logListener_ = PeerSocket::Listen();
    PeerSocket logPeer_;
    // Only the log link is connected in this fixture. logicDb_ is built but never connected, and
    // the last two arguments are null.
    DBInterface db_{&logicDb_, &log_, nullptr, nullptr};
    // This collector is shared by every case of ActivePlayersAreCountedOncePerZoneAndDay, so each
    // case relies on the second Save having left it empty.
    HuoYueRenShu huoYue_{&db_};
};

using Rows = std::vector<std::string>;

TEST_F(StatsTest, HourlyRowsGoOnlyToZonesWithANewPlayer) {
    struct Case {
        const char* name;
        std::vector<int> newPlayers;  // zone of each registration this hour
        std::vector<int64_t> online;  // ids of the players logged in at the save
        Rows rows;
    };
    // The expected rows match a player's zone being the last three digits of their id. 42005 and
    // 43005 give zone 5 two online, and 44009 gives zone 9 one. 45002 falls in zone 2, which had
    // no registration and gets no row.
    const Case cases[] = {
        {"one new player in zone 5, online",
         {5},
         {42005},
         {"insert into Log_EveryHour(quhao,regnum,onlinenum)values(5,1,1)"}},
        {"players online but none new", {}, {42005, 43005, 44007}, {}},
        {"new players, none online",
         {7, 7},
         {},
         {"insert into Log_EveryHour(quhao,regnum,onlinenum)values(7,2,0)"}},
        {"zones ascending, online counted per zone",
         {9, 5, 9},
         {42005, 43005, 44009, 45002},
         {"insert into Log_EveryHour(quhao,regnum,onlinenum)values(5,1,2)",
          "insert into Log_EveryHour(quhao,regnum,onlinenum)values(9,2,1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerManager players;
        EveryHourLog everyHour(&db_, &players);
        // Socket keys start from 1 in each case, and each case uses fresh managers.
        unsigned key = 1;
        for (const int64_t id : c.online) {
            LogIn(players, id, key++);
        }
        for (const int quhao : c.newPlayers) {
            everyHour.AddRegNum(quhao);
        }
        // One row per zone that had a registration, in ascending zone order, whatever order the
        // registrations came in. The second Save sending nothing shows that Save clears the
        // counts.
        everyHour.Save();
        EXPECT_EQ(LoggedUpToMarker(), c.rows);
        // The next hour starts from nothing.
        everyHour.Save();
        EXPECT_EQ(LoggedUpToMarker(), Rows{});
    }
}

TEST_F(StatsTest, OnlinePlayersCountInTheZoneTheLoginNames) {
    PlayerManager players;
    EveryHourLog everyHour(&db_, &players);
    // Zone 2 was merged into 5: its player now belongs to zone 5.
    everyHour.SetZoneOf([](const Player& player) {
        // The rule replaces the one used by default. 42002 counts in zone 5, and the others keep
        // the last three digits of their id, so zone 5 has two online.
        return player.GetPlayerID() == 42002 ? 5 : static_cast<int>(player.GetPlayerID() % 1000);
    });
    LogIn(players, 42002, 1);
    LogIn(players, 43005, 2);
    // This player is known to the manager but has no socket binding, so it stays out of the online
    // count of 2.
    players.AddPlayer(new Player(44005));  // in memory, not logged in
    everyHour.AddRegNum(5);
    everyHour.Save();
    EXPECT_EQ(LoggedUpToMarker(),
              Rows{"insert into Log_EveryHour(quhao,regnum,onlinenum)values(5,1,2)"});
}

// Players with base information only.
class BaseInfoLists : public korvath_test::TestLogicLists {
  public:
    // Each player created under these lists gets the BaseInfo logic and no other, which is enough
    // to carry a zone.
    void RegisterPlayerLogics(PLogicManager& registry, Player* player) const override {
        registry.Register<BaseInfo>(player);
    }
};

TEST_F(StatsTest, OnlinePlayersCountInTheirBaseInformationsZone) {
    BaseInfoLists lists;
    // Players created after this point get BaseInfo, which is what the GetLogic<BaseInfo> calls
    // below rely on.
    korvath_test::TestGame game(&lists);
    PlayerManager players;
    EveryHourLog everyHour(&db_, &players);
    LogIn(players, 42002, 1);
    LogIn(players, 43005, 2);
    // Zone 2 was merged into 5: its player now belongs to zone 5.
    players.GetPlayer(42002)->GetLogic<BaseInfo>()->SetQuhao(5);
    // With both players' base information saying zone 5, the row counts 2 online for zone 5.
    players.GetPlayer(43005)->GetLogic<BaseInfo>()->SetQuhao(5);
    everyHour.AddRegNum(5);
    everyHour.Save();
    EXPECT_EQ(LoggedUpToMarker(),
              Rows{"insert into Log_EveryHour(quhao,regnum,onlinenum)values(5,1,2)"});
}

TEST_F(StatsTest, ActivePlayersAreCountedOncePerZoneAndDay) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int64_t>> logins;  // (zone, player) in order
        Rows rows;
    };
    // Repeated logins of one player in a zone count once. In the third case zone 9 has players
    // 1009 and 2009, 1009 twice, giving 2, and zone 5 has 42005 twice, giving 1. The rows are
    // sorted by zone, not by login order.
    const Case cases[] = {
        {"five logins of one player",
         {{5, 42005}, {5, 42005}, {5, 42005}, {5, 42005}, {5, 42005}},
         {"insert into Log_HuoYueRenShu(quhao,renshu)values(5,1)"}},
        {"no login", {}, {}},
        {"zones ascending",
         {{9, 1009}, {5, 42005}, {9, 2009}, {5, 42005}, {9, 1009}},
         {"insert into Log_HuoYueRenShu(quhao,renshu)values(5,1)",
          "insert into Log_HuoYueRenShu(quhao,renshu)values(9,2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [quhao, playerid] : c.logins) {
            huoYue_.Add(quhao, playerid);
        }
        // The second Save right after sends nothing, so Save also clears the set of players seen.
        huoYue_.Save();
        EXPECT_EQ(LoggedUpToMarker(), c.rows);
        // A new day: yesterday's players are not counted again.
        huoYue_.Save();
        EXPECT_EQ(LoggedUpToMarker(), Rows{});
    }
}

}  // namespace
