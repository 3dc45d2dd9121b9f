/*
 * Tests LogicDbStandIn, which plays the logic database server over frames backed by a SQLite file.
 * Message 0 carries plain SQL, 1 a keyed statement and 2 a withdrawal; each is recorded as a
 * Statement in arrival order, and those with sql are run. A load request (7) is answered as 8 and
 * a rename (9) as 10. Knobs hold, fail or repeat replies, drop the link, cap recorded bytes or
 * turn off running. The fixture makes a fresh database and link for each test.
 */
#include "tools/peers/logic_db_stand_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/runtime/db/s_connection.h"
#include "peers/peer_fixture.h"
#include "support/data_text.h"

namespace {

using korvath_peers::LogicDbStandIn;
using korvath_peers::Statement;
using korvath_test::DataText;
using korvath_test::PeerSocket;
using Talvik::Data;

Data Sql(const std::string& sql) {
    Data d;
    d["sql"] = sql;
    return d;
}

// Names each known table under its number, and the load reply returns rows under those same
// numbers.
Data LoadRequest(int64_t playerid) {
    Data d;
    d["playerid"] = playerid;
    for (const auto& [number, table] : LogicDbStandIn::KnownTables())
        d["table"][number] = table;
    return d;
}

Data RenameRequest(int64_t playerid, const std::string& name) {
    Data d;
    d["playerid"] = playerid;
    d["name"] = name;
    return d;
}

class LogicDbStandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        database_ = korvath_test::FreshDatabase(folder_, "Korvath.db");
        peer_.SetDatabase(database_);
        port_ = korvath_test::FreePort();
        ASSERT_TRUE(peer_.Start(port_));
        link_ = PeerSocket::Connect(port_);
        ASSERT_TRUE(link_.Valid());
    }

    // Sends statements and waits until the stand-in has taken them all.
    void Run(const std::vector<std::string>& statements) {
        // Counting from the current total lets Run be called several times within one test.
        const size_t before = peer_.StatementCount();
        for (const std::string& sql : statements)
            ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(0, Sql(sql))));
        // WaitStatements counts failing statements too, so a bad statement does not stall the
        // wait.
        ASSERT_TRUE(peer_.WaitStatements(before + statements.size()));
    }

    Data AskOnce(uint32_t id, const Data& request, uint32_t expectedId) {
        uint32_t replyId = 0;
        Data reply;
        EXPECT_TRUE(korvath_test::Ask(link_, id, request, &replyId, &reply));
        // In these tests each reply comes under the request id plus one: 7 gives 8, and 9 gives
        // 10.
        EXPECT_EQ(replyId, expectedId);
        return reply;
    }

    // The player as the start-up preload reads it: the Player row, then each known
    // table read whole in its own order, keeping the player's rows.
    Data Preloaded(int64_t playerid) {
        Talvik::SConnection db;
        db.SetOdbcDriver("SQLite3");
        db.OpenSqlServer("", database_.c_str(), "", "", 5);
        Data out;
        Talvik::SRecordset player =
            db.Exec(("select * from Player where playerid=" + std::to_string(playerid)).c_str());
        out["player"] = player.GetRowData();
        for (const auto& [number, table] : LogicDbStandIn::KnownTables()) {
            Talvik::SRecordset rows = db.Exec(("select * from " + table).c_str());
            while (rows.NotEnd()) {
                // Filtering in C++ rather than in SQL keeps each table's scan order, which the
                // reply must reproduce.
                if (rows.ToNumber<int64_t>("playerid") == playerid)
                    out[number].Push(rows.GetRowData());
                rows.Next();
            }
        }
        return out;
    }

    korvath_test::WorkFolder folder_;
    std::string database_;
    LogicDbStandIn peer_;
    int port_ = 0;
    PeerSocket link_;
};

TEST_F(LogicDbStandInTest, StatementsRunInArrivalOrderAndAreRecordedAsReceived) {
    Data keyed;
    keyed["key"] = "5_1005_1";
    keyed["minute"] = 0;
    keyed["sql"] = "update Player set gold=7 where playerid=1005";
    Data withdrawn;
    withdrawn["key"] = "5_1005_2";
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(
        0, Sql("insert into Player(playerid,accountid,quhao,yuanshiquhao) values(1005,1,5,5)"))));
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(1, keyed)));
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(2, withdrawn)));
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(0, Sql("update Player set gold=gold+1"))));
    // Four statements arrive, but the withdrawn one has no sql, so only three run.
    ASSERT_TRUE(peer_.WaitStatements(4));

    const std::vector<Statement> got = peer_.Statements();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].message, 0);
    EXPECT_EQ(got[1].message, 1);
    EXPECT_EQ(got[1].key, "5_1005_1");
    EXPECT_EQ(got[1].sql, "update Player set gold=7 where playerid=1005");
    EXPECT_EQ(got[2].message, 2);
    EXPECT_EQ(got[2].key, "5_1005_2");
    EXPECT_EQ(got[3].sql, "update Player set gold=gold+1");
    EXPECT_EQ(peer_.Runs(), 3u);
    EXPECT_EQ(peer_.Failures(), 0u);
    // The keyed update sets gold to 7 and the unkeyed +1 brings it to 8, so both ran and in
    // arrival order.
    EXPECT_EQ(peer_.LoadReply(1005)["player"]["gold"].ToNumber(), 8);
}

TEST_F(LogicDbStandInTest, AFailingStatementIsCountedAndTheNextStillRuns) {
    // The first statement fails on a missing table, and the insert after it still runs.
    Run({"update NoSuchTable set x=1",
         "insert into QuBiao(yuanshiquhao,name,quhao) values(2,'b',2)"});
    EXPECT_EQ(peer_.Failures(), 1u);
    EXPECT_EQ(peer_.Runs(), 1u);
    const std::vector<Statement> got = peer_.Statements();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].ok);
    EXPECT_TRUE(got[1].ok);
}

TEST_F(LogicDbStandInTest, ALoadAnswersThePlayerRowAndTheRowsOfEachTableAsThePreloadReadsThem) {
    // Rows arrive out of id order, and another player's rows sit between them.
    Run({"insert into Player(playerid,accountid,quhao,yuanshiquhao,name) values(1005,1,5,5,'A')",
         "insert into Player(playerid,accountid,quhao,yuanshiquhao) values(2005,2,5,5)",
         "insert into HeroTable(playerid,id,tempid) values(1005,2,1002)",
         "insert into HeroTable(playerid,id,tempid) values(2005,1,1001)",
         "insert into HeroTable(playerid,id,tempid) values(1005,1,1001)",
         "insert into Mail(playerid,id,title,time) values(1005,1,'t','2024-05-01 10:00:00')"});
    ASSERT_EQ(peer_.Failures(), 0u);

    // The reply must match Preloaded exactly: the Player row, then only player 1005's rows of each
    // table in scan order.
    const Data reply = AskOnce(7, LoadRequest(1005), 8);
    Data preload = Preloaded(1005);
    EXPECT_EQ(DataText(reply), "{playerid=1005,code=0,player=" + DataText(preload["player"]) +
                                   ",5=" + DataText(preload[5]) + ",15=" + DataText(preload[15]) +
                                   "}");
    Data copy = reply;
    EXPECT_EQ(copy[5][1]["id"].ToNumber(), 2);
    // Columns left out of the insert come back with the table's defaults, such as this logintime
    // and level 1.
    EXPECT_EQ(copy["player"]["logintime"].ToString(), "2000-01-01 00:00:00");
    EXPECT_EQ(copy["player"]["level"].ToNumber(), 1);
    // LoadReply builds the same answer in process, without a request over the link.
    EXPECT_EQ(DataText(peer_.LoadReply(1005)), DataText(reply));
}

TEST_F(LogicDbStandInTest, ALoadAnswersCodeOneWithoutAPlayerRowAndTwoOnADatabaseError) {
    // With no Player row, the reply holds only playerid and code 1.
    EXPECT_EQ(DataText(AskOnce(7, LoadRequest(7001), 8)), "{playerid=7001,code=1}");
    // Once the Player row exists, the missing HeroTable makes the load fail, and that is reported
    // as code 2.
    Run({"drop table HeroTable"});
    Run({"insert into Player(playerid) values(7001)"});
    EXPECT_EQ(DataText(AskOnce(7, LoadRequest(7001), 8)), "{playerid=7001,code=2}");
}

TEST_F(LogicDbStandInTest, ARenameIsRefusedOnlyWhenAnotherPlayerHasTheName) {
    // In SQL the doubled quote stores the name O'Neil.
    Run({"insert into Player(playerid,name) values(1001,'Alice')",
         "insert into Player(playerid,name) values(2001,'O''Neil')"});
    struct Row {
        const char* what;
        int64_t playerid;
        const char* name;
        int code;
    };
    // Keeping one's own name is allowed. O'Neil belongs to 2001, so 1001 is refused it. The last
    // name, quotes and all, is compared as one whole name, which nobody has.
    const Row rows[] = {
        {"free name", 1001, "Bob", 0},
        {"own name", 1001, "Alice", 0},
        {"another's name", 2001, "Alice", 1},
        {"a quote in the name", 1001, "O'Neil", 1},
        {"a quote that ends the literal", 1001, "x' or '1'='1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Data reply = AskOnce(9, RenameRequest(row.playerid, row.name), 10);
        Data expected;
        expected["code"] = row.code;
        expected["name"] = row.name;
        expected["playerid"] = row.playerid;
        EXPECT_EQ(DataText(reply), DataText(expected));
    }
}

TEST_F(LogicDbStandInTest, HeldRepliesGoOutInOrderWhenReleased) {
    peer_.HoldReplies(true);
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(7, LoadRequest(1))));
    ASSERT_TRUE(link_.WriteAll(korvath_test::DataFrame(9, RenameRequest(1, "x"))));
    ASSERT_TRUE(peer_.WaitHeld(2));
    EXPECT_TRUE(peer_.Replies().empty());
    peer_.HoldReplies(false);
    // ReleaseReplies sends the held replies in request order: 8 for the load, then 10 for the
    // rename.
    peer_.ReleaseReplies();
    uint32_t id = 0;
    Data reply;
    ASSERT_TRUE(korvath_test::ReadDataFrame(link_, &id, &reply));
    EXPECT_EQ(id, 8u);
    ASSERT_TRUE(korvath_test::ReadDataFrame(link_, &id, &reply));
    EXPECT_EQ(id, 10u);
}

TEST_F(LogicDbStandInTest, FailedAndRepeatedRepliesLastForTheirCount) {
    Run({"insert into Player(playerid) values(1001)"});
    // FailReplies(1) turns only the next reply into code 2, so the load after it answers 0 again.
    peer_.FailReplies(1);
    EXPECT_EQ(DataText(AskOnce(7, LoadRequest(1001), 8)), "{playerid=1001,code=2}");
    EXPECT_EQ(AskOnce(7, LoadRequest(1001), 8)["code"].ToNumber(), 0);
    peer_.FailReplies(1);
    EXPECT_EQ(DataText(AskOnce(9, RenameRequest(1001, "n"), 10)),
              "{code=2,name=\"n\",playerid=1001}");

    // RepeatReplies(1) sends the next reply twice, both under id 10.
    peer_.RepeatReplies(1);
    const Data first = AskOnce(9, RenameRequest(1001, "n"), 10);
    uint32_t id = 0;
    Data second;
    ASSERT_TRUE(korvath_test::ReadDataFrame(link_, &id, &second));
    EXPECT_EQ(id, 10u);
    EXPECT_EQ(DataText(second), DataText(first));
    // The next reply goes out once: the one after it answers the next request.
    EXPECT_EQ(AskOnce(7, LoadRequest(5), 8)["playerid"].ToNumber(), 5);
    // Replies() counts every copy sent: two loads, the failed rename, the rename and its repeat,
    // and the last load make six.
    EXPECT_EQ(peer_.Replies().size(), 6u);
}

TEST_F(LogicDbStandInTest, ADroppedLinkIsClosedAndTheNextConnectIsTaken) {
    ASSERT_TRUE(peer_.WaitLinks(1));
    // Drop closes the link while the listener stays open.
    peer_.Drop();
    EXPECT_TRUE(link_.WaitClosed());
    PeerSocket again = PeerSocket::Connect(port_);
    ASSERT_TRUE(again.Valid());
    ASSERT_TRUE(peer_.WaitAccepted(2));
    uint32_t id = 0;
    Data reply;
    ASSERT_TRUE(korvath_test::Ask(again, 7, LoadRequest(1), &id, &reply));
    // The database is fresh, so player 1 has no row and the load answers code 1.
    EXPECT_EQ(reply["code"].ToNumber(), 1);
}

TEST_F(LogicDbStandInTest, ALinkDroppedMidStreamRunsNothingThatCameBehindTheDrop) {
    // DropAfterStatements(2) closes the link once two statements are taken, and it acts only once.
    peer_.DropAfterStatements(2);
    std::string frames;
    for (int i = 1; i <= 4; ++i) {
        frames += korvath_test::DataFrame(0, Sql("insert into QuBiao(yuanshiquhao,quhao) values(" +
                                                 std::to_string(100 + i) + ",1)"));
    }
    // One write: the frames behind the drop are already on their way when it happens.
    ASSERT_TRUE(link_.WriteAll(frames));
    EXPECT_TRUE(link_.WaitClosed());
    ASSERT_TRUE(peer_.WaitNoLinks());
    EXPECT_EQ(peer_.StatementCount(), 2u);
    EXPECT_EQ(peer_.Runs(), 2u);
    // Up to two later frames may be read and discarded before the close; how many depends on
    // timing, so only an upper bound is checked.
    EXPECT_LE(peer_.DroppedFrames(), 2u);

    // The knob was spent: the next link runs everything.
    PeerSocket again = PeerSocket::Connect(port_);
    ASSERT_TRUE(again.Valid());
    // All four frames are the same length, so the second half is the 103 and 104 inserts, which
    // bring the total to four.
    ASSERT_TRUE(again.WriteAll(frames.substr(frames.size() / 2)));
    ASSERT_TRUE(peer_.WaitStatements(4));
    const std::vector<Statement> got = peer_.Statements();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NE(got[3].sql.find("104"), std::string::npos);
}

TEST(LogicDbStandInAloneTest, ACountingPeerRunsNothingAndKeepsWithinItsRecordLimit) {
    LogicDbStandIn peer;  // no database
    peer.SetRunStatements(false);
    // The limit is in bytes, two Statements plus 64, which keeps two of the five and leaves three
    // counted as Unrecorded.
    peer.SetRecordLimit(sizeof(Statement) * 2 + 64);
    ASSERT_TRUE(peer.Start(korvath_test::FreePort()));
    PeerSocket link = PeerSocket::Connect(peer.Port());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(link.WriteAll(korvath_test::DataFrame(0, Sql("update Nowhere set x=1"))));
    ASSERT_TRUE(peer.WaitStatements(5));
    EXPECT_EQ(peer.Runs(), 0u);
    EXPECT_EQ(peer.Failures(), 0u);
    EXPECT_EQ(peer.Statements().size(), 2u);
    EXPECT_EQ(peer.Unrecorded(), 3u);
    // With running off, a statement is recorded as ok even though its table does not exist.
    EXPECT_TRUE(peer.Statements()[0].ok);
}

TEST(LogicDbStandInAloneTest, APortTakenOrZeroIsRefused) {
    LogicDbStandIn first;
    ASSERT_TRUE(first.Start(korvath_test::FreePort()));
    LogicDbStandIn second;
    EXPECT_FALSE(second.Start(first.Port()));
    EXPECT_FALSE(second.Start(0));
    EXPECT_FALSE(second.IsStarted());
    // Stopped and started again, a stand-in listens anew.
    const int port = first.Port();
    first.Stop();
    EXPECT_TRUE(second.Start(port));
    second.Stop();
    EXPECT_TRUE(second.Start(port));
    PeerSocket link = PeerSocket::Connect(port);
    EXPECT_TRUE(link.Valid());
    EXPECT_TRUE(second.WaitLinks(1));
}

}  // namespace
