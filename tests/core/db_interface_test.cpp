#include "game/core/peers/db_interface.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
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
#include "support/file_size_limit.h"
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

// The statement of number n: about size bytes, its number first, so the peer can tell
// which it got.
std::string Numbered(int n, size_t size) {
    return "insert into NoticeManager(id,text) values(" + std::to_string(n) + ",'" +
           std::string(size, 'x') + "')";
}

time_t SteadySeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

class DBInterfaceTest : public ::testing::Test {
  protected:
    DBInterfaceTest() { net_.Init(2); }

    // Links the logic database and the log client to fresh peers; the logic database
    // link is announced up unless asked not to.
    void ConnectBoth(bool announce = true) {
        ASSERT_TRUE(logicDb_.Connect("127.0.0.1", logicListener_.Port(), true));
        logicPeer_ = logicListener_.Accept();
        ASSERT_TRUE(logicPeer_.Valid());
        ASSERT_TRUE(log_.Connect("127.0.0.1", logListener_.Port(), true));
        logPeer_ = logListener_.Accept();
        ASSERT_TRUE(logPeer_.Valid());
        if (announce) {
            db_.OnLinkUp();
        }
    }

    // Statements 1 to count of 30 KB each to a peer that reads nothing, through a link
    // of a 64 KB window: the kernel's buffers fill, and the rest waits.
    void FillAPeerThatReadsNothing(int count) {
        logicListener_.SetReceiveBuffer(4096);
        ConnectBoth();
        db_.SetWindowForTest(64 * 1024);
        for (int n = 1; n <= count; ++n) {
            ASSERT_TRUE(db_.Exec("%s", Numbered(n, 30000).c_str()));
        }
    }

    // Hands the backlog to the link round after round while the peer reads, until every
    // statement was handed and acknowledged; returns all the peer read of this link. Each
    // read takes exactly what the link had written by then, so none waits for bytes that
    // are not coming.
    std::string ReadUntilDrained(PeerSocket& peer) {
        std::string stream;
        const time_t deadline = SteadySeconds() + 60;
        for (;;) {
            db_.Replay();
            if (db_.Backlog().Empty() && db_.InFlight() == 0) {
                break;
            }
            if (SteadySeconds() > deadline) {
                ADD_FAILURE() << "still held after 60 s: " << db_.Backlog().Count() << " waiting, "
                              << db_.InFlight() << " unacknowledged";
                break;
            }
            const uint64_t written = logicDb_.WrittenBytes();
            if (written > stream.size()) {
                stream += peer.ReadExact(std::min<uint64_t>(written - stream.size(), 65536));
            } else {
                // What was handed is still on its way into the kernel.
                peer.Readable(10);
            }
        }
        return stream + peer.ReadExact(logicDb_.WrittenBytes() - stream.size());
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

    ConnectBoth(false);
    db_.Exec("update Player set gold=2 where playerid=1");
    EXPECT_EQ(db_.Backlog().Count(), 5u) << "nothing overtakes what waits";
    db_.OnLinkUp();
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
    db_.SetWindowForTest(0);  // whatever the link holds, the window is full
    ConnectBoth();
    EXPECT_FALSE(db_.Replay());
    EXPECT_EQ(db_.Backlog().Count(), 2u) << "a full window sends nothing";
    db_.SetWindowForTest(DBInterface::kWindowBytes);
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
    db_.SetWindowForTest(0);
    ConnectBoth();
    EXPECT_FALSE(db_.SendRequest(DBInterface::QZ_DB_LOAD_PLAYER, request))
        << "a statement waits before it";
    EXPECT_EQ(db_.Backlog().Count(), 1u);
    db_.SetWindowForTest(DBInterface::kWindowBytes);
    EXPECT_TRUE(db_.Replay());
    EXPECT_TRUE(db_.SendRequest(DBInterface::QZ_DB_LOAD_PLAYER, request));
    EXPECT_EQ(ReadFrame(logicPeer_).data["sql"].ToString(),
              "update Player set gold=1 where playerid=42005");
    Frame frame = ReadFrame(logicPeer_);
    EXPECT_EQ(frame.id, DBInterface::QZ_DB_LOAD_PLAYER);
    EXPECT_EQ(frame.data["playerid"].ToNumber(), 42005);
}

// The numbers of the whole statements in the bytes a peer read, in order; a frame cut off
// by the end of the stream is left out, as the peer would drop it.
std::vector<int> NumbersIn(const std::string& stream) {
    std::vector<int> numbers;
    size_t at = 0;
    while (stream.size() - at >= 8) {
        uint32_t length = 0;
        std::memcpy(&length, stream.data() + at, 4);
        if (stream.size() - at < length) {
            break;
        }
        Data frame;
        EXPECT_TRUE(Talvik::SSerialize::FromBinary(frame, stream.data() + at + 8, length - 8));
        const std::string sql = frame["sql"].ToString();
        numbers.push_back(std::atoi(sql.c_str() + sql.find("values(") + 7));
        at += length;
    }
    return numbers;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

std::vector<int> OneTo(int count) {
    return Range(1, count);
}

// A peer that stops reading: the link holds no more than its window (and one frame), the
// rest waits in the backlog, and once the peer reads again every statement arrives once,
// in order, on the same link.
TEST_F(DBInterfaceTest, APeerThatStopsReadingLeavesTheRestInTheBacklog) {
    logicListener_.SetReceiveBuffer(4096);
    ConnectBoth();
    const uint64_t window = 64 * 1024;
    db_.SetWindowForTest(window);
    const int count = 300;
    for (int n = 1; n <= count; ++n) {
        ASSERT_TRUE(db_.Exec("%s", Numbered(n, 40000).c_str()));
        ASSERT_LE(logicDb_.QueuedBytes(), window + 40100) << n;
    }
    EXPECT_FALSE(db_.Backlog().Empty()) << "the kernel's buffers took the rest";
    EXPECT_TRUE(logicDb_.IsConnect()) << "never reset for what it holds";

    const std::string stream = ReadUntilDrained(logicPeer_);
    EXPECT_TRUE(logicDb_.IsConnect());
    EXPECT_EQ(NumbersIn(stream), OneTo(count));
}

// Where each statement of FillAPeerThatReadsNothing ends in the link's stream.
std::vector<uint64_t> FrameEnds(int count, size_t size) {
    std::vector<uint64_t> ends;
    uint64_t at = 0;
    for (int n = 1; n <= count; ++n) {
        const std::string sql = Numbered(n, size);
        at += Talvik::kFrameHeaderSize +
              korvath_test::Encode(DBInterface::SqlMessage(sql.c_str())).size();
        ends.push_back(at);
    }
    return ends;
}

// How many statements lie wholly within the first bytes of the stream.
int WholeWithin(const std::vector<uint64_t>& ends, uint64_t bytes) {
    return static_cast<int>(std::upper_bound(ends.begin(), ends.end(), bytes) - ends.begin());
}

// The statement numbers an unsent file holds, in order.
std::vector<int> NumbersInFile(const std::string& file) {
    std::vector<int> numbers;
    for (size_t at = file.find("values("); at != std::string::npos;
         at = file.find("values(", at + 1)) {
        numbers.push_back(std::atoi(file.c_str() + at + 7));
    }
    return numbers;
}

// "quit" while the peer reads nothing: the link is reset, so nothing the peer had not
// acknowledged reaches it later, and every such frame goes back to the backlog; what the
// peer reads afterwards and what the file holds are every statement, in order, none twice.
TEST_F(DBInterfaceTest, EndingTheLinkResetsItAndHoldsWhatThePeerNeverAcknowledged) {
    korvath_test::WorkFolder folder;
    const int count = 200;
    ASSERT_NO_FATAL_FAILURE(FillAPeerThatReadsNothing(count));
    ASSERT_NE(db_.InFlight(), 0u);
    db_.EndLink();
    EXPECT_FALSE(db_.LinkUp());
    EXPECT_EQ(db_.InFlight(), 0u);
    const size_t held = db_.Backlog().Count();
    ASSERT_EQ(db_.WriteBacklog(folder.Path("unsent.sql")).count, static_cast<int>(held));

    std::string stream;
    ASSERT_TRUE(logicPeer_.WaitClosed(&stream));
    EXPECT_EQ(logicPeer_.LastReadError(), ECONNRESET) << "reset: nothing more was to come";
    std::vector<int> numbers = NumbersIn(stream);
    const std::vector<int> unsent = NumbersInFile(folder.Read("unsent.sql"));
    numbers.insert(numbers.end(), unsent.begin(), unsent.end());
    EXPECT_EQ(numbers, OneTo(count));
}

// "quit" while the peer reads nothing, and the peer then gone without reading: the file
// holds every statement the peer had not acknowledged whole; only those wholly in what
// its kernel had received are lost, which is the peer's own doing.
TEST_F(DBInterfaceTest, APeerGoneWithoutReadingAfterTheEndLosesOnlyWhatItHadReceived) {
    korvath_test::WorkFolder folder;
    const int count = 200;
    ASSERT_NO_FATAL_FAILURE(FillAPeerThatReadsNothing(count));
    const uint64_t received = logicPeer_.UnreadBytes();
    db_.EndLink();
    logicPeer_.Close();
    ASSERT_GT(db_.WriteBacklog(folder.Path("unsent.sql")).count, 0);
    const std::vector<int> unsent = NumbersInFile(folder.Read("unsent.sql"));
    ASSERT_FALSE(unsent.empty());
    EXPECT_EQ(unsent, Range(unsent.front(), count)) << "in order, none twice, up to the last";
    EXPECT_LE(unsent.front() - 1, WholeWithin(FrameEnds(count, 30000), received))
        << received << " bytes received by the peer";
}

// Everything acknowledged: "quit" closes the link plainly, the end of stream behind the
// last frame, and nothing is left for the file.
TEST_F(DBInterfaceTest, EndingALinkWhosePeerAcknowledgedEverythingClosesItPlainly) {
    ConnectBoth();
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(db_.Exec("%s", Numbered(n, 100).c_str()));
    }
    for (int n = 1; n <= 3; ++n) {
        ReadFrame(logicPeer_);
    }
    // The peer's acknowledgements come back in their own time.
    for (int waited = 0; waited < 10000 && db_.InFlight() != 0; ++waited) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_EQ(db_.InFlight(), 0u);
    db_.EndLink();
    std::string rest;
    ASSERT_TRUE(logicPeer_.WaitClosed(&rest));
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(logicPeer_.LastReadError(), 0) << "a plain end of stream, not a reset";
    EXPECT_TRUE(db_.Backlog().Empty());
}

// A peer gone with bytes it had received and never read (its side resets the link): the
// next link gets, after what the peer read and in order, every frame it had not
// acknowledged whole; only those wholly in its unread bytes are lost.
TEST_F(DBInterfaceTest, APeerGoneWithUnreadBytesLosesOnlyThoseAndTheNextLinkGetsTheRest) {
    const int count = 200;
    ASSERT_NO_FATAL_FAILURE(FillAPeerThatReadsNothing(count));
    const std::string first = logicPeer_.ReadExact(100000);
    const uint64_t unread = logicPeer_.UnreadBytes();
    logicPeer_.Close();  // gone with unread bytes: the server's side is reset
    for (int waited = 0; waited < 10000 && logicDb_.IsConnect(); ++waited) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    ASSERT_FALSE(logicDb_.IsConnect());
    db_.OnLinkDown();
    EXPECT_EQ(db_.InFlight(), 0u);

    ASSERT_TRUE(logicDb_.Connect("127.0.0.1", logicListener_.Port(), true));
    PeerSocket second = logicListener_.Accept();
    db_.OnLinkUp();
    const std::string stream = ReadUntilDrained(second);
    const std::vector<int> read = NumbersIn(first);
    const std::vector<int> after = NumbersIn(stream);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after, Range(after.front(), count)) << "in order, none twice, none lost";
    EXPECT_GT(after.front(), read.empty() ? 0 : read.back()) << "nothing read is sent twice";
    EXPECT_LE(after.front() - 1, WholeWithin(FrameEnds(count, 30000), first.size() + unread))
        << unread << " bytes the peer never read";
}

// A drop whose last completions do not come within the wait says so: what it then reads
// off the link may not be final.
TEST_F(DBInterfaceTest, ADropWhoseLastCompletionsNeverCameSaysSo) {
    ConnectBoth();
    ASSERT_TRUE(db_.Exec("update Player set gold=1 where playerid=1"));
    net_.Port().HoldCompletionsForTest(Talvik::platform::IoKind::kRecv);
    logicPeer_.Close();
    ASSERT_TRUE(net_.Port().WaitHeldForTest(1, 20000)) << "the receive saw the end";
    korvath_test::OutputCapture capture;
    db_.OnLinkDown();
    net_.Port().ReleaseHeldForTest();
    const std::string console = capture.ConsoleText();
    EXPECT_NE(console.find("未收到全部发送结果"), std::string::npos) << console;
}

TEST_F(DBInterfaceTest, WhatIsLeftIsWrittenInOrderToTheFile) {
    korvath_test::WorkFolder folder;
    db_.Exec("update Player set gold=1 where playerid=1");
    db_.DelKey("5_1_2");
    db_.ExecKey("5_1_3", 0, "update HeroTable set level=2\nwhere id=3");
    EXPECT_EQ(db_.WriteBacklog(folder.Path("unsent.sql")).count, 3);
    EXPECT_TRUE(db_.Backlog().Empty());
    EXPECT_EQ(folder.Read("unsent.sql"),
              "update Player set gold=1 where playerid=1\nGO\n"
              "-- delkey 5_1_2\nGO\n"
              "update HeroTable set level=2\nwhere id=3\nGO\n");
}

// A disk that takes only part of the file (here a file-size limit): nothing partial stays
// under its name, an earlier run's statements stay exactly as they were, and every entry
// is still held, so a later try writes them all.
TEST_F(DBInterfaceTest, AFileWrittenOnlyInPartIsCutBackAndTheEntriesStayHeld) {
    struct Row {
        const char* name;
        const char* earlier;  // null: no file yet
    };
    const Row rows[] = {{"a new file", nullptr}, {"a file of an earlier run", "earlier\nGO\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::WorkFolder folder;
        const std::string earlier = row.earlier != nullptr ? row.earlier : "";
        if (row.earlier != nullptr) {
            folder.Write("unsent.sql", earlier);
        }
        const int count = 20;
        for (int n = 1; n <= count; ++n) {
            db_.Exec("%s", Numbered(n, 100).c_str());
        }
        {
            korvath_test::FileSizeLimit limit(earlier.size() + 500);
            EXPECT_EQ(db_.WriteBacklog(folder.Path("unsent.sql")).count, -1);
        }
        if (row.earlier != nullptr) {
            EXPECT_EQ(folder.Read("unsent.sql"), earlier);
        } else {
            EXPECT_FALSE(folder.Exists("unsent.sql"));
        }
        EXPECT_EQ(db_.Backlog().Count(), static_cast<size_t>(count));
        ASSERT_EQ(db_.WriteBacklog(folder.Path("unsent.sql")).count, count);
        const std::string file = folder.Read("unsent.sql");
        EXPECT_EQ(file.substr(0, earlier.size()), earlier);
        EXPECT_EQ(NumbersInFile(file.substr(earlier.size())), OneTo(count));
    }
}

}  // namespace

namespace {

// The batches of a script as an operator's tool cuts it: at every line that is "GO" alone.
std::vector<std::string> Batches(const std::string& script) {
    std::vector<std::string> batches;
    std::string batch;
    size_t at = 0;
    while (at < script.size()) {
        size_t end = script.find('\n', at);
        if (end == std::string::npos) {
            end = script.size();
        }
        const std::string line = script.substr(at, end - at);
        if (line == "GO") {
            batches.push_back(batch);
            batch.clear();
        } else {
            batch += batch.empty() ? line : "\n" + line;
        }
        at = end + 1;
    }
    return batches;
}

TEST_F(DBInterfaceTest, ALineBreakInATextNeverMakesABatchOfItsOwn) {
    korvath_test::WorkFolder folder;
    db_.Exec("insert into Mail(text) values(%s)", Talvik::QuoteSql("a\nGO\nb\r\nGO\r\n").c_str());
    db_.Exec("update Player set name=%s where playerid=1", Talvik::QuoteSql("it's\n").c_str());
    ASSERT_EQ(db_.WriteBacklog(folder.Path("unsent.sql")).count, 2);
    const std::vector<std::string> batches = Batches(folder.Read("unsent.sql"));
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0],
              "insert into Mail(text) values(CAST('' AS varchar(max))+'a'+CHAR(10)+'GO'+CHAR(10)+"
              "'b'+CHAR(13)+''+CHAR(10)+'GO'+CHAR(13)+''+CHAR(10)+'')");
    EXPECT_EQ(
        batches[1],
        "update Player set name=CAST('' AS varchar(max))+'it''s'+CHAR(10)+'' where playerid=1");
}

}  // namespace
