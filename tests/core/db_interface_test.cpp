#include "game/core/peers/db_interface.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/quote_sql.h"
#include "framework/foundation/serialize.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/net_helper.h"
#include "support/net_peer.h"
#include "support/output_capture.h"
#include "support/work_folder.h"

namespace {

using korvath_test::PeerSocket;
using Talvik::Data;

// One frame as the peer reads it.
struct Frame {
    uint32_t id = 0;
    Data data;
    std::vector<std::string> keys;  // in the order they travelled
};

Frame ReadFrame(PeerSocket& peer) {
    Frame frame;
    const std::string header = peer.ReadExact(8);
    EXPECT_EQ(header.size(), 8u);
    if (header.size() != 8) {
        return frame;
    }
    uint32_t length = 0;
    std::memcpy(&length, header.data(), 4);
    std::memcpy(&frame.id, header.data() + 4, 4);
    const std::string payload = peer.ReadExact(length - 8);
    EXPECT_TRUE(Talvik::SSerialize::FromBinary(frame.data, payload.data(),
                                               static_cast<unsigned int>(payload.size())));
    for (int i = 0; i < frame.data.GetNum(); ++i) {
        frame.keys.push_back(frame.data.GetKey(i)->ToString());
    }
    return frame;
}

class DBInterfaceTest : public ::testing::Test {
  protected:
    DBInterfaceTest() { net_.Init(2); }

    // Links the logic database and the log client to fresh peers.
    void ConnectBoth() {
        ASSERT_TRUE(logicDb_.Connect("127.0.0.1", logicListener_.Port(), true));
        logicPeer_ = logicListener_.Accept();
        ASSERT_TRUE(logicPeer_.Valid());
        ASSERT_TRUE(log_.Connect("127.0.0.1", logListener_.Port(), true));
        logPeer_ = logListener_.Accept();
        ASSERT_TRUE(logPeer_.Valid());
    }

    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::Client logicDb_{&net_, &queue_};
    Talvik::Client log_{&net_, &queue_};
    PeerSocket logicListener_ = PeerSocket::Listen();
    PeerSocket logListener_ = PeerSocket::Listen();
    PeerSocket logicPeer_;
    PeerSocket logPeer_;
    DBInterface db_{&logicDb_, &log_, nullptr, nullptr};
};

TEST_F(DBInterfaceTest, EachSenderWritesItsMessageWithKeysInOrder) {
    ConnectBoth();
    const int64_t player = 123456001;
    db_.Exec("update Player set gold=%d where playerid=%" PRId64, 5, player);
    db_.ExecKey("5_123456001_3", 0, "update HeroTable set level=%d where id=3", 7);
    db_.ExecLog("insert into Log_EveryHour values(%d)", 42);

    Frame exec = ReadFrame(logicPeer_);
    EXPECT_EQ(exec.id, 0u);
    EXPECT_EQ(exec.keys, (std::vector<std::string>{"sql"}));
    EXPECT_EQ(exec.data["sql"].ToString(), "update Player set gold=5 where playerid=123456001");

    Frame keyed = ReadFrame(logicPeer_);
    EXPECT_EQ(keyed.id, 1u);
    EXPECT_EQ(keyed.keys, (std::vector<std::string>{"key", "minute", "sql"}));
    EXPECT_EQ(keyed.data["key"].ToString(), "5_123456001_3");
    EXPECT_EQ(keyed.data["minute"].ToNumber(), 0);
    EXPECT_EQ(keyed.data["sql"].ToString(), "update HeroTable set level=7 where id=3");

    Frame logged = ReadFrame(logPeer_);
    EXPECT_EQ(logged.id, 0u);
    EXPECT_EQ(logged.data["sql"].ToString(), "insert into Log_EveryHour values(42)");
}

TEST_F(DBInterfaceTest, ARowDeleteSendsItsKeyBeforeTheStatement) {
    ConnectBoth();
    db_.DelKey("6_1001_4");
    db_.Exec("delete from EquipmentTable where playerid=1001 and id=4");
    Frame del = ReadFrame(logicPeer_);
    EXPECT_EQ(del.id, 2u);
    EXPECT_EQ(del.keys, (std::vector<std::string>{"key"}));
    EXPECT_EQ(del.data["key"].ToString(), "6_1001_4");
    Frame exec = ReadFrame(logicPeer_);
    EXPECT_EQ(exec.id, 0u);
    EXPECT_EQ(exec.data["sql"].ToString(),
              "delete from EquipmentTable where playerid=1001 and id=4");
}

TEST_F(DBInterfaceTest, QuotedTextReachesThePeerAsOneLiteral) {
    ConnectBoth();
    db_.Exec("update Player set name=%s where playerid=1",
             Talvik::QuoteSql("a'; drop table Player--").c_str());
    Frame exec = ReadFrame(logicPeer_);
    EXPECT_EQ(exec.data["sql"].ToString(),
              "update Player set name='a''; drop table Player--' where playerid=1");
}

// Too long for the format buffer or for one frame: printed with its length and start,
// never cut short and never sent; the next statement goes out as usual.
TEST_F(DBInterfaceTest, AStatementTooLongIsPrintedAndNotSent) {
    ConnectBoth();
    const std::string frameTooLong(Talvik::kMaxFramePayload, 'a');
    const std::string bufferTooLong(DBInterface::kBufferSize, 'b');
    struct Row {
        const char* name;
        const std::string* text;
        const char* printed;
    } rows[] = {
        {"past the frame", &frameTooLong, "消息超过帧长"},
        {"past the buffer", &bufferTooLong, "语句超过缓冲区"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::OutputCapture capture;
        db_.Exec("%s", row.text->c_str());
        const std::string console = capture.ConsoleText();
        EXPECT_NE(console.find(row.printed), std::string::npos) << console;
        EXPECT_NE(console.find(std::to_string(row.text->size())), std::string::npos) << console;
        EXPECT_NE(console.find(row.text->substr(0, 100)), std::string::npos);
        EXPECT_EQ(console.find(row.text->substr(0, 101)), std::string::npos)
            << "only the first 100 bytes are shown";
    }
    db_.Exec("select 1");
    Frame next = ReadFrame(logicPeer_);
    EXPECT_EQ(next.data["sql"].ToString(), "select 1") << "nothing of the long ones went out";
    EXPECT_TRUE(db_.Backlog().Empty());
}

// A link that is down keeps every statement, in order; the reconnected link gets them
// first, then what follows.
TEST_F(DBInterfaceTest, StatementsWhileTheLinkIsDownAreReplayedInOrder) {
    db_.Exec("update Player set gold=1 where playerid=1");
    db_.DelKey("5_1_2");
    db_.Exec("delete from HeroTable where playerid=1 and id=2");
    db_.ExecKey("4_1_0", 0, "update Player set level=3 where playerid=1");
    ASSERT_EQ(db_.Backlog().Count(), 4u);

    ConnectBoth();
    db_.Exec("update Player set gold=2 where playerid=1");
    EXPECT_EQ(db_.Backlog().Count(), 5u) << "nothing overtakes what waits";
    EXPECT_TRUE(db_.Replay());
    EXPECT_TRUE(db_.Backlog().Empty());
    db_.Exec("update Player set gold=3 where playerid=1");

    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "update Player set gold=1 where playerid=1"},
        {2, "5_1_2"},
        {0, "delete from HeroTable where playerid=1 and id=2"},
        {1, "update Player set level=3 where playerid=1"},
        {0, "update Player set gold=2 where playerid=1"},
        {0, "update Player set gold=3 where playerid=1"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        Frame frame = ReadFrame(logicPeer_);
        EXPECT_EQ(frame.id, expected[i].first);
        EXPECT_EQ(frame.id == 2 ? frame.data["key"].ToString() : frame.data["sql"].ToString(),
                  expected[i].second);
    }
}

// The replay fills the link's output only up to its window and leaves the rest for a
// later round, so a long backlog never trips the link's own output bound.
TEST_F(DBInterfaceTest, ReplayWaitsWhileTheLinkHoldsItsWindow) {
    db_.Exec("update Player set gold=1 where playerid=1");
    db_.Exec("update Player set gold=2 where playerid=1");
    ConnectBoth();
    db_.SetReplayWindowForTest(0);  // whatever the link holds, the window is full
    EXPECT_FALSE(db_.Replay());
    EXPECT_EQ(db_.Backlog().Count(), 2u) << "a full window sends nothing";
    db_.SetReplayWindowForTest(DBInterface::kReplayWindowBytes);
    EXPECT_TRUE(db_.Replay());
    EXPECT_EQ(ReadFrame(logicPeer_).data["sql"].ToString(),
              "update Player set gold=1 where playerid=1");
    EXPECT_EQ(ReadFrame(logicPeer_).data["sql"].ToString(),
              "update Player set gold=2 where playerid=1");
}

TEST_F(DBInterfaceTest, PastTheBoundTheHookRunsOnceAndBlockedHoldsUntilHalf) {
    int alerts = 0;
    db_.SetOverflowHook([&] { ++alerts; });
    db_.Backlog().SetLimit(300);
    korvath_test::OutputCapture capture;
    for (int i = 0; i < 20; ++i) {
        db_.Exec("update Player set gold=%d where playerid=1", i);
    }
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(db_.Blocked());
    EXPECT_EQ(db_.Backlog().Count(), 20u) << "nothing is dropped past the bound";
    ConnectBoth();
    EXPECT_TRUE(db_.Replay());
    EXPECT_FALSE(db_.Blocked());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ReadFrame(logicPeer_).data["sql"].ToString(),
                  "update Player set gold=" + std::to_string(i) + " where playerid=1");
    }
}

// A request waiting for an answer never overtakes the statements before it and is never
// kept: it leaves only on an up link with nothing waiting, else the caller asks again.
TEST_F(DBInterfaceTest, ARequestLeavesOnlyWhenNothingWaitsBeforeIt) {
    Data request;
    request["playerid"] = 42005;
    EXPECT_FALSE(db_.SendRequest(DBInterface::QZ_DB_LOAD_PLAYER, request)) << "link down";
    EXPECT_TRUE(db_.Backlog().Empty());
    db_.Exec("update Player set gold=1 where playerid=42005");
    ConnectBoth();
    EXPECT_FALSE(db_.SendRequest(DBInterface::QZ_DB_LOAD_PLAYER, request))
        << "a statement waits before it";
    EXPECT_EQ(db_.Backlog().Count(), 1u);
    EXPECT_TRUE(db_.Replay());
    EXPECT_TRUE(db_.SendRequest(DBInterface::QZ_DB_LOAD_PLAYER, request));
    EXPECT_EQ(ReadFrame(logicPeer_).data["sql"].ToString(),
              "update Player set gold=1 where playerid=42005");
    Frame frame = ReadFrame(logicPeer_);
    EXPECT_EQ(frame.id, DBInterface::QZ_DB_LOAD_PLAYER);
    EXPECT_EQ(frame.data["playerid"].ToNumber(), 42005);
}

TEST_F(DBInterfaceTest, WhatIsLeftIsWrittenInOrderToTheFile) {
    korvath_test::WorkFolder folder;
    db_.Exec("update Player set gold=1 where playerid=1");
    db_.DelKey("5_1_2");
    db_.ExecKey("5_1_3", 0, "update HeroTable set level=2\nwhere id=3");
    EXPECT_EQ(db_.WriteBacklog(folder.Path("unsent.sql")), 3);
    EXPECT_TRUE(db_.Backlog().Empty());
    EXPECT_EQ(folder.Read("unsent.sql"),
              "update Player set gold=1 where playerid=1\nGO\n"
              "-- delkey 5_1_2\nGO\n"
              "update HeroTable set level=2\nwhere id=3\nGO\n");
}

}  // namespace
