// The send queue every link shares: what a link may hold for a peer that stops reading,
// small frames packed into shared records, and the process-wide throttle that drops the
// worst link instead of holding the sender.
#include "framework/runtime/net/net_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/server.h"
#include "support/net_peer.h"
#include "support/output_capture.h"
#include "support/watchdog.h"

namespace {

using korvath_test::Frame;
using korvath_test::PeerSocket;
using korvath_test::QueueReader;
using Talvik::kSendRecordCost;
using Talvik::NetHelper;
using Talvik::Server;
using Talvik::SServerConnectMsg;

// The stalled peer's frames: 20 bytes each, the size that once filled a record apiece.
const std::string kSmallPayload(12, 'p');
constexpr uint64_t kLinkLimit = 1 << 20;
// Sends tried at most: far more than the kernel's buffers and the link's bound take.
constexpr int kMaxSends = 2000000;

// The records a link bounded by kLinkLimit may hold, with a little room for the sends
// of other links in flight.
int RecordBound() {
    return static_cast<int>(kLinkLimit / kSendRecordCost) + 8;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

class NetHelperSendQueue : public ::testing::Test {
  protected:
    NetHelperSendQueue() {
        net_.Init(4);
        server_.SetBindAddress("127.0.0.1");
        port_ = korvath_test::FreePort();
        korvath_test::OutputCapture quiet;
        EXPECT_TRUE(server_.Start(port_, 100, 3));
    }

    unsigned int ConnectPeer(PeerSocket* peer) {
        const size_t before = reader_.Count(Talvik::MSG_SERVER_CONNECT);
        *peer = PeerSocket::Connect(port_);
        EXPECT_TRUE(peer->Valid());
        EXPECT_TRUE(reader_.WaitType(Talvik::MSG_SERVER_CONNECT, before + 1));
        return reader_.Of<SServerConnectMsg>(Talvik::MSG_SERVER_CONNECT).back()->connectionId_;
    }

    // A peer that reads nothing: small kernel buffers on both ends, so the link's own
    // queue fills after a few kilobytes.
    unsigned int ConnectStalledPeer(PeerSocket* peer) {
        const unsigned int id = ConnectPeer(peer);
        peer->SetReceiveBuffer(4096);
        const int small = 4096;
        Talvik::SHandle* handle = server_.GetHandle(id);
        EXPECT_NE(handle, nullptr);
        if (handle != nullptr) {
            setsockopt(handle->Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        }
        return id;
    }

    // The healthy link still carries a frame both ways.
    void ExpectFlows(PeerSocket& healthy, unsigned int id, uint32_t msgid) {
        server_.Send(msgid, "ok", 2, id);
        EXPECT_EQ(healthy.ReadExact(Frame(msgid, "ok").size()), Frame(msgid, "ok"));
    }

    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    Talvik::SHandlePool pool_{&net_};
    QueueReader reader_{&loop_, &queue_};
    Server server_{&net_, &pool_, &queue_};
    int port_ = 0;
};

TEST_F(NetHelperSendQueue, StalledPeerIsDisconnectedWhileTheSenderAndAHealthyLinkGoOn) {
    struct Case {
        const char* name;
        uint64_t linkLimit;
        int maxRecords;
        const char* line;  // a part of the printed line
    };
    const Case cases[] = {
        {"past the link's own bound", kLinkLimit, NetHelper::kMaxPendingSends,
         "对端未读数据超过1048576字节,断开连接"},
        // Each link alone may hold plenty; the process as a whole may not.
        {"past the process's throttle", NetHelper::kDefaultSendQueueLimit, 32,
         "断开积压最多的连接"},
    };
    PeerSocket healthy;
    const unsigned int healthyId = ConnectPeer(&healthy);
    uint32_t msgid = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net_.SetSendQueueLimit(c.linkLimit);
        net_.SetMaxPendingSends(c.maxRecords);
        PeerSocket stalled;
        const unsigned int stalledId = ConnectStalledPeer(&stalled);
        // Should the sender ever block, the stalled peer goes and the test fails below.
        korvath_test::Watchdog watchdog([&] { stalled.Close(); }, 60);
        korvath_test::OutputCapture capture;
        int sends = 0;
        int mostRecords = 0;
        while (server_.IsConnect(stalledId) && sends < kMaxSends && mostRecords <= RecordBound()) {
            server_.Send(1, kSmallPayload.data(), static_cast<unsigned int>(kSmallPayload.size()),
                         stalledId);
            ++sends;
            mostRecords = std::max(mostRecords, net_.PendingSends());
            if (sends % 20000 == 0) {
                ExpectFlows(healthy, healthyId, msgid++);
            }
        }
        EXPECT_FALSE(watchdog.Fired());
        // Memory stays bounded: small frames share their records.
        EXPECT_LE(mostRecords, RecordBound());
        EXPECT_FALSE(server_.IsConnect(stalledId));
        EXPECT_TRUE(HasLine(capture.ConsoleLines(), c.line)) << capture.ConsoleText();
        EXPECT_TRUE(stalled.WaitClosed());
        ASSERT_TRUE(
            korvath_test::WaitUntil([&] { return server_.GetHandle(stalledId) == nullptr; }));
        EXPECT_TRUE(korvath_test::WaitUntil([&] { return net_.PendingSends() == 0; }));
        EXPECT_TRUE(server_.IsConnect(healthyId));
        ExpectFlows(healthy, healthyId, msgid++);
    }
}

TEST_F(NetHelperSendQueue, SmallFramesBehindASendInFlightShareRecords) {
    PeerSocket stalled;
    const unsigned int id = ConnectStalledPeer(&stalled);
    // Fill the kernel until a send stays in flight.
    int sends = 0;
    while (net_.PendingSends() == 0 && sends < kMaxSends) {
        server_.Send(1, kSmallPayload.data(), static_cast<unsigned int>(kSmallPayload.size()), id);
        ++sends;
    }
    const int frames = 10000;  // 200,000 bytes: 25 records when packed
    for (int i = 0; i < frames; ++i) {
        server_.Send(1, kSmallPayload.data(), static_cast<unsigned int>(kSmallPayload.size()), id);
    }
    const uint64_t bytes = uint64_t{frames} * (kSmallPayload.size() + 8);
    EXPECT_LE(net_.PendingSends(), static_cast<int>(bytes / 8192) + 2);
    EXPECT_TRUE(server_.IsConnect(id));
    // The peer reads everything at last: every frame arrives, in order and whole.
    stalled.SetReceiveBuffer(1 << 20);
    const std::string frame = Frame(1, kSmallPayload);
    const std::string all = stalled.ReadExact(frame.size() * static_cast<size_t>(sends + frames));
    ASSERT_EQ(all.size(), frame.size() * static_cast<size_t>(sends + frames));
    for (size_t at = 0; at < all.size(); at += frame.size()) {
        ASSERT_EQ(all.compare(at, frame.size(), frame), 0) << "frame at byte " << at;
    }
    EXPECT_TRUE(korvath_test::WaitUntil([&] { return net_.PendingSends() == 0; }));
}

TEST(NetHelperSendQueueClient, StalledPeerIsDisconnectedAtItsBound) {
    Talvik::MainThread loop;
    Talvik::MsgSys queue{&loop};
    Talvik::NetHelper net;
    net.Init(4);
    net.SetSendQueueLimit(kLinkLimit);
    PeerSocket listener = PeerSocket::Listen();
    Talvik::Client client{&net, &queue};
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port(), true));
    PeerSocket stalled = listener.Accept();
    ASSERT_TRUE(stalled.Valid());
    stalled.SetReceiveBuffer(4096);
    korvath_test::Watchdog watchdog([&] { stalled.Close(); }, 60);
    korvath_test::OutputCapture capture;
    int sends = 0;
    int mostRecords = 0;
    while (client.IsConnect() && sends < kMaxSends && mostRecords <= RecordBound()) {
        client.Send(1, kSmallPayload.data(), static_cast<unsigned int>(kSmallPayload.size()));
        ++sends;
        mostRecords = std::max(mostRecords, net.PendingSends());
    }
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_LE(mostRecords, RecordBound());
    EXPECT_FALSE(client.IsConnect());
    EXPECT_TRUE(
        HasLine(capture.ConsoleLines(), "_Client::Send 对端未读数据超过1048576字节,断开连接"))
        << capture.ConsoleText();
    EXPECT_TRUE(stalled.WaitClosed());
    EXPECT_TRUE(korvath_test::WaitUntil([&] { return net.PendingSends() == 0; }));
}

}  // namespace
