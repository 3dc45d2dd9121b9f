// A client's login as it happens in production: the server as a child process on the
// bundled tables and settings and a fresh game database, connected to the stand-ins of
// its gate, logic database, log and account servers. The test plays the client through
// the gate stand-in and reads what every peer received.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "server_fixture.h"

namespace {

using korvath_peers::AccountAnswer;
using korvath_peers::PeerFrame;
using korvath_test::Eventually;
using korvath_test::Keys;
using korvath_test::Text;
using Talvik::Data;

class LoginFlowTest : public korvath_test::ServerFixture {};

TEST_F(LoginFlowTest, AClientsLife) {
    StartServer();

    // Refused before the account server: nothing reaches it.
    Data noKey;
    noKey["key"] = "";
    noKey["yuanshiquhao"] = 5;
    ASSERT_TRUE(gate_.SendClientMsg(1, 2, 0, noKey));
    EXPECT_TRUE(Printed("Login::C_QZ_LOGIN_QZ 错误1"));
    Data unknownZone;
    unknownZone["key"] = "42";
    unknownZone["yuanshiquhao"] = 6;
    ASSERT_TRUE(gate_.SendClientMsg(1, 2, 0, unknownZone));
    EXPECT_TRUE(Printed("Login::C_QZ_LOGIN_QZ 错误2"));
    EXPECT_TRUE(account_.Requests().empty());

    // Refused by the account server (a key that is no account): no load, no answer.
    EXPECT_FALSE(LogIn(1, "not-an-account", 5, nullptr, 2));
    EXPECT_EQ(account_.Answers().size(), 1u);
    EXPECT_TRUE(Loads().empty());

    // The first login: loaded, not found, created with its row, answered.
    Data reply;
    ASSERT_TRUE(LogIn(2, "42", 5, &reply)) << server_->Output();
    EXPECT_EQ(Loads(), std::vector<int64_t>{42005});
    const std::string insert =
        "insert into Player(playerid,accountid,quhao,yuanshiquhao,accounttype,gold,silver,"
        "bindgold,at) values(42005,42,5,5,1,100,10000,50,120)";
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding("insert into Player").empty(); }));
    EXPECT_EQ(StatementsHolding("insert into Player"), std::vector<std::string>{insert});
    EXPECT_EQ(Keys(reply), (std::vector<std::string>{"isfirstlogin", "code", "info"}));
    EXPECT_EQ(reply["isfirstlogin"].ToInt(), 1);
    EXPECT_EQ(reply["code"].ToInt(), 0);
    EXPECT_EQ(reply["info"]["playerid"].ToNumber(), 42005);
    for (const PeerFrame& frame : logicDb_.Requests()) {
        if (frame.id == 7) {
            Data copy = frame.data;
            EXPECT_EQ(Text(copy["table"]),
                      R"({[5]="HeroTable",[6]="EquipmentTable",[7]="SkillTable",[15]="Mail"})");
        }
    }

    // Leave and come back on another connection: in memory, no load, no insert.
    ASSERT_TRUE(gate_.SendClientLeave(2));
    ASSERT_TRUE(LogIn(3, "42", 5, &reply)) << server_->Output();
    EXPECT_EQ(reply["isfirstlogin"].ToInt(), 0);
    EXPECT_EQ(Loads().size(), 1u);
    EXPECT_EQ(StatementsHolding("insert into Player").size(), 1u);

    // A free name, quote and all, is checked by the logic database, then kept.
    Data rename;
    rename["name"] = "O'Neil";
    ASSERT_TRUE(gate_.SendClientMsg(3, 4, 4, rename));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(3, 4, 5).empty(); })) << server_->Output();
    EXPECT_EQ(Text(RepliesTo(3, 4, 5).back()), R"({["code"]=0,["name"]="O'Neil"})");
    // The save travels on the database link, the reply on the gate's: either may come first.
    ASSERT_TRUE(Eventually([&] { return !StatementsHolding("update Player set name").empty(); }));
    EXPECT_EQ(StatementsHolding("update Player set name"),
              std::vector<std::string>{"update Player set name='O''Neil' where playerid=42005"});

    // The same account in another zone is another player, who cannot take that name.
    ASSERT_TRUE(LogIn(4, "42", 7, &reply)) << server_->Output();
    EXPECT_EQ(reply["info"]["playerid"].ToNumber(), 42007);
    EXPECT_EQ(reply["isfirstlogin"].ToInt(), 1);
    ASSERT_TRUE(gate_.SendClientMsg(4, 4, 4, rename));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(4, 4, 5).empty(); })) << server_->Output();
    EXPECT_EQ(RepliesTo(4, 4, 5).back()["code"].ToInt(), 1);
    StopServer();

    // Without the preload the login loads the stored player.
    StartServer("def_korvath_yujiazai = 0\n");
    const size_t loads = Loads().size();
    ASSERT_TRUE(LogIn(5, "42", 5, &reply)) << server_->Output();
    EXPECT_EQ(reply["isfirstlogin"].ToInt(), 0);
    EXPECT_EQ(Loads().size(), loads + 1);
    EXPECT_EQ(Loads().back(), 42005);
    std::vector<PeerFrame> replies = logicDb_.Replies();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back().id, 8);
    EXPECT_EQ(replies.back().data["code"].ToInt(), 0);
    EXPECT_EQ(replies.back().data["player"]["name"].ToString(), "O'Neil");
    StopServer();

    // With the preload the player is in memory from the start.
    StartServer();
    const size_t preloaded = Loads().size();
    ASSERT_TRUE(LogIn(6, "42", 5, &reply)) << server_->Output();
    EXPECT_EQ(reply["isfirstlogin"].ToInt(), 0);
    EXPECT_EQ(Loads().size(), preloaded);
}

// The races of a login: each step checks that its connection is still there, and one
// load serves every login of a player that waits for it.
TEST_F(LoginFlowTest, Races) {
    StartServer();

    // The client leaves while the account server decides: nothing is loaded.
    account_.HoldAnswers(true);
    Data request;
    request["key"] = "50";
    request["yuanshiquhao"] = 5;
    ASSERT_TRUE(gate_.SendClientMsg(10, 2, 0, request));
    ASSERT_TRUE(account_.WaitHeld(1));
    ASSERT_TRUE(gate_.SendClientLeave(10));
    // The leave and the answer travel on two links: the answer is let go only once the
    // server has taken the leave, which a reply that followed it on the gate link shows.
    ASSERT_TRUE(gate_.SendClientMsg(11, 2, 2, Data()));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(11, 2, 3).empty(); })) << server_->Output();
    account_.HoldAnswers(false);
    account_.ReleaseAnswers();
    // A later login's answer comes behind it on the same link.
    Data reply;
    ASSERT_TRUE(LogIn(11, "51", 5, &reply)) << server_->Output();
    EXPECT_EQ(Loads(), std::vector<int64_t>{51005});

    // Two connections of one new account before the database answers: one load, one
    // row; the first is answered as the first login, then taken over by the second.
    account_.HoldAnswers(true);
    request["key"] = "52";
    ASSERT_TRUE(gate_.SendClientMsg(12, 2, 0, request));
    ASSERT_TRUE(gate_.SendClientMsg(13, 2, 0, request));
    ASSERT_TRUE(account_.WaitHeld(2));
    logicDb_.HoldReplies(true);
    account_.HoldAnswers(false);
    account_.ReleaseAnswers();
    ASSERT_TRUE(logicDb_.WaitHeld(1));
    logicDb_.HoldReplies(false);
    logicDb_.ReleaseReplies();
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(13, 2, 1).empty(); })) << server_->Output();
    ASSERT_EQ(RepliesTo(12, 2, 1).size(), 1u);
    EXPECT_EQ(RepliesTo(12, 2, 1)[0]["isfirstlogin"].ToInt(), 1);
    EXPECT_EQ(RepliesTo(13, 2, 1)[0]["isfirstlogin"].ToInt(), 0);
    EXPECT_EQ(LoadsOf(52005), 1u);
    ASSERT_TRUE(Eventually([&] { return StatementsHolding("values(52005,").size() == 1; }));
    // The first connection has no player any more: its next request reaches the login.
    ASSERT_TRUE(gate_.SendClientMsg(12, 2, 2, Data()));
    EXPECT_TRUE(Eventually([&] { return !RepliesTo(12, 2, 3).empty(); })) << server_->Output();

    // The logic database link drops with a load outstanding: the load is asked again
    // once the link is back, and the login completes.
    logicDb_.HoldReplies(true);
    request["key"] = "53";
    ASSERT_TRUE(gate_.SendClientMsg(14, 2, 0, request));
    ASSERT_TRUE(logicDb_.WaitHeld(1));
    logicDb_.HoldReplies(false);
    const uint64_t accepted = logicDb_.LinksAccepted();
    logicDb_.Drop();
    ASSERT_TRUE(logicDb_.WaitAccepted(accepted + 1, 30));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(14, 2, 1).empty(); }, 30)) << server_->Output();
    EXPECT_EQ(RepliesTo(14, 2, 1)[0]["isfirstlogin"].ToInt(), 1);
    EXPECT_EQ(LoadsOf(53005), 2u);
}

// Answers a login must not trust, each printed and dropped: nothing is loaded or answered.
TEST_F(LoginFlowTest, UntrustedAnswersLogNobodyIn) {
    struct Row {
        const char* name;
        const char* key;
        AccountAnswer answer;
        const char* printed;
    };
    AccountAnswer zone1000{0, 60, 1, 1000, true, true};
    AccountAnswer unknownZone{0, 61, 1, 6, true, true};
    AccountAnswer noCode{0, 62, 1, 0, false, true};
    AccountAnswer noAccount{0, 63, 1, 0, true, false};
    const Row rows[] = {
        {"zone past 999", "60", zone1000, "Login::AS_QZ_LOGIN 错误,区号1000不存在"},
        {"zone not in the table", "61", unknownZone, "Login::AS_QZ_LOGIN 错误,区号6不存在"},
        {"no code", "62", noCode, "Login::AS_QZ_LOGIN 错误,缺少code或accountid"},
        {"no account", "63", noAccount, "Login::AS_QZ_LOGIN 错误,缺少code或accountid"},
    };
    for (const Row& row : rows) {
        account_.SetAnswer(row.key, row.answer);
    }
    StartServer();
    unsigned client = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(LogIn(++client, row.key, 5, nullptr, 1));
        EXPECT_TRUE(Printed(row.printed)) << server_->Output();
    }
    EXPECT_TRUE(Loads().empty());

    // One connection is one player: a second account answered on a logged-in connection
    // is refused. (Its request is held until the connection has its player: later
    // requests of a logged-in connection go to the player, not the login.)
    account_.HoldAnswers(true);
    Data first;
    first["key"] = "64";
    first["yuanshiquhao"] = 5;
    Data second = first;
    second["key"] = "65";
    ASSERT_TRUE(gate_.SendClientMsg(40, 2, 0, first));
    ASSERT_TRUE(gate_.SendClientMsg(40, 2, 0, second));
    ASSERT_TRUE(account_.WaitHeld(2));
    account_.HoldAnswers(false);
    account_.ReleaseAnswers();
    EXPECT_TRUE(Printed("Login::OnPlayerLoaded 错误,连接")) << server_->Output();
    EXPECT_EQ(RepliesTo(40, 2, 1).size(), 1u);
    EXPECT_EQ(RepliesTo(40, 2, 1)[0]["info"]["playerid"].ToNumber(), 64005);

    // A load the database could not answer drops the login instead of making a player.
    logicDb_.FailReplies(1);
    EXPECT_FALSE(LogIn(41, "66", 5, nullptr, 2));
    EXPECT_TRUE(Printed("Login::OnLoadFailed 加载玩家66005失败,登录被丢弃")) << server_->Output();
    EXPECT_TRUE(StatementsHolding("values(66005,").empty());

    // Without the account server a login is dropped with a print, not left hanging.
    account_.Stop();
    ASSERT_TRUE(Printed("警报:与AccountServer连接断开")) << server_->Output();
    Data request;
    request["key"] = "67";
    request["yuanshiquhao"] = 5;
    ASSERT_TRUE(gate_.SendClientMsg(42, 2, 0, request));
    EXPECT_TRUE(Printed("Login::C_QZ_LOGIN_QZ 未连接AccountServer,登录被丢弃"))
        << server_->Output();
}

// A gate link that drops takes its clients' unanswered logins with it: once the gate is
// back, its new clients may carry the same ids, and a late answer must bind none of them,
// even when a new client has asked for its own login first.
TEST_F(LoginFlowTest, AnswersOutlivingTheirGateLinkBindNobody) {
    StartServer();
    account_.HoldAnswers(true);
    Data request;
    request["key"] = "70";
    request["yuanshiquhao"] = 5;
    ASSERT_TRUE(gate_.SendClientMsg(50, 2, 0, request));
    ASSERT_TRUE(account_.WaitHeld(1));
    // The second login's account answer goes through; its load is held.
    account_.HoldAnswers(false);
    logicDb_.HoldReplies(true);
    request["key"] = "71";
    ASSERT_TRUE(gate_.SendClientMsg(51, 2, 0, request));
    ASSERT_TRUE(logicDb_.WaitHeld(1));

    gate_.Drop();
    ASSERT_TRUE(gate_.WaitFrames(0, 2, 30)) << "the server registers again 10 s later";
    // The new client 50 asks for its own login; its answer queues behind the old one.
    account_.HoldAnswers(true);
    request["key"] = "73";
    ASSERT_TRUE(gate_.SendClientMsg(50, 2, 0, request));
    ASSERT_TRUE(account_.WaitHeld(2));
    ASSERT_TRUE(gate_.SendClientMsg(51, 2, 2, Data()));
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(51, 2, 3).empty(); }));
    account_.HoldAnswers(false);
    account_.ReleaseAnswers();
    EXPECT_TRUE(Printed("Login::AS_QZ_LOGIN 忽略已离开客户端的应答,socketid=16777266"))
        << server_->Output();
    logicDb_.HoldReplies(false);
    logicDb_.ReleaseReplies();
    ASSERT_TRUE(Eventually([&] { return !RepliesTo(50, 2, 1).empty(); })) << server_->Output();
    EXPECT_EQ(RepliesTo(50, 2, 1).size(), 1u);
    EXPECT_EQ(RepliesTo(50, 2, 1)[0]["info"]["playerid"].ToNumber(), 73005);
    EXPECT_EQ(LoadsOf(70005), 0u);
    // A later login on the same link is answered; the old ones never are.
    Data reply;
    ASSERT_TRUE(LogIn(52, "72", 5, &reply)) << server_->Output();
    EXPECT_TRUE(RepliesTo(51, 2, 1).empty());
    EXPECT_TRUE(StatementsHolding("values(70005,").empty());
    EXPECT_TRUE(StatementsHolding("values(71005,").empty());
}

// A client that leaves takes its unanswered login with it: the gate may give its id to a
// new connection, which a late answer, of the account server or of the logic database,
// must not log into the old client's account. The new connection's own login still works,
// whether it asks after the late answer or before it: the answers for one id come in the
// order asked, so the old one is skipped and the next is the new connection's.
TEST_F(LoginFlowTest, AnswersOutlivingTheirClientBindNobodyOnItsReusedId) {
    struct Row {
        const char* name;
        bool accountLate;  // else the load answers are held
        bool newAsksFirst;
        unsigned client;
        const char* oldKey;
        const char* newKey;
        int64_t oldPlayer;
        int64_t newPlayer;
    };
    const Row rows[] = {
        {"the account answer, then the new login", true, false, 80, "80", "81", 80005, 81005},
        {"the load answer, then the new login", false, false, 82, "82", "83", 82005, 83005},
        {"the new login, then the account answers", true, true, 84, "84", "85", 84005, 85005},
        {"the new login, then the load answers", false, true, 86, "86", "87", 86005, 87005},
    };
    StartServer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto hold = [&](bool on) {
            if (row.accountLate) {
                account_.HoldAnswers(on);
            } else {
                logicDb_.HoldReplies(on);
            }
        };
        const auto held = [&](size_t n) {
            return row.accountLate ? account_.WaitHeld(n) : logicDb_.WaitHeld(n);
        };
        hold(true);
        Data request;
        request["yuanshiquhao"] = 5;
        request["key"] = row.oldKey;
        ASSERT_TRUE(gate_.SendClientMsg(row.client, 2, 0, request));
        ASSERT_TRUE(held(1));
        ASSERT_TRUE(gate_.SendClientLeave(row.client));
        // The new connection with the old id: what it sent follows the leave on the gate
        // link, so its request held, or its reply, shows the server took the leave.
        request["key"] = row.newKey;
        if (row.newAsksFirst) {
            ASSERT_TRUE(gate_.SendClientMsg(row.client, 2, 0, request));
            ASSERT_TRUE(held(2));
        } else {
            ASSERT_TRUE(gate_.SendClientMsg(row.client, 2, 2, Data()));
            ASSERT_TRUE(Eventually([&] { return !RepliesTo(row.client, 2, 3).empty(); }))
                << server_->Output();
        }
        hold(false);
        if (row.accountLate) {
            account_.ReleaseAnswers();
        } else {
            logicDb_.ReleaseReplies();
        }
        if (!row.newAsksFirst) {
            // Its own login's answers come behind the late one on the same links.
            ASSERT_TRUE(gate_.SendClientMsg(row.client, 2, 0, request));
        }
        ASSERT_TRUE(Eventually([&] { return !RepliesTo(row.client, 2, 1).empty(); }))
            << server_->Output();
        std::vector<Data> replies = RepliesTo(row.client, 2, 1);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0]["info"]["playerid"].ToNumber(), row.newPlayer);
        EXPECT_EQ(replies[0]["isfirstlogin"].ToInt(), 1);
        if (row.accountLate) {
            EXPECT_TRUE(Printed("Login::AS_QZ_LOGIN 忽略已离开客户端的应答")) << server_->Output();
            EXPECT_EQ(LoadsOf(row.oldPlayer), 0u);
        }
        // The old account was never made, so it is nowhere online. Its row would have gone
        // before the new player's on the database link.
        ASSERT_TRUE(Eventually([&] {
            return !StatementsHolding("values(" + std::to_string(row.newPlayer) + ",").empty();
        }));
        EXPECT_TRUE(StatementsHolding("values(" + std::to_string(row.oldPlayer) + ",").empty());
    }
}

// A login whose account answer was lost with the account server's link: nothing of it is
// due any more, so once the link is back and the client has left, a new connection on the
// same client id is answered as itself.
TEST_F(LoginFlowTest, ALoginLostWithTheAccountLinkLeavesNothingDueOnItsReusedId) {
    StartServer();
    const unsigned client = 60;
    account_.HoldAnswers(true);
    Data request;
    request["key"] = "60";
    request["yuanshiquhao"] = 5;
    ASSERT_TRUE(gate_.SendClientMsg(client, 2, 0, request));
    ASSERT_TRUE(account_.WaitHeld(1));
    const uint64_t links = account_.LinksAccepted();
    account_.Drop();  // the held answer is never sent: its link is gone
    EXPECT_TRUE(Printed("警报:与AccountServer连接断开")) << server_->Output();
    ASSERT_TRUE(account_.WaitAccepted(links + 1, 60)) << "the server came back";
    account_.HoldAnswers(false);

    ASSERT_TRUE(gate_.SendClientLeave(client));
    Data reply;
    ASSERT_TRUE(LogIn(client, "61", 5, &reply)) << server_->Output();
    EXPECT_EQ(reply["info"]["playerid"].ToNumber(), 61005);
    EXPECT_EQ(RepliesTo(client, 2, 1).size(), 1u);
    EXPECT_EQ(LoadsOf(61005), 1u) << "its load is asked for its own account";
    EXPECT_EQ(LoadsOf(60005), 0u);
}

}  // namespace
