// Another player's profile (base information kind 6): from a player in memory, from one
// the logic database server loads, and for an id that names nobody.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/core/load/load_manager.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "game/modules/player/base_info.h"
#include "modules/hero/hero_fixture.h"
#include "peers/peer_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"
#include "support/work_folder.h"
#include "tools/peers/logic_db_stand_in.h"

namespace {

using korvath_test::PlayerLog;
using korvath_test::StoredHero;
using Lines = std::vector<std::string>;
using Talvik::Data;

// All cases share this one LoadManager instance, which is why SetUp and TearDown both reset it.
LoadManager* Loads() {
    return Talvik::SSingleton<LoadManager>::Instance();
}

// The registry keeps every player for good, so each case takes an id nobody used before.
int64_t FreshId() {
    // The counter is incremented before it is returned, so the first id is 7100001 and ids never
    // repeat within one test run.
    static int64_t next = 7100000;
    return ++next;
}

// The profile of the player named "north" with dex 12 at level 7, whose line-up is heroes
// 1 (template 101, level 4) and 2 (template 102, level 2) and whose extra hero is 3
// (template 103, level 1).
std::string Profile(int64_t playerid) {
    // The expected client line is built from the same id the case used. The line-up shows only
    // heroes 1 and 2, so the stored hero 9 with no hero row behind it leaves no third entry.
    return PlayerLog::Client(
        4, 7,
        "{[\"playerid\"]=" + std::to_string(playerid) +
            R"(,["name"]="north",["dex"]=12,["level"]=7,["hero"]={[1]={["tempid"]=101,)"
            R"(["level"]=4},[2]={["tempid"]=102,["level"]=2}},["herox"]={["tempid"]=103,)"
            R"(["level"]=1}})");
}

class PlayerProfileTest : public korvath_test::HeroTest {
  protected:
    void SetUp() override {
        HeroTest::SetUp();
        Loads()->ResetForTest();
        // The stub records only the playerid of each load request and reports success, so
        // requests_ lists every lookup sent to the database server and nothing actually leaves the
        // process.
        Loads()->SetSenderForTest([this](const Data& request) {
            Data copy = request;
            requests_.push_back(copy["playerid"].ToNumber());
            return true;
        });
        // The asker, 42301, is loaded with no data and is the player whose requests every case
        // sends.
        asker_ = std::make_unique<Player>(42301);
        Load(*asker_, {});
    }
    void TearDown() override {
        Loads()->ResetForTest();
        // The sender is cleared because the lambda captures this and must not run after the
        // fixture is destroyed.
        Loads()->SetSenderForTest(nullptr);
        HeroTest::TearDown();
    }

    void Ask(int64_t playerid) {
        Data request;
        request["playerid"] = playerid;
        // The answer, if any, is only visible in the PlayerLog.
        asker_->OnMessage(emLogic_BaseInfo, BaseInfo::kGetPlayerInfo, request);
    }

    std::unique_ptr<Player> asker_;
    std::vector<int64_t> requests_;
};

TEST_F(PlayerProfileTest, APlayerInMemoryIsShownAtOnceWithoutTheHeroesItLacks) {
    const int64_t id = FreshId();
    // Made with new and not deleted here: after AddPlayer the registry holds it, as FreshId's
    // comment notes.
    auto* other = new Player(id);
    Data data;
    Data& row = data["player"];
    row["playerid"] = id;
    row["quhao"] = 301;
    row["name"] = "north";
    row["dex"] = 12;
    row["level"] = 7;
    // Hero 9 is in the line-up but not among the player's heroes.
    row["hero"] = "{[1]=1,[2]=2,[3]=9}";
    row["herox"] = 3;
    const StoredHero heros[] = {{.id = 1, .level = 4},
                                {.id = 2, .tempid = 102, .level = 2, .rank = 2},
                                {.id = 3, .tempid = 103}};
    for (const StoredHero& h : heros) {
        // Row turns each stored hero into a table row; setting playerid ties it to the new player
        // before it is pushed under the hero table key.
        Data stored = Row(h);
        stored["playerid"] = id;
        data[static_cast<int>(emLogic_HeroTable)].Push(stored);
    }
    other->DBRead(data);
    // The assert stops the case if the rows were rejected, so a bad row cannot pass as a missing
    // profile.
    ASSERT_FALSE(other->LoadFailed());
    Talvik::SSingleton<PlayerManager>::Instance()->AddPlayer(other);

    PlayerLog log;
    Ask(id);
    EXPECT_EQ(log.Take(), Lines{Profile(id)});
    // Because the player was found in memory, no load request was sent and the profile came back
    // within the call.
    EXPECT_TRUE(requests_.empty());
}

TEST_F(PlayerProfileTest, AnIdThatNamesNobodyIsPrintedAndNotAnswered) {
    const int64_t id = FreshId();
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Ask(id);
    // An unknown id produces one load request; the reply with code 1 then prints the error line
    // and sends the asker nothing.
    EXPECT_EQ(requests_, std::vector<int64_t>{id});
    Data reply;
    reply["playerid"] = id;
    reply["code"] = 1;
    Loads()->OnLoad(reply);
    EXPECT_EQ(capture.ConsoleLines(), Lines{"BaseInfo::C_QZ_GET_PLAYER_INFO_Load 错误1"});
    EXPECT_TRUE(log.Take().empty());

    // An id that is no number is not looked up.
    Data request;
    request["playerid"] = "north";
    asker_->OnMessage(emLogic_BaseInfo, BaseInfo::kGetPlayerInfo, request);
    // A string id is refused before any lookup: a second copy of the same line is printed and
    // requests_ still holds one id.
    EXPECT_EQ(capture.ConsoleLines(), Lines(2, "BaseInfo::C_QZ_GET_PLAYER_INFO_Load 错误1"));
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(PlayerProfileTest, APlayerNotInMemoryIsShownOnceTheLogicDatabaseServerHasLoadedIt) {
    korvath_test::WorkFolder folder;
    korvath_peers::LogicDbStandIn peer;
    peer.SetDatabase(korvath_test::FreshDatabase(folder, "Korvath.db"));
    const int port = korvath_test::FreePort();
    ASSERT_TRUE(peer.Start(port));
    korvath_test::PeerSocket link = korvath_test::PeerSocket::Connect(port);
    ASSERT_TRUE(link.Valid());
    const int64_t id = FreshId();
    const std::string player = std::to_string(id);
    const std::string statements[] = {
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,name,dex,level,hero,herox) "
        "values(" +
            player + ",42,301,301,'north',12,7,'{[1]=1,[2]=2,[3]=9}',3)",
        "insert into HeroTable(playerid,id,tempid,level,rank) values(" + player + ",1,101,4,1)",
        "insert into HeroTable(playerid,id,tempid,level,rank) values(" + player + ",2,102,2,2)",
        "insert into HeroTable(playerid,id,tempid,level,rank) values(" + player + ",3,103,1,1)",
    };
    for (const std::string& sql : statements) {
        Data message;
        message["sql"] = sql;
        // Each insert is framed as a QZ_DB_SQL message. WaitStatements(4) below waits until all
        // four have run, and Failures then confirms that none failed.
        ASSERT_TRUE(link.WriteAll(korvath_test::DataFrame(DBInterface::QZ_DB_SQL, message)));
    }
    ASSERT_TRUE(peer.WaitStatements(4));
    ASSERT_EQ(peer.Failures(), 0u);

    PlayerLog log;
    Ask(id);
    EXPECT_EQ(requests_, std::vector<int64_t>{id});
    // Nothing reaches the asker until the load reply comes back.
    EXPECT_TRUE(log.Take().empty());
    Data reply = peer.LoadReply(id);
    Loads()->OnLoad(reply);
    EXPECT_EQ(log.Take(), Lines{Profile(id)});
}

}  // namespace
