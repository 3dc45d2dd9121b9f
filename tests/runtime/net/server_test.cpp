/*
 * Runs the server end to end over loopback sockets. The fixture builds the loop, message queue,
 * network layer, handle pool, queue reader and server in declaration order, so each exists before
 * the next takes its address. Tests connect real peers through PeerSocket, wait on the QueueReader
 * for connect, frame and close messages, and check console output through OutputCapture. Faults
 * are injected through the network layer's port (refused posts, held completions, recorded send
 * lengths) to reach the accept, receive and send error paths. CountingServer is used where the
 * bare server's worker-side notifications must be counted instead of read from the queue.
 */
#include "framework/runtime/net/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/code_page.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/net_helper.h"
#include "support/expect_assertion.h"
#include "support/net_peer.h"
#include "support/output_capture.h"
#include "support/recording_listener.h"
#include "support/watchdog.h"

namespace {

using korvath_test::DataFrame;
using korvath_test::Encode;
using korvath_test::Frame;
using korvath_test::PeerSocket;
using korvath_test::QueueReader;
using Talvik::Data;
using Talvik::Server;
using Talvik::SServerCloseMsg;
using Talvik::SServerConnectMsg;
using Talvik::SServerSVarMsg;
using Talvik::platform::IoKind;

// Counts the bare server's notifications (they run on the workers).
class CountingServer : public Talvik::_Server {
  public:
    using _Server::_Server;
    // Closes every handle while this derived object, its overrides and its counters still exist.
    ~CountingServer() override { CloseAll(); }
    void OnConnect(unsigned int) override { ++connects; }
    void OnClose(unsigned int) override { ++closes; }
    // Atomic because the workers increment them while the test thread polls them with load().
    std::atomic<int> connects{0};
    std::atomic<int> closes{0};
};

class ServerTest : public ::testing::Test {
  protected:
    ServerTest() {
        // The network layer is initialised before any test starts the server on it.
        net_.Init(4);
        server_.SetBindAddress("127.0.0.1");
    }

    // Starts on a free port with a connection limit of 100 and the given number of posted accepts,
    // and expects exactly one console line, the one naming that port.
    int StartServer(unsigned int accepts = 3) {
        const int port = korvath_test::FreePort();
        // The capture opens just before Start, so only Start's output is compared.
        korvath_test::OutputCapture capture;
        EXPECT_TRUE(server_.Start(port, 100, accepts));
        char expected[64];
        snprintf(expected, sizeof expected, "IOCP启动成功,Port:%d", port);
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{expected});
        return port;
    }

    // Connects a peer and waits for its connect message; its id.
    unsigned int ConnectPeer(int port, PeerSocket* peer) {
        // Counting first means the wait below needs one message more than already taken, so an
        // earlier connection's message cannot satisfy it.
        const size_t before = reader_.Count(Talvik::MSG_SERVER_CONNECT);
        *peer = PeerSocket::Connect(port);
        EXPECT_TRUE(peer->Valid());
        EXPECT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_CONNECT, before + 1));
        // The newest connect message is this peer's, since the tests connect peers one at a time.
        return reader_.Of<SServerConnectMsg>(Talvik::MSG_SERVER_CONNECT).back()->connectionId_;
    }

    // The peer sends a frame and the server takes it. The worker queues the frame and
    // posts the next receive under the handle's lock, so once IsConnect has had that
    // lock, the link's receive is posted and nothing of it is in flight.
    void RoundTrip(PeerSocket& peer, unsigned int id) {
        // Same baseline trick as ConnectPeer: only a frame message newer than this count ends the
        // wait.
        const size_t before = reader_.Count(Talvik::MSG_SERVER_SVAR);
        ASSERT_TRUE(peer.WriteAll(Frame(60, "")));
        ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_SVAR, before + 1));
        EXPECT_EQ(reader_.Of<SServerSVarMsg>(Talvik::MSG_SERVER_SVAR).back()->connectionId_, id);
        EXPECT_TRUE(server_.IsConnect(id));
    }

    // The close messages of one connection taken so far.
    size_t ClosesOf(unsigned int id) {
        // Scans every close message taken, so the count stays right when several links close in
        // one test.
        size_t count = 0;
        for (SServerCloseMsg* msg : reader_.Of<SServerCloseMsg>(Talvik::MSG_SERVER_CLOSE)) {
            count += msg->connectionId_ == id ? 1 : 0;
        }
        return count;
    }

    // Declared in dependency order: each member takes pointers to those above it, and destruction
    // runs in reverse, server first.
    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::SHandlePool pool_{&net_};
    QueueReader reader_{&loop_, &queue_};
    Server server_{&net_, &pool_, &queue_};
};

TEST_F(ServerTest, AcceptsCarryIdsFromOneAndStayPosted) {
    const int port = StartServer(3);
    // Start posts exactly the requested number of accepts.
    EXPECT_EQ(server_.AcceptingCount(), 3u);
    // Each posted accept already holds a handle, drawn with ids 1, 2 and 3 in order.
    for (unsigned int id = 1; id <= 3; ++id) {
        EXPECT_NE(server_.GetHandle(id), nullptr);
    }
    PeerSocket a, b;
    EXPECT_EQ(ConnectPeer(port, &a), 1u);
    EXPECT_EQ(ConnectPeer(port, &b), 2u);
    EXPECT_EQ(server_.AcceptingCount(), 3u);  // each accept posted its replacement
    // The two connects used ids 1 and 2; their replacement accepts drew 4 and 5.
    EXPECT_NE(server_.GetHandle(5), nullptr);
    EXPECT_TRUE(server_.IsConnect(1));
    EXPECT_EQ(server_.GetIP(1), "127.0.0.1");
    EXPECT_FALSE(server_.IsConnect(3));  // still accepting
}

TEST_F(ServerTest, IdsNeverTakeZero) {
    // With the next id at the largest value, the first accept takes 0xFFFFFFFF and the second must
    // step past zero to 1.
    net_.SetNextHandleIdForTest(0xFFFFFFFFu);
    StartServer(2);
    EXPECT_NE(server_.GetHandle(0xFFFFFFFFu), nullptr);
    EXPECT_NE(server_.GetHandle(1), nullptr);
    // Zero is skipped, so it is never a live id.
    EXPECT_EQ(server_.GetHandle(0), nullptr);
}

TEST_F(ServerTest, FramesInAndOutAndThePeersClose) {
    const int port = StartServer();
    PeerSocket peer;
    const unsigned int id = ConnectPeer(port, &peer);
    Data value;
    value["hello"] = 5;
    std::string stream = DataFrame(11, value) + DataFrame(12, value);
    // Writing one byte at a time makes the server rebuild both frames from many partial reads.
    for (char byte : stream) {
        ASSERT_TRUE(peer.WriteAll(std::string(1, byte)));
    }
    // The count is a total, so this waits for both frames.
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_SVAR, 2));
    auto frames = reader_.Of<SServerSVarMsg>(Talvik::MSG_SERVER_SVAR);
    EXPECT_EQ(frames[0]->id_, 11);
    EXPECT_EQ(frames[1]->id_, 12);
    EXPECT_EQ(frames[1]->connectionId_, id);
    // Each frame message carries the server that received it.
    EXPECT_EQ(frames[1]->server_, &server_);
    EXPECT_EQ(Encode(frames[1]->data_), Encode(value));

    server_.SendData(21, &value, id);
    // A list holding an id with no handle (999) still reaches the live one.
    server_.Send(22, "ab", 2, std::vector<unsigned int>{id, 999});
    const std::string expected = DataFrame(21, value) + Frame(22, "ab");
    EXPECT_EQ(peer.ReadExact(expected.size()), expected);

    peer.Close();
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_CLOSE));
    EXPECT_EQ(reader_.Of<SServerCloseMsg>(Talvik::MSG_SERVER_CLOSE)[0]->connectionId_, id);
    // The full sequence: nothing else was queued between connect and close.
    EXPECT_EQ(reader_.Types(),
              (std::vector<int>{Talvik::MSG_SERVER_CONNECT, Talvik::MSG_SERVER_SVAR,
                                Talvik::MSG_SERVER_SVAR, Talvik::MSG_SERVER_CLOSE}));
    server_.Send(23, "x", 1, id);  // gone: nothing, no report
}

TEST_F(ServerTest, CloseHandleResetsTheLinkAndAnnouncesItOnce) {
    const int port = StartServer();
    PeerSocket peer;
    const unsigned int id = ConnectPeer(port, &peer);
    server_.CloseHandle(id);
    server_.CloseHandle(id);  // already closing: nothing
    EXPECT_TRUE(peer.WaitClosed());
    // The peer sees a reset rather than an orderly end of stream.
    EXPECT_EQ(peer.LastReadError(), ECONNRESET);
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_CLOSE));
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return server_.GetHandle(id) == nullptr; }));
    // TakeNow drains anything still queued, so a second close message would be counted here.
    reader_.TakeNow();
    EXPECT_EQ(reader_.Count(Talvik::MSG_SERVER_CLOSE), 1u);
}

TEST_F(ServerTest, BadLengthClosesSilently) {
    const int port = StartServer();
    PeerSocket peer;
    ConnectPeer(port, &peer);
    korvath_test::OutputCapture capture;
    std::string header(8, '\0');
    // Writes 7, little-endian, into the first four bytes of an eight-byte header.
    Talvik::WriteLe32(header.data(), 7);
    ASSERT_TRUE(peer.WriteAll(header));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_CLOSE));
    EXPECT_TRUE(peer.WaitClosed());
    // The server closes without printing anything.
    EXPECT_TRUE(capture.ConsoleLines().empty());
}

TEST_F(ServerTest, UndecodablePayloadIsDroppedAndTheLinkStays) {
    const int port = StartServer();
    PeerSocket peer;
    ConnectPeer(port, &peer);
    korvath_test::OutputCapture capture;
    // The first frame's payload cannot be decoded; the second frame follows it on the same link.
    ASSERT_TRUE(peer.WriteAll(Frame(1, std::string("\x05\x00\x05\x00", 4)) + Frame(2, "")));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_SVAR));
    // Only the second frame produces a message, and the link kept reading to get it.
    EXPECT_EQ(reader_.Of<SServerSVarMsg>(Talvik::MSG_SERVER_SVAR)[0]->id_, 2);
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"Server::OnRecv Data格式不正确"});
}

TEST_F(ServerTest, CloseRequestIsTakenByTheServerNotTheListener) {
    const int port = StartServer();
    PeerSocket peer;
    const unsigned int id = ConnectPeer(port, &peer);
    ASSERT_TRUE(peer.WriteAll(Frame(Talvik::kCloseRequestId, "")));
    Talvik::KongZhiTai console(-1, &queue_);
    // The console's output is thrown away so the run prints nothing.
    console.Writer().SetSinkForTest([](std::string_view) {});
    // The loop must read this queue for the listener to see the close request.
    loop_.UseQueue(&queue_);
    korvath_test::RecordingListener listener(&console, &loop_);
    // Stops the loop once the listener has handled ServerClose, so Run returns.
    listener.after = [&](const korvath_test::ListenerCall& call) {
        if (call.what == "ServerClose")
            loop_.Stop();
    };
    // Stops the loop if ServerClose never arrives; Fired is checked after Run.
    korvath_test::Watchdog dog([&] { loop_.Stop(); });
    loop_.Run(&listener);
    EXPECT_FALSE(dog.Fired());
    // The close request reaches the listener only as ServerClose, with no frame call.
    EXPECT_EQ(listener.Names(), std::vector<std::string>{"ServerClose"});
    EXPECT_EQ(listener.calls[0].connectionId, id);
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ServerTest, CloseAllBringsEveryHandleBackAndAnnouncesOnlyConnections) {
    // Shares the fixture's network layer and pool, so pool counts below include its handles.
    CountingServer counting(&net_, &pool_, &queue_);
    counting.SetBindAddress("127.0.0.1");
    const int port = korvath_test::FreePort();
    ASSERT_TRUE(counting.Start(port, 10, 4));
    PeerSocket peer = PeerSocket::Connect(port);
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return counting.connects.load() == 1; }));
    // After the connect its replacement accept is posted, bringing the count back to four.
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return counting.AcceptingCount() == 4; }));
    korvath_test::OutputCapture capture;
    counting.CloseAll();
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"关闭完成"});
    EXPECT_EQ(counting.HandleCount(), 0u);
    EXPECT_EQ(counting.closes.load(), 1);  // the four idle accepts end unannounced
    // Five handles back in the pool: the connected link's plus the four idle accepts.
    EXPECT_EQ(pool_.FreeCount(), 5u);
    EXPECT_FALSE(counting.IsStart());
    EXPECT_TRUE(peer.WaitClosed());
    // Started again on the same port, with handles from the pool.
    ASSERT_TRUE(counting.Start(port, 10, 2));
    PeerSocket again = PeerSocket::Connect(port);
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return counting.connects.load() == 2; }));
}

TEST_F(ServerTest, FailedAcceptPostIsReplacedAfterABackOff) {
    // Two accepts, so the connect below forces one replacement post.
    const int port = StartServer(2);
    // Every try of the replacement is refused, as when the process is out of descriptors:
    // the retry thread posts it after its back-off.
    net_.Port().FailNextPostForTest(IoKind::kAccept, EMFILE, 3);
    PeerSocket peer;
    ConnectPeer(port, &peer);
    // The count returns to two only once the replacement is finally posted after the refused
    // tries.
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return server_.AcceptingCount() == 2; }));
    PeerSocket second;
    // A second connect proves the replacement accept took connections.
    ConnectPeer(port, &second);
}

TEST_F(ServerTest, RunningOutOfBuffersPrintsAndClosesOnlyThatLink) {
    struct Case {
        IoKind kind;
        int error;
        const char* text;
    };
    // Each case refuses the next post of one kind with a buffer-shortage error; the expected text
    // names the function on that path.
    const Case cases[] = {
        {IoKind::kRecv, ENOBUFS, "_Server::WorkThreadCallback 发送IO过多,当前值=0"},
        {IoKind::kRecv, ENOMEM, "_Server::WorkThreadCallback 发送IO过多,当前值=0"},
        {IoKind::kSend, ENOBUFS, "_Server::Send 发送IO过多,当前值=0"},
        {IoKind::kSend, ENOMEM, "_Server::Send 发送IO过多,当前值=0"},
    };
    const int port = StartServer();
    PeerSocket other;
    const unsigned int otherId = ConnectPeer(port, &other);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == IoKind::kRecv ? "receive " : "send ") +
                     std::to_string(c.error));
        PeerSocket peer;
        const unsigned int id = ConnectPeer(port, &peer);
        // Both links idle with their receives posted and no send pending: the fault
        // can only hit this link's next post of its kind.
        RoundTrip(peer, id);
        RoundTrip(other, otherId);
        // No send may be pending, or the injected send fault could land on one already queued.
        ASSERT_TRUE(korvath_test::WaitUntil([&] { return net_.PendingSends() == 0; }));
        // Baseline for the frame count checked after the fault.
        const size_t frames = reader_.Count(Talvik::MSG_SERVER_SVAR);
        korvath_test::OutputCapture capture;
        // Arms one failure for the next post of this kind on the port.
        net_.Port().FailNextPostForTest(c.kind, c.error);
        if (c.kind == IoKind::kRecv) {
            // The frame is delivered; the receive posted behind it is refused.
            ASSERT_TRUE(peer.WriteAll(Frame(50, "")));
        } else {
            // This send is the only post of its kind in flight, so it takes the fault.
            server_.Send(50, "abc", 3, id);
        }
        EXPECT_TRUE(peer.WaitClosed());
        ASSERT_TRUE(korvath_test::WaitUntil([&] { return server_.GetHandle(id) == nullptr; }));
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{c.text});
        reader_.TakeNow();
        EXPECT_EQ(ClosesOf(id), 1u);
        // A receive fault still delivers the frame written above, adding one message (the bool
        // counts as 1); a send fault adds none.
        EXPECT_EQ(reader_.Count(Talvik::MSG_SERVER_SVAR), frames + (c.kind == IoKind::kRecv));
        // The other link goes on both ways.
        EXPECT_TRUE(server_.IsConnect(otherId));
        RoundTrip(other, otherId);
        server_.Send(70, "on", 2, otherId);
        EXPECT_EQ(other.ReadExact(Frame(70, "on").size()), Frame(70, "on"));
    }
    // Across all cases the other link was never closed.
    EXPECT_EQ(ClosesOf(otherId), 0u);
    // Exactly one close per case, four in all.
    EXPECT_EQ(reader_.Count(Talvik::MSG_SERVER_CLOSE), std::size(cases));
}

TEST_F(ServerTest, SendFailingPartWayClosesTheLinkOnceAndNothingBehindItLeaves) {
    const int port = StartServer();
    PeerSocket peer;
    const unsigned int id = ConnectPeer(port, &peer);
    server_.Send(1, "first", 5, id);
    // The first frame gets through whole, so the link works before the fault.
    ASSERT_EQ(peer.ReadExact(Frame(1, "first").size()), Frame(1, "first"));
    korvath_test::OutputCapture capture;
    // From here the port records the length of each send post.
    net_.Port().RecordSendsForTest();
    // The first of the three pieces of the next frame is refused.
    net_.Port().FailNextPostForTest(IoKind::kSend, EIO);
    // With the 8-byte header the frame is 20000 bytes.
    const std::string big(20000 - 8, 'b');
    server_.Send(2, big.data(), static_cast<unsigned int>(big.size()), id);
    // Queued behind the refused piece; it must never leave either.
    server_.Send(3, "third", 5, id);
    // Neither the rest of that frame nor a later one was posted behind the gap.
    EXPECT_TRUE(net_.Port().TakeSentLengthsForTest().empty());
    EXPECT_FALSE(server_.IsConnect(id));
    std::string rest;
    EXPECT_TRUE(peer.WaitClosed(&rest));
    // The peer received no byte of the big frame or of the third.
    EXPECT_EQ(rest.size(), 0u);
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return server_.GetHandle(id) == nullptr; }));
    reader_.TakeNow();
    EXPECT_EQ(ClosesOf(id), 1u);
    // No send record outlives the closed link.
    EXPECT_EQ(net_.PendingSends(), 0);
    EXPECT_TRUE(capture.ConsoleLines().empty());  // not a shortage of buffers: no text
}

TEST_F(ServerTest, PeerThatStopsReadingIsDisconnectedWithAMessage) {
    const int port = StartServer();
    PeerSocket peer;
    const unsigned int id = ConnectPeer(port, &peer);
    peer.SetReceiveBuffer(4096);
    // With a 4096-byte peer buffer and a 256 KiB bound, 60000-byte frames pass the bound within a
    // few sends.
    net_.SetSendQueueLimit(256 * 1024);
    korvath_test::OutputCapture capture;
    std::string payload(60000, 's');
    // Stops as soon as the link is gone, at most 2000 sends.
    for (int i = 0; i < 2000 && server_.IsConnect(id); ++i) {
        server_.Send(4, payload.data(), static_cast<unsigned int>(payload.size()), id);
    }
    EXPECT_FALSE(server_.IsConnect(id));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_CLOSE));
    char expected[128];
    snprintf(expected, sizeof expected, "_Server::Send 连接%u对端未读数据超过%d字节,断开连接", id,
             256 * 1024);
    // Exactly one line, naming the connection id and the bound.
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{expected});
}

TEST_F(ServerTest, AnAcceptCompletingAfterTheStopPostsNoReplacement) {
    CountingServer counting(&net_, &pool_, &queue_);
    counting.SetBindAddress("127.0.0.1");
    const int port = korvath_test::FreePort();
    // One posted accept, so only one accept can be held.
    ASSERT_TRUE(counting.Start(port, 10, 1));
    // Accept completions are held, so the accept that takes the peer stays in flight.
    net_.Port().HoldCompletionsForTest(IoKind::kAccept);
    PeerSocket peer = PeerSocket::Connect(port);
    ASSERT_TRUE(net_.Port().WaitHeldForTest(1, 20000));
    // Armed for whichever accept post comes next; it stays armed while none is made.
    net_.Port().FailNextPostForTest(IoKind::kAccept, EMFILE);
    korvath_test::OutputCapture capture;
    // Run on another thread because CloseAll does not return while the held accept keeps its
    // handle.
    std::thread stopping([&] { counting.CloseAll(); });
    // The accept that took the peer completes only once the listener has stopped;
    // CloseAll waits for its handle.
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return !counting.IsStart(); }));
    // Lets the held accept complete after the stop; it must not post a replacement.
    net_.Port().ReleaseHeldForTest();
    stopping.join();
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"关闭完成"});
    // No replacement was posted: the fault is still armed and no handle was drawn for it.
    Talvik::platform::IoHandle probe;
    Talvik::platform::IoRecord record;
    EXPECT_EQ(net_.Port().PostAccept(&probe, &record), EMFILE);
    // One handle back in the pool: the single accept's.
    EXPECT_EQ(pool_.FreeCount(), 1u);
    EXPECT_EQ(counting.HandleCount(), 0u);
    EXPECT_EQ(counting.AcceptingCount(), 0u);
    // Every announced connection was also announced closed.
    EXPECT_EQ(counting.closes.load(), counting.connects.load());
    EXPECT_TRUE(peer.WaitClosed());
    // Nor is a later connection taken.
    const int connects = counting.connects.load();
    // The listener is closed, so a new connect fails.
    EXPECT_FALSE(PeerSocket::Connect(port).Valid());
    EXPECT_EQ(counting.connects.load(), connects);
}

TEST_F(ServerTest, StartChecksItsArguments) {
    // Each zero argument fails its own assertion, with its own message.
    korvath_test::ExpectAssertion([&] { server_.Start(0, 1, 1); },
                                  "_Server::Start 参数错误:nPort==0");
    korvath_test::ExpectAssertion([&] { server_.Start(1, 0, 1); },
                                  "_Server::Start 参数错误:nMaxConnect==0");
    korvath_test::ExpectAssertion([&] { server_.Start(1, 1, 0); },
                                  "_Server::Start 参数错误:nStartAcceptEx==0");
    EXPECT_FALSE(server_.IsStart());
    // A port already taken: the bind fails, and the server is not marked started.
    PeerSocket taken = PeerSocket::Listen();
    korvath_test::OutputCapture capture;
    // A bind failure surfaces as a thrown int.
    EXPECT_THROW(server_.Start(taken.Port(), 1, 1), int);
    EXPECT_FALSE(server_.IsStart());
    StartServer();
    // A second Start on a started server asserts.
    korvath_test::ExpectAssertion([&] { server_.Start(1, 1, 1); }, "SServer::Start 服务器已经启动");
}

TEST_F(ServerTest, FrameSizeIsCheckedWithoutWrapping) {
    char byte = 0;
    // One past the limit, and 0xFFFFFFF8, where adding the 8-byte header gives 0x100000000 and
    // wraps to 0 in 32 bits; both must be refused.
    for (unsigned int n : {Talvik::kMaxFramePayload + 1, 0xFFFFFFF8u}) {
        korvath_test::ExpectAssertion([&] { server_.Send(1, &byte, n, 1u); },
                                      "Server::Send 发送数据超过MAX_SIZE");
    }
}

TEST(ServerCodePage, WalksConvertKeysAndValuesAndCutInvalidText) {
    // A text key, a number key with a number value, and a nested table.
    Data d;
    d["名字"] = "值";
    d[1] = 7;
    d["t"]["内"] = "层";
    Data utf8 = d;
    // Converts keys and values at every nesting level in place.
    Server::ToUtf8(utf8);
    EXPECT_EQ(utf8.GetKey(0)->Text(), Talvik::AnsiToUtf8("名字"));
    EXPECT_EQ(utf8.GetValue(0)->Text(), Talvik::AnsiToUtf8("值"));
    // Numbers pass through unchanged.
    EXPECT_EQ(utf8.GetValue(1)->ToNumber(), 7);
    EXPECT_EQ(utf8.GetValue(2)->GetKey(0)->Text(), Talvik::AnsiToUtf8("内"));
    Server::ToAnsi(utf8);
    // Converting back gives the same encoding as the original.
    EXPECT_EQ(Encode(utf8), Encode(d));
    // A character whose code-page form is not a valid GBK pair is cut with the rest.
    Data text(
        std::string("ab\xE2\x82\xAC"
                    "cd"));  // the euro sign: 0x80 alone
    // The text is cut at the unconvertible character, so only "ab" is left.
    Server::ToAnsi(text);
    EXPECT_EQ(text.Text(), "ab");
}

}  // namespace
