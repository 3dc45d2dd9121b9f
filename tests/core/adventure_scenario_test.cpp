// The campaign and the player profile through the server as it runs in production, on
// the bundled data: the gate stand-in plays the client, the logic database stand-in runs
// what the server sends on the SQLite game database, and a restart loads it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/foundation/data.h"
#include "server_fixture.h"

namespace {

using korvath_test::Eventually;
using korvath_test::Text;
using Talvik::Data;

constexpr int kZone = 5;
constexpr int kBaseInfo = 4;
constexpr int kAdventure = 28;

class AdventureScenarioTest : public korvath_test::ServerFixture {
  protected:
    // Sends the client's request of module fid and waits for its reply of kind `answer`.
    Data Ask(unsigned client, int fid, int protocol, const Data& request, int answer) {
        const size_t before = RepliesTo(client, fid, answer).size();
        EXPECT_TRUE(gate_.SendClientMsg(client, fid, protocol, request));
        const bool came =
            Eventually([&] { return RepliesTo(client, fid, answer).size() > before; });
        EXPECT_TRUE(came) << "no reply " << fid << "." << answer << "\n" << server_->Output();
        return came ? RepliesTo(client, fid, answer).back() : Data();
    }
    Data Chapter(unsigned client, int chapter) {
        Data request;
        request["chapter"] = chapter;
        return Ask(client, kAdventure, 2, request, 3);
    }
    void LogInAs44(unsigned client) {
        Data reply;
        ASSERT_TRUE(LogIn(client, "44", kZone, &reply)) << server_->Output();
        EXPECT_EQ(reply["code"].ToInt(), 0);
        EXPECT_EQ(reply["info"]["playerid"].ToNumber(), 44005);
    }
};

TEST_F(AdventureScenarioTest, ASweepAndAnotherPlayersProfileThroughTheServer) {
    // Player 44005 has won the first stage with two stars; player 45005 is "north".
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,at,stage) "
        "values(44005,44,5,5,1,100,120,'{[1]={[1]=\"2,0\"}}')");
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,name,dex,level) "
        "values(45005,45,5,5,1,'north',12,7)");
    StartServer();
    LogInAs44(1);
    EXPECT_EQ(Text(Ask(1, kAdventure, 0, Data(), 1)),
              R"({["cur_chapter"]=1,["cur_stage"]=2,["star"]={[1]=2}})");

    Data sweep;
    sweep["chapter"] = 1;
    sweep["stage"] = 1;
    sweep["battlenum"] = 2;
    Data swept = Ask(1, kAdventure, 11, sweep, 10);
    EXPECT_EQ(swept["code"].ToInt(), 0);
    EXPECT_EQ(swept["reward"].GetNum(), 2);
    EXPECT_TRUE(swept["reward"].HaveKey(0) && swept["reward"].HaveKey(1)) << Text(swept);
    Data negative = sweep;
    negative["battlenum"] = -1;
    EXPECT_TRUE(gate_.SendClientMsg(1, kAdventure, 11, negative));
    EXPECT_TRUE(Printed("Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误3")) << server_->Output();

    Data profile;
    profile["playerid"] = 45005;
    EXPECT_EQ(Text(Ask(1, kBaseInfo, 6, profile, 7)),
              R"({["playerid"]=45005,["name"]="north",["dex"]=12,["level"]=7,["hero"]={}})");

    const std::string chapter = Text(Chapter(1, 1));
    EXPECT_EQ(chapter, R"({["chapter"]=1,["cur_chapter"]=1,["cur_stage"]=2,)"
                       R"(["stage"]={[1]={["star"]=2,["battlenum"]=2}}})");
    Data row = GameDbRow("select at,stage from Player where playerid=44005");
    EXPECT_EQ(row["at"].ToNumber(), 108);
    EXPECT_EQ(row["stage"].ToString(), R"({[1]={[1]="2,2"}})");

    RestartServer();
    LogInAs44(2);
    EXPECT_EQ(Text(Chapter(2, 1)), chapter);
}

}  // namespace
