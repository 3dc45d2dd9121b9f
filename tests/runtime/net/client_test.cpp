#include "framework/runtime/net/client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/serialize.h"
#include "framework/platform/socket_options.h"
#include "framework/platform/unique_fd.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/net_helper.h"
#include "support/expect_assertion.h"
#include "support/net_peer.h"
#include "support/output_capture.h"
#include "support/watchdog.h"

namespace {

using korvath_test::DataFrame;
using korvath_test::Encode;
using korvath_test::Frame;
using korvath_test::PeerSocket;
using korvath_test::QueueReader;
using Talvik::Client;
using Talvik::Data;
using Talvik::SClientSVarMsg;
using Talvik::platform::IoKind;

class ClientTest : public ::testing::Test {
  protected:
    ClientTest() { net_.Init(4); }

    // A blocking connect to a fresh listening peer; the peer's side of the link.
    PeerSocket ConnectToPeer() {
        PeerSocket accepted;
        if (!listener_.Valid()) {
            return accepted;
        }
        EXPECT_TRUE(client_.Connect("127.0.0.1", listener_.Port(), true));
        accepted = listener_.Accept();
        EXPECT_TRUE(accepted.Valid());
        return accepted;
    }

    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    QueueReader reader_{&loop_, &queue_};
    PeerSocket listener_ = PeerSocket::Listen();
    Client client_{&net_, &queue_};
};

// <chrono> does not compile under the GBK execution character set.
void PauseOneMillisecond() {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}

Data Sample(int n) {
    Data d;
    d["code"] = n;
    d["text"] = std::string(static_cast<size_t>(n % 70), 'x');
    return d;
}

TEST_F(ClientTest, FramesSplitByteByByteAndSeveralInOneWriteArriveInOrder) {
    PeerSocket peer = ConnectToPeer();
    std::string stream;
    for (int i = 0; i < 3; ++i) {
        stream += DataFrame(100 + i, Sample(i));
    }
    stream += Frame(103, "");  // an empty payload is a nil value
    for (char byte : stream) {
        ASSERT_TRUE(peer.WriteAll(std::string(1, byte)));
    }
    std::string together;
    for (int i = 4; i < 8; ++i) {
        together += DataFrame(100 + i, Sample(i * 9));
    }
    ASSERT_TRUE(peer.WriteAll(together));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_SVAR, 8));
    auto frames = reader_.Of<SClientSVarMsg>(Talvik::MSG_CLIENT_SVAR);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(frames[i]->id_, 100 + i);
        EXPECT_EQ(frames[i]->client_, &client_);
        if (i == 3) {
            EXPECT_TRUE(frames[i]->data_.IsNil());
        } else {
            const int n = i < 3 ? i : i * 9;
            EXPECT_EQ(Encode(frames[i]->data_), Encode(Sample(n)));
        }
    }
    EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_CLOSE), 0u);
}

TEST_F(ClientTest, LengthsOutsideTheFrameCloseTheLinkOnceWithTheText) {
    for (uint32_t length : {7u, 1048577u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        PeerSocket peer = ConnectToPeer();
        korvath_test::OutputCapture capture;
        std::string header(8, '\0');
        Talvik::WriteLe32(header.data(), length);
        ASSERT_TRUE(peer.WriteAll(header + "behind"));
        const size_t closes = reader_.Count(Talvik::MSG_CLIENT_CLOSE);
        ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CLOSE, closes + 1));
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_EQ(peer.LastReadError(), ECONNRESET);  // a bad frame resets the link
        EXPECT_FALSE(client_.IsConnect());
        char expected[64];
        snprintf(expected, sizeof expected, "Client::OnRecv 包长错误,nSize=%d",
                 static_cast<int>(length));
        EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{expected});
        ASSERT_TRUE(korvath_test::WaitUntil([&] { return client_.HandlesAlive() == 0; }));
        reader_.TakeNow();
        EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_CLOSE), closes + 1);
        EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_SVAR), 0u);
    }
}

TEST_F(ClientTest, LargestFrameIsDelivered) {
    PeerSocket peer = ConnectToPeer();
    Data big(std::string(Talvik::kMaxFramePayload - 2, 'b'));  // long string: n + 2 bytes
    const std::string frame = DataFrame(9, big);
    ASSERT_EQ(frame.size(), Talvik::kMaxFrameSize);
    ASSERT_TRUE(peer.WriteAll(frame + Frame(10, "")));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_SVAR, 2));
    auto frames = reader_.Of<SClientSVarMsg>(Talvik::MSG_CLIENT_SVAR);
    EXPECT_EQ(frames[0]->data_.Text(), big.Text());
    EXPECT_EQ(frames[1]->id_, 10);
}

TEST_F(ClientTest, LongSendGoesOutInPiecesAndArrivesWhole) {
    PeerSocket peer = ConnectToPeer();
    std::string payload(20000 - 8, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7);
    }
    net_.Port().RecordSendsForTest();
    client_.Send(42, payload.data(), static_cast<unsigned int>(payload.size()));
    EXPECT_EQ(net_.Port().TakeSentLengthsForTest(), (std::vector<uint32_t>{8192, 8192, 3616}));
    EXPECT_EQ(peer.ReadExact(20000), Frame(42, payload));
}

TEST_F(ClientTest, SendsTheKernelTakesAtOnceLeaveNothingPending) {
    PeerSocket peer = ConnectToPeer();
    std::string expected;
    for (unsigned int i = 0; i < 100; ++i) {
        const std::string payload(64, static_cast<char>('a' + i % 26));
        client_.Send(i, payload.data(), static_cast<unsigned int>(payload.size()));
        expected += Frame(i, payload);
    }
    // 7,200 bytes fit the kernel's buffers: every send was done inside its call, with
    // no completion left for a worker and no record or count outstanding.
    EXPECT_EQ(net_.PendingSends(), 0);
    EXPECT_EQ(peer.ReadExact(expected.size()), expected);
}

TEST_F(ClientTest, SendDataWritesTheValueBehindTheHeader) {
    PeerSocket peer = ConnectToPeer();
    const Data value = Sample(33);
    client_.SendData(7, &value);
    client_.SendData(8, nullptr);
    const std::string expected = DataFrame(7, value) + Frame(8, "");
    EXPECT_EQ(peer.ReadExact(expected.size()), expected);
}

TEST_F(ClientTest, FrameSizeIsCheckedWithoutWrapping) {
    char byte = 0;
    // Not connected: a frame of the largest size is built and dropped.
    client_.Send(1, std::string(Talvik::kMaxFramePayload, 'a').data(), Talvik::kMaxFramePayload);
    for (unsigned int n : {Talvik::kMaxFramePayload + 1, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        korvath_test::ExpectAssertion([&] { client_.Send(1, &byte, n); },
                                      "Client::Send 发送数据超过MAX_SIZE");
    }
}

TEST_F(ClientTest, PeerCloseGivesOneCloseEvent) {
    PeerSocket peer = ConnectToPeer();
    peer.Close();
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CLOSE));
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return client_.HandlesAlive() == 0; }));
    reader_.TakeNow();
    EXPECT_EQ(reader_.Types(), std::vector<int>{Talvik::MSG_CLIENT_CLOSE});
}

TEST_F(ClientTest, NonBlockingConnectToClosedPortFailsOnceWithoutClose) {
    const int port = korvath_test::FreePort();
    EXPECT_TRUE(client_.Connect("127.0.0.1", port, false));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_FAILD));
    // The failure is posted just before the link's handle is freed: nothing follows it.
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return client_.HandlesAlive() == 0; }));
    reader_.TakeNow();
    EXPECT_EQ(reader_.Types(), std::vector<int>{Talvik::MSG_CLIENT_FAILD});
}

TEST_F(ClientTest, BlockingConnectToClosedPortReturnsFalseSilently) {
    EXPECT_FALSE(client_.Connect("127.0.0.1", korvath_test::FreePort(), true));
    EXPECT_EQ(client_.HandlesAlive(), 0);
    reader_.TakeNow();
    EXPECT_TRUE(reader_.Types().empty());
}

// A listener whose one-place backlog is taken and that never accepts: the kernel drops
// every further connect's opening packet, as a host that does not answer would.
TEST_F(ClientTest, BlockingConnectToAPeerThatNeverAnswersTimesOutWithALine) {
    Talvik::platform::UniqueFd full(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    ASSERT_TRUE(Talvik::platform::MakeIpv4Address("127.0.0.1", 0, &local));
    ASSERT_EQ(bind(full.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(full.Get(), 0), 0);
    const int port = Talvik::platform::LocalPort(full.Get());
    PeerSocket queued = PeerSocket::Connect(port);
    ASSERT_TRUE(queued.Valid());
    // Were the wait unbounded, closing the listener makes the next retry fail instead.
    korvath_test::Watchdog bound([&] { full.Reset(); }, 10);
    client_.SetConnectTimeout(200);
    korvath_test::OutputCapture capture;
    EXPECT_FALSE(client_.Connect("127.0.0.1", port, true));
    EXPECT_FALSE(bound.Fired());
    EXPECT_EQ(
        capture.ConsoleLines(),
        std::vector<std::string>{"_Client::Connect 连接超时 127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(client_.HandlesAlive(), 0);
    reader_.TakeNow();
    EXPECT_TRUE(reader_.Types().empty());
}

// A socket that cannot be bound fails the connect with a line; the caller's next try works.
TEST_F(ClientTest, AFailedBindIsAFailedConnectThatCanBeRetried) {
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        reader_.TakeNow();
        const size_t failed = reader_.Count(Talvik::MSG_CLIENT_FAILD);
        // The row before has closed its link; its handle goes once its receive has failed.
        ASSERT_TRUE(korvath_test::WaitUntil([&] { return client_.HandlesAlive() == 0; }));
        client_.FailNextBindForTest(EADDRINUSE);
        {
            korvath_test::OutputCapture capture;
            EXPECT_EQ(client_.Connect("127.0.0.1", listener_.Port(), blocking), !blocking);
            EXPECT_EQ(capture.ConsoleLines(),
                      std::vector<std::string>{"_Client::Connect 绑定失败 " +
                                               std::to_string(EADDRINUSE)});
        }
        EXPECT_FALSE(client_.IsConnect());
        EXPECT_EQ(client_.HandlesAlive(), 0);
        if (!blocking) {
            ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_FAILD, failed + 1));
        }
        EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_FAILD), failed + (blocking ? 0 : 1));
        EXPECT_TRUE(client_.Connect("127.0.0.1", listener_.Port(), blocking));
        PeerSocket peer = listener_.Accept();
        ASSERT_TRUE(peer.Valid());
        if (!blocking) {
            ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CONNECT));
        }
        EXPECT_TRUE(client_.IsConnect());
        client_.Close();
    }
}

TEST_F(ClientTest, NonBlockingConnectAnnouncesTheLink) {
    EXPECT_TRUE(client_.Connect("127.0.0.1", listener_.Port(), false));
    PeerSocket peer = listener_.Accept();
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CONNECT));
    EXPECT_TRUE(client_.IsConnect());
    ASSERT_TRUE(peer.WriteAll(Frame(5, "")));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_SVAR));
    EXPECT_EQ(reader_.Types(),
              (std::vector<int>{Talvik::MSG_CLIENT_CONNECT, Talvik::MSG_CLIENT_SVAR}));
}

TEST_F(ClientTest, CloseWhileConnectingLeavesTheLateCompletionHarmless) {
    net_.Port().HoldCompletionsForTest(IoKind::kConnect);
    EXPECT_TRUE(client_.Connect("127.0.0.1", listener_.Port(), false));
    ASSERT_TRUE(net_.Port().WaitHeldForTest(1, 20000));
    PeerSocket first = listener_.Accept();
    client_.Close();  // returns at once; the connect still holds the old handle
    EXPECT_EQ(client_.HandlesAlive(), 1);
    PeerSocket second = ConnectToPeer();
    net_.Port().ReleaseHeldForTest();
    ASSERT_TRUE(korvath_test::WaitUntil([&] { return client_.HandlesAlive() == 1; }));
    EXPECT_TRUE(client_.IsConnect());
    ASSERT_TRUE(second.WriteAll(Frame(77, "")));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_SVAR));
    // The stale connect announced nothing, neither success nor failure.
    EXPECT_EQ(reader_.Types(), std::vector<int>{Talvik::MSG_CLIENT_SVAR});
}

TEST_F(ClientTest, ConnectOverALiveLinkResetsItSilently) {
    PeerSocket first = ConnectToPeer();
    ASSERT_TRUE(first.WriteAll(Frame(1, "")));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_SVAR));
    PeerSocket second = ConnectToPeer();
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_EQ(first.LastReadError(), ECONNRESET);
    ASSERT_TRUE(second.WriteAll(Frame(2, "")));
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_SVAR, 2));
    EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_CLOSE), 0u);
}

TEST_F(ClientTest, FailedSendPostClosesTheLink) {
    PeerSocket peer = ConnectToPeer();
    net_.Port().FailNextPostForTest(IoKind::kSend, EIO);
    std::string payload(100, 'p');
    client_.Send(3, payload.data(), 100);
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CLOSE));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_FALSE(client_.IsConnect());
}

TEST_F(ClientTest, PeerThatStopsReadingIsDisconnectedWithAMessage) {
    PeerSocket peer = ConnectToPeer();
    peer.SetReceiveBuffer(4096);
    net_.SetSendQueueLimit(256 * 1024);
    korvath_test::OutputCapture capture;
    std::string payload(60000, 's');
    for (int i = 0; i < 2000 && client_.IsConnect(); ++i) {
        client_.Send(4, payload.data(), static_cast<unsigned int>(payload.size()));
    }
    EXPECT_FALSE(client_.IsConnect());
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CLOSE));
    char expected[128];
    snprintf(expected, sizeof expected,
             "_Client::Send 对端未读数据超过%d字节,断开连接 127.0.0.1:%d", 256 * 1024,
             listener_.Port());
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{expected});
}

// What the peer's TCP acknowledged, not what our kernel took: a peer that reads nothing
// has acknowledged exactly what its kernel holds, while ours holds more; once the peer
// goes away with it unread (a reset), the count stays what it had acknowledged.
TEST_F(ClientTest, AcknowledgedBytesAreWhatThePeerReceivedAndOutliveTheLink) {
    listener_.SetReceiveBuffer(4096);
    PeerSocket peer = ConnectToPeer();
    const std::string payload(60000, 'a');
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(client_.Send(5, payload.data(), static_cast<unsigned int>(payload.size())));
    }
    // Until the peer's window is shut and its acknowledgements are all in: the same
    // count on both sides, look after look.
    uint64_t received = 0;
    for (int waited = 0, settled = 0; waited < 10000 && settled < 20; ++waited) {
        const uint64_t now = peer.UnreadBytes();
        settled =
            now != 0 && now == received && client_.AcknowledgedBytes() == now ? settled + 1 : 0;
        received = now;
        PauseOneMillisecond();
    }
    ASSERT_NE(received, 0u);
    EXPECT_EQ(client_.AcknowledgedBytes(), received);
    EXPECT_GT(client_.WrittenBytes(), received) << "our kernel holds what the peer did not take";

    peer.Close();  // with its input unread: our side is reset
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CLOSE));
    for (int waited = 0; waited < 10000 && client_.HandlesAlive() != 0; ++waited) {
        PauseOneMillisecond();
    }
    ASSERT_EQ(client_.HandlesAlive(), 0);
    EXPECT_EQ(client_.AcknowledgedBytes(), received);
}

TEST_F(ClientTest, QuitSendsTheCloseRequestAndWaitsForThePeer) {
    PeerSocket peer = ConnectToPeer();
    std::thread server([&] {
        EXPECT_EQ(peer.ReadExact(8), Frame(Talvik::kCloseRequestId, ""));
        peer.Close();
    });
    client_.Quit();
    server.join();
    EXPECT_FALSE(client_.IsConnect());
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CLOSE));
}

TEST_F(ClientTest, WrongArgumentsAreAssertions) {
    char byte = 0;
    korvath_test::ExpectAssertion([&] { client_.Connect(nullptr, 1, true); },
                                  "_Client::Connect 参数错误:szIP==NULL");
    korvath_test::ExpectAssertion([&] { client_.Connect("127.0.0.1", 0, true); },
                                  "_Client::Connect 参数错误:nPort==0");
    korvath_test::ExpectAssertion([&] { client_.Talvik::_Client::Send(nullptr, 1); },
                                  "_Client::Send 参数错误:pBuffer==NULL");
    korvath_test::ExpectAssertion([&] { client_.Talvik::_Client::Send(&byte, 0); },
                                  "_Client::Send 参数错误:nSize==0");
}

// Output the peer has not taken yet is dropped at once: the link is reset rather than
// flushed, so the caller never waits on a slow peer.
TEST_F(ClientTest, DestroyingOrClosingALinkResetsItAtOnce) {
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto leaving = std::make_unique<Client>(&net_, &queue_);
        ASSERT_TRUE(leaving->Connect("127.0.0.1", listener_.Port(), true));
        PeerSocket other = listener_.Accept();
        other.SetReceiveBuffer(64 * 1024);
        std::string payload(30000, 'q');
        size_t sent = 0;
        // More than the kernel's buffers of both ends take while the peer does not read.
        for (int i = 0; i < 300; ++i) {
            leaving->Send(static_cast<unsigned int>(i), payload.data(), 30000);
            sent += payload.size() + Talvik::kFrameHeaderSize;
        }
        ASSERT_GT(net_.PendingSends(), 0);
        if (destroy) {
            leaving.reset();
        } else {
            leaving->Close();
            EXPECT_FALSE(leaving->IsConnect());
        }
        std::string rest;
        EXPECT_TRUE(other.WaitClosed(&rest));
        EXPECT_EQ(other.LastReadError(), ECONNRESET);
        EXPECT_LT(rest.size(), sent);
        if (leaving != nullptr) {
            ASSERT_TRUE(korvath_test::WaitUntil([&] { return leaving->HandlesAlive() == 0; }));
        }
        reader_.TakeNow();
        EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_CLOSE), 0u);
    }
}

TEST_F(ClientTest, TheLayersStopFlushesQueuedOutputThenClosesGracefully) {
    PeerSocket peer = ConnectToPeer();
    peer.SetReceiveBuffer(64 * 1024);
    std::string expected;
    std::string payload(30000, 'q');
    // More than the kernel's buffers of both ends take while the peer does not read.
    for (int i = 0; i < 300; ++i) {
        payload[0] = static_cast<char>(i);
        client_.Send(static_cast<unsigned int>(i), payload.data(), 30000);
        expected += Frame(static_cast<uint32_t>(i), payload);
    }
    ASSERT_GT(net_.PendingSends(), 0);
    // The flush ends when the output has left; the bound only keeps a slow machine in.
    net_.SetExitFlushMilliseconds(60000);
    std::string rest;
    std::thread reader([&] { EXPECT_TRUE(peer.WaitClosed(&rest)); });
    net_.Stop();  // as at shut-down: the client outlives the workers
    reader.join();
    EXPECT_FALSE(client_.IsConnect());
    EXPECT_EQ(client_.HandlesAlive(), 0);
    EXPECT_EQ(peer.LastReadError(), 0);  // a clean end, not a reset
    EXPECT_EQ(rest.size(), expected.size());
    EXPECT_TRUE(rest == expected);
    reader_.TakeNow();
    EXPECT_EQ(reader_.Count(Talvik::MSG_CLIENT_CLOSE), 0u);  // closed without notification
}

// The stop's wait for a flush is bounded: a peer that takes nothing cannot hold the exit.
TEST_F(ClientTest, TheLayersStopGivesUpOnAPeerThatTakesNothing) {
    PeerSocket peer = ConnectToPeer();
    peer.SetReceiveBuffer(64 * 1024);
    std::string payload(30000, 'q');
    for (int i = 0; i < 300; ++i) {
        client_.Send(static_cast<unsigned int>(i), payload.data(), 30000);
    }
    ASSERT_GT(net_.PendingSends(), 0);
    net_.SetExitFlushMilliseconds(100);
    net_.Stop();
    EXPECT_FALSE(client_.IsConnect());
    EXPECT_EQ(client_.HandlesAlive(), 0);
    EXPECT_EQ(net_.PendingSends(), 0);
}

}  // namespace
