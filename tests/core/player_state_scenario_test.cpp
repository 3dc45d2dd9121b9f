// A player's state through the server as it runs in production: the korvath program on
// the bundled tables and settings, the gate stand-in playing the client, the logic
// database stand-in running what the server sends on the SQLite game database. What a
// session changes must come back, the same, after a restart on that database.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "server_fixture.h"

namespace {

using korvath_test::Eventually;
using korvath_test::Text;
using Talvik::Data;

constexpr int kZone = 5;
// Account 42 of zone 5.
constexpr const char* kAccount = "42";
constexpr int64_t kPlayer = 42005;

// The module numbers of the login reply's "function".
constexpr int kBaseInfo = 4;
constexpr int kLevel = 11;
constexpr int kGold = 12;
constexpr int kAT = 13;
constexpr int kMaterial = 10;
constexpr int kViplevel = 14;
constexpr int kMail = 15;
constexpr int kCheckin = 16;

// The module numbers of the login reply's "function", in their order.
std::vector<int64_t> Modules(const Data& function) {
    std::vector<int64_t> numbers;
    for (int i = 0; i < function.GetNum(); ++i)
        numbers.push_back(function.GetKey(i)->ToNumber());
    return numbers;
}

class PlayerStateScenarioTest : public korvath_test::ServerFixture {
  protected:
    // Logs the client in as the scenario's player and returns the reply's "info";
    // firstLogin is the "isfirstlogin" the reply must carry.
    Data LogInInfo(unsigned client, int firstLogin) {
        Data reply;
        EXPECT_TRUE(LogIn(client, kAccount, kZone, &reply)) << server_->Output();
        EXPECT_EQ(reply["code"].ToInt(), 0);
        EXPECT_EQ(reply["isfirstlogin"].ToInt(), firstLogin);
        EXPECT_EQ(reply["info"]["playerid"].ToNumber(), kPlayer);
        return reply["info"];
    }

    // Sends the client's request of module fid and waits for its reply of kind `answer`.
    Data Ask(unsigned client, int fid, int protocol, const Data& request, int answer) {
        const size_t before = RepliesTo(client, fid, answer).size();
        EXPECT_TRUE(gate_.SendClientMsg(client, fid, protocol, request));
        const bool came =
            Eventually([&] { return RepliesTo(client, fid, answer).size() > before; });
        EXPECT_TRUE(came) << "no reply " << fid << "." << answer << "\n" << server_->Output();
        return came ? RepliesTo(client, fid, answer).back() : Data();
    }

    // The check-in state (kind 0, answered kind 1).
    Data CheckinState(unsigned client) { return Ask(client, kCheckin, 0, Data(), 1); }

    // The material list of a category (kind 0, answered kind 1).
    Data MaterialList(unsigned client, int type) {
        Data request;
        request["type"] = type;
        return Ask(client, kMaterial, 0, request, 1);
    }

    // Types a console command and waits for its "完毕".
    void Command(const std::string& line) {
        server_->WriteLine(line);
        EXPECT_TRUE(Printed("完毕")) << line << "\n" << server_->Output();
    }

    // The login data of the modules without what the clock alone changes between two
    // logins (the action points' seconds to the next point and to the cap).
    static std::string Timeless(Data info) {
        Data& function = info["function"];
        if (function.HaveKey(kAT)) {
            Data at;
            for (int i = 0; i < function[kAT].GetNum(); ++i) {
                const std::string key = function[kAT].GetKey(i)->ToString();
                if (key != "1" && key != "2")
                    at[key] = *function[kAT].GetValue(i);
            }
            function[kAT] = at;
        }
        return Text(function);
    }
};

TEST_F(PlayerStateScenarioTest, WhatASessionChangesComesBackAfterARestart) {
    StartServer();

    // A first login: created with the settings' money and full action points; every
    // registered module's data is in the reply.
    Data first = LogInInfo(1, 1);
    Data function = first["function"];
    EXPECT_EQ(Modules(function), (std::vector<int64_t>{4, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Text(function[kBaseInfo]),
              R"({["name"]="",["power"]=0,["dex"]=0,["hero"]={["hero"]={}},["maxpower"]=100})");
    EXPECT_EQ(Text(function[kLevel]),
              R"({["level"]=1,["exp"]=0,["maxlevel"]=30,["expup"]=100,["maxheropos"]=3,)"
              R"(["canuseherox"]=0})");
    EXPECT_EQ(Text(function[kGold]), R"({["gold"]=100,["silver"]=10000,["bindgold"]=50})");
    EXPECT_EQ(Text(function[kAT]), R"({["at"]=120,["maxat"]=120})");
    EXPECT_EQ(Text(function[kViplevel]), R"({["viplevel"]=0})");
    EXPECT_EQ(Text(function[kMail]), R"({["notoperate"]=0,["ispop"]=0})");
    EXPECT_EQ(Text(MaterialList(1, 2)), R"({["type"]=2})") << "a new player has none";

    // Day 1 of the bundled check-in cycle: 2000 silver, pushed; once a day.
    EXPECT_EQ(Text(CheckinState(1)), R"({["checkin"]=0,["cancheck"]=1})");
    ASSERT_TRUE(gate_.SendClientMsg(1, kCheckin, 2, Data()));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(1, kGold, 1).empty(); }));
    EXPECT_EQ(Text(RepliesTo(1, kGold, 1).back()), R"({["silver"]=12000})");
    EXPECT_EQ(Text(CheckinState(1)), R"({["checkin"]=1,["cancheck"]=0})");

    // The rest of the session's changes: a name; 1000 exp from the console (levels 2, 3
    // and 4 with their silver, level 2's Level.xml reward waiting); that reward taken
    // (silver 1000 and five of material 3001, a category 2 material).
    Data rename;
    rename["name"] = "Ayla";
    EXPECT_EQ(Text(Ask(1, kBaseInfo, 4, rename, 5)), R"({["code"]=0,["name"]="Ayla"})");
    Command("addexp " + std::to_string(kPlayer));
    Data take;
    take["level"] = 2;
    ASSERT_TRUE(gate_.SendClientMsg(1, kLevel, 4, take));
    EXPECT_EQ(Text(MaterialList(1, 2)), R"({["type"]=2,["list"]={[3001]=5}})");
    EXPECT_EQ(Text(MaterialList(1, 1)), R"({["type"]=1})");

    // What the state is now, as a login on another connection sees it.
    Data before = LogInInfo(2, 0);
    function = before["function"];
    EXPECT_EQ(Text(function[kBaseInfo]),
              R"({["name"]="Ayla",["power"]=0,["dex"]=0,["hero"]={["hero"]={}},["maxpower"]=100})");
    EXPECT_EQ(Text(function[kLevel]),
              R"({["level"]=4,["exp"]=0,["maxlevel"]=30,["expup"]=1000,["maxheropos"]=3,)"
              R"(["canuseherox"]=0})");
    EXPECT_EQ(Text(function[kGold]), R"({["gold"]=100,["silver"]=13900,["bindgold"]=50})");
    EXPECT_EQ(Text(function[kAT]), R"({["at"]=120,["maxat"]=120})");

    // "quit", and the server again on the same database: the stored row holds the
    // session's changes (nothing was left unsent), and the second login shows the same
    // state and the same materials.
    RestartServer();
    EXPECT_EQ(logicDb_.Failures(), 0u) << "every statement runs on the game database";
    EXPECT_EQ(StatementsHolding("update Player set material="),
              std::vector<std::string>{"update Player set material='{[3001]=5}' where "
                                       "playerid=42005"});
    Data stored = GameDbRow("select * from Player where playerid=" + std::to_string(kPlayer));
    ASSERT_TRUE(stored.IsTable());
    EXPECT_EQ(stored["name"].ToString(), "Ayla");
    EXPECT_EQ(stored["level"].ToNumber(), 4);
    EXPECT_EQ(stored["silver"].ToNumber(), 13900);
    EXPECT_EQ(stored["checkin"].ToNumber(), 1);
    EXPECT_EQ(stored["material"].ToString(), "{[3001]=5}");
    const Data second = LogInInfo(3, 0);
    EXPECT_EQ(Timeless(second), Timeless(before));
    EXPECT_EQ(Text(MaterialList(3, 2)), R"({["type"]=2,["list"]={[3001]=5}})");
    EXPECT_EQ(Text(CheckinState(3)), R"({["checkin"]=1,["cancheck"]=0})");
}

// A stored text that does not read back keeps the player out of memory: the preload
// skips it, a login loads it, fails and is dropped, and nothing is written over the row.
TEST_F(PlayerStateScenarioTest, AStoredTextThatDoesNotReadBackKeepsThePlayerOut) {
    ExecOnGameDb(
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,silver,material) "
        "values(43005,43,5,5,1,700,'{[3001]=5')");
    StartServer();
    const char* line = "玩家数据无法读取,playerid=43005,table=Player,row=43005,column=material";
    EXPECT_TRUE(server_->Output().find(korvath_test::Shown(line)) != std::string::npos)
        << "the preload names it\n"
        << server_->Output();

    EXPECT_FALSE(LogIn(1, "43", kZone, nullptr, 5));
    EXPECT_EQ(LoadsOf(43005), 1u);
    EXPECT_TRUE(Printed(line)) << server_->Output();
    EXPECT_TRUE(Printed("LoadManager::OnLoad 玩家43005的数据无法读取,不创建玩家"))
        << server_->Output();
    EXPECT_TRUE(Printed("Login::OnLoadFailed 加载玩家43005失败,登录被丢弃")) << server_->Output();
    StopServer();
    EXPECT_TRUE(StatementsHolding("43005").empty());
    Data row = GameDbRow("select * from Player where playerid=43005");
    ASSERT_TRUE(row.IsTable());
    EXPECT_EQ(row["material"].ToString(), "{[3001]=5");
    EXPECT_EQ(row["silver"].ToNumber(), 700);
}

}  // namespace
