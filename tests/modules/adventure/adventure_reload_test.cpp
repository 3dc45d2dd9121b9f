// The campaign changed in memory, every statement run on the game database by the logic
// database server's stand-in, and the player loaded again from that database.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/adventure/adventure.h"
#include "game/modules/player/gold.h"
#include "modules/adventure/adventure_fixture.h"
#include "modules/player/reload_database.h"
#include "support/player_log.h"

namespace {

using Talvik::Data;

// Runs the adventure against a database that every saved statement reaches, so a second load shows
// exactly what was written.
class AdventureReloadTest : public korvath_test::AdventureTest {
  protected:
    // The row starts with chapter 1 stage 1 at two stars and no battles, 100 gold and 33 points.
    void SetUp() override {
        AdventureTest::SetUp();
        // A player who has won chapter 1 stage 1 with two stars.
        ASSERT_NO_FATAL_FAILURE(database_.Start(
            "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
            "bindgold,at,stage) values(42301,42,301,301,0,100,0,0,33,'{[1]={[1]=\"2,0\"}}')"));
    }

    // Each call gives a new player read from the row as stored. The socket id makes its replies
    // recorded.
    std::unique_ptr<Player> LoadPlayer() {
        std::unique_ptr<Player> player = database_.LoadPlayer();
        player->SetSocketID(0x01000001u);
        return player;
    }

    // Applies the statements saved so far, which must happen before a reload can see them.
    void RunAll() { database_.RunAll(); }

    // The answers to the adventure, chapter 1 and its box list, in order.
    static std::vector<std::string> Shown(Player& player) {
        korvath_test::PlayerLog log;
        Send(player, Adventure::kGetAdventure, Data());
        Send(player, Adventure::kGetChapter, Chapter(1));
        Send(player, Adventure::kGetBoxList, Chapter(1));
        return log.Take();
    }

    korvath_test::ReloadDatabase database_;
};

// Two sweeps, a reset for 20 gold (100 to 80) and one more sweep leave stage 1 at one battle.
// RaiseStar takes stage 2 to three stars and the total from 2 to 5, earning boxes 31, 41 and 42;
// taking 41 leaves 31 and 42. The reloaded player must match the one in memory and answer the
// three views alike.
TEST_F(AdventureReloadTest, SweepsStarsBoxesAndResetsLoadAgainAsTheyAreInMemory) {
    std::unique_ptr<Player> player = LoadPlayer();
    ASSERT_EQ(Of(*player)->GetChapterStar(1), 2);
    Talvik::srand(11);
    Send(*player, Adventure::kAdventureBattleMax, Sweep(1, 1, 2));
    Of(*player)->RaiseStar(1, 2, 3);
    Of(*player)->SaveStage();
    Data take;
    take["chapter"] = 1;
    take["id"] = 41;
    Send(*player, Adventure::kGetBox, take);
    Send(*player, Adventure::kResetBattleNum, Ask(1, 1));
    Send(*player, Adventure::kAdventureBattleMax, Sweep(1, 1, 1));
    RunAll();

    std::unique_ptr<Player> again = LoadPlayer();
    EXPECT_EQ(Talvik::SSerialize::ToString(again->GetInfo()),
              Talvik::SSerialize::ToString(player->GetInfo()));
    EXPECT_EQ(Of(*again)->GetAdventureTime(), kNow);
    EXPECT_EQ(Of(*again)->GetBox(), Of(*player)->GetBox());
    EXPECT_EQ(Of(*again)->GetBox().at(1), (std::set<int>{31, 42}));
    EXPECT_EQ(again->GetLogic<Gold>()->GetGold(), 80);
    const std::vector<std::string> shown = Shown(*player);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Shown(*again), shown);
    EXPECT_EQ(shown[1], Reply(3, R"(["chapter"]=1)",
                              R"(,["cur_chapter"]=1,["cur_stage"]=3,["stage"]={[1]={["star"]=2,)"
                              R"(["battlenum"]=1},[2]={["star"]=3,["battlenum"]=0}})"));
}

}  // namespace
