#pragma once
// The game database of a reload test: a fresh SQLite file behind the logic database
// server's stand-in, holding player 42301's first-login row. RunAll hands it every
// message the game made so far; LoadPlayer loads the player again from it. Main thread
// only (the stand-in runs its own threads).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "peers/peer_fixture.h"
#include "support/work_folder.h"
#include "tools/peers/logic_db_stand_in.h"

namespace korvath_test {

class ReloadDatabase {
  public:
    // The first login's row of player 42301, as most reload tests start from it.
    static constexpr const char* kFirstLogin =
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
        "bindgold,at) values(42301,42,301,301,0,7,8000,9,33)";

    // Starts the stand-in on a free port, connects and stores the player's first row.
    void Start(const char* firstRow = kFirstLogin) {
        peer_.SetDatabase(FreshDatabase(folder_, "Korvath.db"));
        const int port = FreePort();
        ASSERT_TRUE(peer_.Start(port));
        link_ = PeerSocket::Connect(port);
        ASSERT_TRUE(link_.Valid());
        Talvik::Data first;
        first["sql"] = firstRow;
        ASSERT_TRUE(link_.WriteAll(DataFrame(DBInterface::QZ_DB_SQL, first)));
        ASSERT_TRUE(peer_.WaitStatements(1));
    }

    // The player as a load answers it now.
    std::unique_ptr<Player> LoadPlayer() {
        auto player = std::make_unique<Player>(42301);
        Talvik::Data reply = peer_.LoadReply(42301);
        player->DBRead(reply);
        EXPECT_FALSE(player->LoadFailed());
        return player;
    }

    // Sends every message the game made since the last call to the stand-in, in order, and
    // waits until each ran; none may fail.
    void RunAll() {
        const auto entries = Talvik::SSingleton<DBInterface>::Instance()->Backlog().TakeAll();
        const size_t before = peer_.StatementCount();
        for (const StatementBacklog::Entry& entry : entries) {
            ASSERT_TRUE(link_.WriteAll(
                Frame(entry.id, std::string(entry.payload.begin(), entry.payload.end()))));
        }
        ASSERT_TRUE(peer_.WaitStatements(before + entries.size()));
        EXPECT_EQ(peer_.Failures(), 0u);
    }

  private:
    WorkFolder folder_;
    korvath_peers::LogicDbStandIn peer_;
    PeerSocket link_;
};

}  // namespace korvath_test
