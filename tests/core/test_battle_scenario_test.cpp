// The test battle through the server as it runs in production: the client asks the base
// information module for a Battle.xml entry's battle and gets its whole report; an
// unknown entry is printed and answered with nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "server_fixture.h"

namespace {

using korvath_test::Eventually;
using Talvik::Data;

constexpr int kBaseInfo = 4;

class TestBattleScenarioTest : public korvath_test::ServerFixture {};

TEST_F(TestBattleScenarioTest, ABundledEntryIsFoughtAndAnUnknownOneIsPrinted) {
    StartServer();
    Data reply;
    ASSERT_TRUE(LogIn(1, "42", 5, &reply)) << server_->Output();
    // Entry 1 has rule 1, entry 3 rule 2; the new player brings no hero, so the opponent
    // wins at the first check, and the report still runs from record 0 to record 1.
    for (const int tempid : {1, 3}) {
        SCOPED_TRACE(tempid);
        const size_t before = RepliesTo(1, kBaseInfo, 1).size();
        Data request;
        request["tempid"] = tempid;
        ASSERT_TRUE(gate_.SendClientMsg(1, kBaseInfo, 0, request));
        ASSERT_TRUE(Eventually([&] { return RepliesTo(1, kBaseInfo, 1).size() > before; }))
            << server_->Output();
        Data report = RepliesTo(1, kBaseInfo, 1).back();
        ASSERT_GE(report.GetNum(), 2);
        Data opening = report[1];
        EXPECT_EQ(opening["p"].ToInt(), 0);
        EXPECT_EQ(opening["d"]["sceneid"].ToInt(), tempid);
        EXPECT_EQ(opening["d"]["scenetype"].ToInt(), 1);
        EXPECT_EQ(opening["d"]["scenedata"]["tempid"].ToInt(), tempid);
        EXPECT_TRUE(opening["d"]["group2"]["hero"].GetNum() > 0);
        EXPECT_EQ((*report.GetValue(report.GetNum() - 1))["p"].ToInt(), 1);
        EXPECT_EQ((*report.GetValue(report.GetNum() - 2))["p"].ToInt(), 11) << "the closing talk";
    }
    const size_t before = RepliesTo(1, kBaseInfo, 1).size();
    Data unknown;
    unknown["tempid"] = 999;
    ASSERT_TRUE(gate_.SendClientMsg(1, kBaseInfo, 0, unknown));
    EXPECT_TRUE(Printed("BaseInfo::C_QZ_TEST_BATTLE 错误1,Battle_xml未找到999"))
        << server_->Output();
    // A later request's reply comes after anything the unknown entry could have sent.
    Data again;
    again["tempid"] = 1;
    ASSERT_TRUE(gate_.SendClientMsg(1, kBaseInfo, 0, again));
    ASSERT_TRUE(Eventually([&] { return RepliesTo(1, kBaseInfo, 1).size() > before; }));
    EXPECT_EQ(RepliesTo(1, kBaseInfo, 1).size(), before + 1);
}

TEST_F(TestBattleScenarioTest, APlayersLineUpFightsTheEntryRoundByRound) {
    // Player 47005 brings two strong heroes: the report opens with them on side 1 and
    // holds their actions.
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,hero) "
        "values(47005,47,5,5,1,'{[1]=1,[2]=2}')");
    for (int id = 1; id <= 2; ++id) {
        ExecOnGameDb(
            "insert into HeroTable(playerid,id,tempid,level,rank,hp,attack,defend,hit) "
            "values(47005," +
            std::to_string(id) + ",1004,1,2,1000000,1000000,100000,100000)");
    }
    StartServer();
    Data reply;
    ASSERT_TRUE(LogIn(1, "47", 5, &reply)) << server_->Output();
    ASSERT_EQ(reply["info"]["playerid"].ToNumber(), 47005);
    Data request;
    request["tempid"] = 1;
    ASSERT_TRUE(gate_.SendClientMsg(1, kBaseInfo, 0, request));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(1, kBaseInfo, 1).empty(); }))
        << server_->Output();
    Data report = RepliesTo(1, kBaseInfo, 1).back();
    ASSERT_GE(report.GetNum(), 2);
    Data opening = report[1];
    EXPECT_EQ(opening["p"].ToInt(), 0);
    EXPECT_EQ(opening["d"]["group1"]["hero"].GetNum(), 2);
    int actions = 0;
    for (int i = 0; i < report.GetNum(); ++i) {
        if ((*report.GetValue(i))["p"].ToInt() == 6)
            ++actions;
    }
    EXPECT_GT(actions, 0);
    EXPECT_EQ((*report.GetValue(report.GetNum() - 1))["p"].ToInt(), 1);
}

}  // namespace
