// The campaign and the player profile through the server as it runs in production, on
// the bundled data: the gate stand-in plays the client, the logic database stand-in runs
// what the server sends on the SQLite game database, and a restart loads it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "server_fixture.h"

namespace {

using korvath_peers::GateFrame;
using korvath_test::Eventually;
using korvath_test::Text;
using Talvik::Data;

// The zone every inserted player row carries and every login asks for.
constexpr int kZone = 5;
// Module fids: a reply is told apart by its fid and its protocol, the kind number within the
// module.
constexpr int kBaseInfo = 4;
constexpr int kAdventure = 28;

// Adds helpers that send a client's request through the gate and pick its reply out of the frames
// the gate has received.
class AdventureScenarioTest : public korvath_test::ServerFixture {
  protected:
    // Sends the client's request of module fid and waits for its reply of kind `answer`.
    Data Ask(unsigned client, int fid, int protocol, const Data& request, int answer) {
        // Earlier replies of the same kind are counted first, so one left over from a previous
        // request is not taken for this one.
        const size_t before = RepliesTo(client, fid, answer).size();
        EXPECT_TRUE(gate_.SendClientMsg(client, fid, protocol, request));
        const bool came =
            Eventually([&] { return RepliesTo(client, fid, answer).size() > before; });
        EXPECT_TRUE(came) << "no reply " << fid << "." << answer << "\n" << server_->Output();
        // On timeout an empty Data comes back, so the caller's own checks fail instead of reading
        // a reply that never came.
        return came ? RepliesTo(client, fid, answer).back() : Data();
    }
    Data Chapter(unsigned client, int chapter) {
        Data request;
        request["chapter"] = chapter;
        // Protocol 2 asks for one chapter's stages and is answered with kind 3.
        return Ask(client, kAdventure, 2, request, 3);
    }
    // The fid and kind of every reply and push to the client, in order.
    std::vector<std::pair<int, int>> Sent(unsigned client) {
        std::vector<std::pair<int, int>> out;
        for (GateFrame& frame : gate_.Frames()) {
            // Frames with id 2 are the ones the server sends toward a client, and the client's key
            // is in their id field.
            if (frame.id == 2 && frame.data["id"].ToUInt() == client)
                out.emplace_back(frame.data["fid"].ToInt(), frame.data["protocol"].ToInt());
        }
        return out;
    }
    // Fights the stage and waits for the answer; the report must come before it.
    Data Fight(unsigned client, int chapter, int stage) {
        // Frames sent before the fight are cut away below, so the order checks see only this
        // fight's traffic.
        const size_t before = Sent(client).size();
        Data request;
        request["chapter"] = chapter;
        request["stage"] = stage;
        Data answer = Ask(client, kAdventure, 9, request, 10);
        std::vector<std::pair<int, int>> sent = Sent(client);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        // If either frame is missing, find returns end: a missing report makes report equal end,
        // so report < answered fails, and a missing answer has already failed in Ask.
        const auto report = std::find(sent.begin(), sent.end(), std::make_pair(kBaseInfo, 1));
        const auto answered = std::find(sent.begin(), sent.end(), std::make_pair(kAdventure, 10));
        EXPECT_TRUE(report < answered) << "the report comes first";
        EXPECT_EQ(std::count(sent.begin(), sent.end(), std::make_pair(kBaseInfo, 1)), 1);
        return answer;
    }
    // Only the first test seeds a row for account 44, so this login is used there alone.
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
    // The rows are written before StartServer, so the server only ever meets them as stored data.
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,name,dex,level) "
        "values(45005,45,5,5,1,'north',12,7)");
    StartServer();
    LogInAs44(1);
    // Protocol 0 asks where the player stands in the campaign: stage 1 won with two stars makes
    // stage 2 current.
    EXPECT_EQ(Text(Ask(1, kAdventure, 0, Data(), 1)),
              R"({["cur_chapter"]=1,["cur_stage"]=2,["star"]={[1]=2}})");

    Data sweep;
    sweep["chapter"] = 1;
    sweep["stage"] = 1;
    sweep["battlenum"] = 2;
    // A sweep of two battles is answered with kind 10, like a fight, and carries one reward entry
    // per battle, keyed 0 and 1.
    Data swept = Ask(1, kAdventure, 11, sweep, 10);
    EXPECT_EQ(swept["code"].ToInt(), 0);
    EXPECT_EQ(swept["reward"].GetNum(), 2);
    EXPECT_TRUE(swept["reward"].HaveKey(0) && swept["reward"].HaveKey(1)) << Text(swept);
    Data negative = sweep;
    negative["battlenum"] = -1;
    // A negative battle count gets no reply of kind 10, so the test waits for the server's printed
    // error instead.
    EXPECT_TRUE(gate_.SendClientMsg(1, kAdventure, 11, negative));
    EXPECT_TRUE(Printed("Adventure::C_QZ_ADVENTURE_BATTLE_MAX 错误3")) << server_->Output();

    Data profile;
    profile["playerid"] = 45005;
    // Protocol 6 of the base-info module asks for another player's profile; 45005 owns no heroes,
    // so hero is an empty table.
    EXPECT_EQ(Text(Ask(1, kBaseInfo, 6, profile, 7)),
              R"({["playerid"]=45005,["name"]="north",["dex"]=12,["level"]=7,["hero"]={}})");

    // The two swept battles raise the stage's count from 0 to 2 while its stars stay 2, so the
    // stored "2,0" becomes "2,2".
    const std::string chapter = Text(Chapter(1, 1));
    EXPECT_EQ(chapter, R"({["chapter"]=1,["cur_chapter"]=1,["cur_stage"]=2,)"
                       R"(["stage"]={[1]={["star"]=2,["battlenum"]=2}}})");
    // The statements reach the logic database a moment after the answers.
    Data row;
    EXPECT_TRUE(Eventually([&] {
        row = GameDbRow("select at,stage from Player where playerid=44005");
        return row["stage"].ToString() == R"({[1]={[1]="2,2"}})";
    }));
    // 120 points before the sweep and 108 after it: two battles at 6 each.
    EXPECT_EQ(row["at"].ToNumber(), 108);
    EXPECT_EQ(row["stage"].ToString(), R"({[1]={[1]="2,2"}})");

    // The chapter read after the restart must equal the one read before, so the sweep was saved
    // and loaded again.
    RestartServer();
    LogInAs44(2);
    EXPECT_EQ(Text(Chapter(2, 1)), chapter);
}

TEST_F(AdventureScenarioTest, ANewPlayerWinsTheFirstStagesAndTakesTheFirstBox) {
    // Player 46005 is new to the campaign, with three strong heroes in its line-up.
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,at,hero) "
        "values(46005,46,5,5,1,120,'{[1]=1,[2]=2,[3]=3}')");
    // Template 1004 heroes with huge hp and attack, so both fights below are won with three stars.
    for (int id = 1; id <= 3; ++id) {
        ExecOnGameDb(
            "insert into HeroTable(playerid,id,tempid,level,rank,hp,attack,defend,hit) "
            "values(46005," +
            std::to_string(id) + ",1004,1,2,1000000,1000000,100000,100000)");
    }
    StartServer();
    Data reply;
    ASSERT_TRUE(LogIn(1, "46", kZone, &reply)) << server_->Output();
    ASSERT_EQ(reply["info"]["playerid"].ToNumber(), 46005);
    // With no stage won yet, the reply has no star table.
    EXPECT_EQ(Text(Ask(1, kAdventure, 0, Data(), 1)), R"({["cur_chapter"]=1,["cur_stage"]=1})");

    Data first = Fight(1, 1, 1);
    EXPECT_EQ(first["code"].ToInt(), 0) << Text(first);
    EXPECT_EQ(first["star"].ToInt(), 3) << Text(first);
    ASSERT_TRUE(first["reward"].IsTable()) << Text(first);
    // fid 13, kind 0 carries the action points: 120 less 6 for the first fight gives 114.
    std::vector<Data> points = RepliesTo(1, 13, 0);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back()["at"].ToInt(), 114);
    const std::string firstStage =
        R"(update Player set stage='{[1]={[1]="3,1"}}' where playerid=46005)";
    // The first stage's three stars and one battle reach the database as their own update before
    // the second fight starts.
    EXPECT_TRUE(Eventually([&] { return !StatementsHolding(firstStage).empty(); }));

    Data second = Fight(1, 1, 2);
    EXPECT_EQ(second["code"].ToInt(), 0) << Text(second);
    EXPECT_EQ(second["star"].ToInt(), 3) << Text(second);
    EXPECT_EQ(RepliesTo(1, 13, 0).back()["at"].ToInt(), 108);

    // Every reward of both battles reached the stored row: silver and materials.
    // The statements reach the logic database a moment after the answers: the stage is
    // saved last.
    Data row;
    EXPECT_TRUE(Eventually([&] {
        row = GameDbRow(
            "select at,silver,material,stage,box,adventuretime from Player where playerid=46005");
        return row["stage"].ToString() == R"({[1]={[1]="3,1",[2]="3,1"}})";
    }));
    EXPECT_EQ(row["at"].ToNumber(), 108);
    EXPECT_EQ(row["stage"].ToString(), R"({[1]={[1]="3,1",[2]="3,1"}})");
    EXPECT_EQ(row["box"].ToString(), "{[1]={[1]=1}}");
    EXPECT_NE(row["adventuretime"].ToNumber(), 0);
    EXPECT_EQ(StatementsHolding("update Player set adventuretime=").size(), 1u)
        << "saved at the first battle only";
    Data material;
    // The material column is stored as serialized text; parsing it lets each rewarded tempid be
    // looked up.
    Talvik::SSerialize::FromString(material, row["material"].ToString().c_str());
    int64_t silver = 0;
    // Rewards from both fights are added up: the silver must total 200 + 600, and each material's
    // stored count must be at least the reward's num.
    for (Data* battle : {&first, &second}) {
        Data rewards = (*battle)["reward"];
        for (int i = 0; i < rewards.GetNum(); ++i) {
            Data entry = *rewards.GetValue(i);
            SCOPED_TRACE(Text(entry));
            const std::string name = entry["name"].ToString();
            if (name == "Silver")
                silver += entry["value"].ToNumber();
            if (name == "Material") {
                ASSERT_TRUE(material.HaveKey(entry["tempid"].ToInt()));
                EXPECT_GE(material[entry["tempid"].ToInt()].ToInt(), entry["num"].ToInt());
            }
        }
    }
    EXPECT_EQ(silver, 800) << "200 and 600 silver";
    // The inserted row sets no silver, so only a lower bound is checked.
    EXPECT_GE(row["silver"].ToNumber(), silver);
    EXPECT_EQ(RepliesTo(1, 12, 1).empty(), false) << "the silver pushed";

    // Six stars open the box of four.
    Data boxes;
    boxes["chapter"] = 1;
    // Protocol 4 lists a chapter's boxes (kind 5) and protocol 6 opens one (kind 7); once box 1 is
    // taken, the list has no box table.
    EXPECT_EQ(Text(Ask(1, kAdventure, 4, boxes, 5)), R"({["chapter"]=1,["box"]={[1]=1}})");
    Data box;
    box["chapter"] = 1;
    box["id"] = 1;
    EXPECT_EQ(Text(Ask(1, kAdventure, 6, box, 7)), R"({["chapter"]=1,["id"]=1,["code"]=0})");
    EXPECT_EQ(Text(Ask(1, kAdventure, 4, boxes, 5)), R"({["chapter"]=1})");

    // The replies captured before the restart are the expected values after it, so position,
    // chapter and boxes must all come back unchanged from the stored row.
    const std::string adventure = Text(Ask(1, kAdventure, 0, Data(), 1));
    EXPECT_EQ(adventure, R"({["cur_chapter"]=1,["cur_stage"]=3,["star"]={[1]=6}})");
    const std::string chapter = Text(Chapter(1, 1));
    const std::string boxList = Text(Ask(1, kAdventure, 4, boxes, 5));
    RestartServer();
    ASSERT_TRUE(LogIn(2, "46", kZone, &reply)) << server_->Output();
    EXPECT_EQ(Text(Ask(2, kAdventure, 0, Data(), 1)), adventure);
    EXPECT_EQ(Text(Chapter(2, 1)), chapter);
    EXPECT_EQ(Text(Ask(2, kAdventure, 4, boxes, 5)), boxList);
}

}  // namespace
