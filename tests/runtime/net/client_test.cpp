#include "framework/runtime/net/client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/serialize.h"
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
    // The failure is posted as the link's handle is freed: nothing can follow it.
    EXPECT_EQ(client_.HandlesAlive(), 0);
    reader_.TakeNow();
    EXPECT_EQ(reader_.Types(), std::vector<int>{Talvik::MSG_CLIENT_FAILD});
}

TEST_F(ClientTest, BlockingConnectToClosedPortReturnsFalseSilently) {
    EXPECT_FALSE(client_.Connect("127.0.0.1", korvath_test::FreePort(), true));
    EXPECT_EQ(client_.HandlesAlive(), 0);
    reader_.TakeNow();
    EXPECT_TRUE(reader_.Types().empty());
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

TEST_F(ClientTest, ShutdownFlushesQueuedOutputBeforeClosing) {
    auto leaving = std::make_unique<Client>(&net_, &queue_);
    ASSERT_TRUE(leaving->Connect("127.0.0.1", listener_.Port(), true));
    PeerSocket other = listener_.Accept();
    std::string expected;
    std::string payload(30000, 'q');
    for (int i = 0; i < 50; ++i) {
        leaving->Send(static_cast<unsigned int>(i), payload.data(), 30000);
        expected += Frame(static_cast<uint32_t>(i), payload);
    }
    std::string rest;
    std::thread reader([&] { EXPECT_TRUE(other.WaitClosed(&rest)); });
    leaving.reset();  // as at shut-down
    reader.join();
    EXPECT_EQ(other.LastReadError(), 0);  // a clean end, not a reset
    EXPECT_EQ(rest.size(), expected.size());
    EXPECT_TRUE(rest == expected);
}

}  // namespace
