/*
 * Tests the network layer's building blocks one at a time. The checks cover handle ids, start and
 * stop, send counting, receive pages, buffer growth, a blocking socket, and the splitter for
 * length-prefixed frames. One test runs the net_shutdown_probe program in a child process against
 * a peer thread. It checks that stopping the layer still delivers queued frames and closes both a
 * link and an idle HTTP connection. The frame tests build input with korvath_test::Frame and
 * collect whole frames through a callback that returns true to keep cutting.
 */
#include "framework/runtime/net/net_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/frame_cutter.h"
#include "framework/runtime/net/s_buffer.h"
#include "framework/runtime/net/s_handle.h"
#include "framework/runtime/net/s_socket.h"
#include "framework/runtime/net/server.h"
#include "support/expect_assertion.h"
#include "support/net_peer.h"
#include "support/process_runner.h"
#include "support/work_folder.h"

namespace {

using Talvik::CutFrames;
using Talvik::CutResult;
using Talvik::NetHelper;
using Talvik::SHandle;

// Ids count up from 1; after 0xFFFFFFFF the next id is 1, so 0 is never handed out.
TEST(NetHelper, HandleIdsStartAtOneAndSkipZeroWhenTheyWrap) {
    NetHelper net;
    net.Init(1);
    EXPECT_EQ(net.NewHandleId(), 1u);
    EXPECT_EQ(net.NewHandleId(), 2u);
    net.SetNextHandleIdForTest(0xFFFFFFFFu);
    EXPECT_EQ(net.NewHandleId(), 0xFFFFFFFFu);
    EXPECT_EQ(net.NewHandleId(), 1u);
}

// At exit a singleton first used inside another's constructor is destroyed first: a link
// made before the network layer outlives it and must not reach it at its own end.
TEST(NetHelper, ALinkAndAListenerThatOutliveTheLayerEndWithoutTouchingIt) {
    Talvik::MsgSys queue;
    auto net = std::make_unique<NetHelper>();
    net->Init(1);
    Talvik::SHandlePool pool(net.get());
    auto client = std::make_unique<Talvik::Client>(net.get(), &queue);
    auto server = std::make_unique<Talvik::Server>(net.get(), &pool, &queue);
    // The layer goes first, then the client and server built on it; the test passes if their
    // destructors do not reach the destroyed NetHelper.
    net.reset();
    client.reset();
    server.reset();
}

TEST(NetHelper, StopEndsTheWorkersOnceAndTheDestructorAfterIsHarmless) {
    NetHelper net;
    net.Init(2);
    ASSERT_TRUE(net.IsInit());
    net.Stop();
    EXPECT_FALSE(net.IsInit());
    // A second Stop on a stopped layer changes nothing, and the destructor then runs after a Stop.
    net.Stop();
    EXPECT_FALSE(net.IsInit());
}

// The program owns a connected peer link and a started HTTP listener, queues its save for
// the peer at "quit" and stops as the server does; it used to spin for good in the
// singletons' destructors once the workers were gone.
TEST(NetHelper, StopClosesLinksAndListenersSoTheProcessEndsAndTheSaveArrives) {
    // Twenty frames of 60000 bytes, 1.2 MB in all, against a peer that reads with a 64 KiB receive
    // buffer.
    constexpr int kFrames = 20;
    constexpr size_t kFrameBytes = 60000;
    std::string expected;
    for (int i = 0; i < kFrames; ++i) {
        std::string payload(kFrameBytes, '\0');
        for (size_t j = 0; j < payload.size(); ++j) {
            // The payload pattern (i + j) cut to a char must match what the probe sends, so a
            // missing, shifted or reordered frame fails the comparison.
            payload[j] = static_cast<char>(i + static_cast<int>(j));
        }
        expected += korvath_test::Frame(static_cast<uint32_t>(i), payload);
    }
    korvath_test::PeerSocket listener = korvath_test::PeerSocket::Listen();
    ASSERT_TRUE(listener.Valid());
    const int httpPort = korvath_test::FreePort();
    std::string received;
    int readError = -1;
    bool peerClosed = false;
    bool webClosed = false;
    std::thread peer([&] {
        korvath_test::PeerSocket link = listener.Accept();
        if (!link.Valid()) {
            return;
        }
        link.SetReceiveBuffer(64 * 1024);
        // The listener is up before the link connects: an idle web connection is open too.
        korvath_test::PeerSocket web = korvath_test::PeerSocket::Connect(httpPort);
        peerClosed = link.WaitClosed(&received);
        readError = link.LastReadError();
        webClosed = web.Valid() && web.WaitClosed();
    });
    korvath_test::WorkFolder folder;
    korvath_test::ProcessOptions options;
    // The first line gives the probe the peer's port and the HTTP port; the second tells it to
    // quit.
    options.input = std::to_string(listener.Port()) + " " + std::to_string(httpPort) + "\nquit\n";
    // The links' flush may take five seconds at most; the rest is start and stop.
    options.timeoutSeconds = 15;
    const auto result = korvath_test::RunProcess(
        korvath_test::TestProgramPath("net_shutdown_probe"), folder.Path(), options);
    peer.join();
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_TRUE(result.ExitedWith(0)) << result.output;
    EXPECT_TRUE(peerClosed);
    EXPECT_EQ(readError, 0);  // a clean end behind the last frame, not a reset
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(webClosed);
}

// AddSendIO adds its argument and DelSendIO takes one away: 3 - 1 = 2.
TEST(NetHelper, PendingSendsAreCounted) {
    NetHelper net;
    net.AddSendIO(3);
    net.DelSendIO();
    EXPECT_EQ(net.PendingSends(), 2);
}

TEST(SHandle, PagesFollowTheHeldBytes) {
    NetHelper net;
    net.Init(1);
    SHandle handle(&net.Port());
    ASSERT_EQ(handle.Open(false), 0);
    struct Case {
        uint32_t held;
        uint32_t pages;
        uint32_t room;
    };
    // Pages are 8192 bytes and the count is held / 8192 + 1, so an exactly full page gets a fresh
    // one, and room is what remains in the last page. For 20000 held: 20000 = 2 * 8192 + 3616,
    // giving 3 pages and room 8192 - 3616 = 4576.
    for (Case c : {Case{0, 1, 8192}, Case{8191, 1, 1}, Case{8192, 2, 8192}, Case{20000, 3, 4576},
                   Case{1048576, 129, 8192}, Case{5, 1, 8187}}) {
        SCOPED_TRACE(c.held);
        handle.held_ = c.held;
        handle.FitPages();
        EXPECT_EQ(handle.Pages(), c.pages);
        EXPECT_EQ(handle.RecvRoom(), c.room);
        // The bytes behind the held ones are zero up to the end of the block.
        const char* tail = handle.recvBuffer_ + c.held;
        EXPECT_EQ(std::string(tail, c.pages * 8192 - c.held),
                  std::string(c.pages * 8192 - c.held, '\0'));
        // Filling the held bytes with x means the next, smaller case only passes if FitPages
        // clears what lies past its own held count.
        std::memset(handle.recvBuffer_, 'x', c.held);
    }
}

TEST(SBuffer, OneBlockWhileItFitsThenTheExactSize) {
    Talvik::SBuffer buffer;
    // A null source or a zero length appends nothing, so there is still no storage and GetData is
    // null.
    buffer.Append(nullptr, 5);
    buffer.Append("x", 0);
    EXPECT_EQ(buffer.GetData(), nullptr);
    std::string a(8000, 'a'), b(192, 'b');
    buffer.Append(a.data(), 8000);
    buffer.Append(b.data(), 192);
    const char* block = buffer.GetData();
    EXPECT_EQ(buffer.GetLength(), 8192u);
    // 8000 + 192 fill the 8192-byte block exactly; one byte more moves the data to new storage.
    buffer.Append("c", 1);
    EXPECT_NE(buffer.GetData(), block);
    EXPECT_EQ(std::string(buffer.GetData(), buffer.GetLength()), a + b + "c");
    buffer.SetId(9);
    // The copy keeps both the bytes and the id; Clear below resets length and id to 0.
    Talvik::SBuffer copy(buffer);
    EXPECT_EQ(std::string(copy.GetData(), copy.GetLength()), a + b + "c");
    EXPECT_EQ(copy.GetId(), 9);
    buffer.Clear();
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetId(), 0);
}

TEST(SSocket, ConnectsSendsAndReceivesBlocking) {
    korvath_test::PeerSocket listener = korvath_test::PeerSocket::Listen();
    Talvik::SSocket socket;
    socket.SetTimeouts(5000, 5000);
    ASSERT_TRUE(socket.Connect("127.0.0.1", listener.Port()));
    korvath_test::PeerSocket peer = listener.Accept();
    EXPECT_TRUE(socket.Send("ping", 4));
    EXPECT_EQ(peer.ReadExact(4), "ping");
    ASSERT_TRUE(peer.WriteAll("pong"));
    char reply[16];
    EXPECT_EQ(socket.Recv(reply, sizeof reply), 4);
    EXPECT_EQ(std::string(reply, 4), "pong");
    peer.Close();
    // After the peer closes, Recv returns 0.
    EXPECT_EQ(socket.Recv(reply, sizeof reply), 0);

    Talvik::SSocket refused;
    EXPECT_FALSE(refused.Connect("127.0.0.1", korvath_test::FreePort()));
}

TEST(SSocket, WrongArgumentsAreAssertions) {
    Talvik::SSocket socket;
    char byte = 0;
    korvath_test::ExpectAssertion([&] { socket.Connect(nullptr, 1); },
                                  "SSocket::Connect 参数错误:strIP==NULL");
    korvath_test::ExpectAssertion([&] { socket.Connect("127.0.0.1", 0); },
                                  "SSocket::Connect 参数错误:nPort==0");
    korvath_test::ExpectAssertion([&] { socket.Send(nullptr, 1); },
                                  "SSocket::Send 参数错误:pBuffer==NULL");
    korvath_test::ExpectAssertion([&] { socket.Send(&byte, 0); },
                                  "SSocket::Send 参数错误:nSize==0");
    korvath_test::ExpectAssertion([&] { socket.Recv(nullptr, 1); },
                                  "SSocket::Recv 参数错误:pBuffer==NULL");
    korvath_test::ExpectAssertion([&] { socket.Recv(&byte, 0); },
                                  "SSocket::Recv 参数错误:nSize==0");
}

struct Cut {
    std::vector<std::pair<uint32_t, std::string>> frames;
    CutResult result;
    uint32_t bad = 0;
    std::string rest;
};

// CutFrames sets held to the bytes left unread and, as rest shows, moves them to the buffer's
// start; bad receives a refused length.
Cut RunCutter(std::string bytes) {
    Cut cut;
    uint32_t held = static_cast<uint32_t>(bytes.size());
    cut.result =
        CutFrames(bytes.data(), &held, &cut.bad, [&](uint32_t id, const char* payload, uint32_t n) {
            cut.frames.emplace_back(id, std::string(payload, n));
            return true;
        });
    cut.rest = bytes.substr(0, held);
    return cut;
}

TEST(FrameCutter, WholeFramesGoOutAndTheRestWaits) {
    using korvath_test::Frame;
    // Nine bytes is one past the 8-byte header, so the third frame waits and its bytes stay in
    // rest.
    Cut cut = RunCutter(Frame(1, "abc") + Frame(2, "") + Frame(3, "xyz").substr(0, 9));
    EXPECT_EQ(cut.result, CutResult::kNeedMore);
    ASSERT_EQ(cut.frames.size(), 2u);
    EXPECT_EQ(cut.frames[0], (std::pair<uint32_t, std::string>{1, "abc"}));
    EXPECT_EQ(cut.frames[1], (std::pair<uint32_t, std::string>{2, ""}));
    EXPECT_EQ(cut.rest, Frame(3, "xyz").substr(0, 9));

    // Three bytes are not even a full header, so nothing is cut.
    EXPECT_TRUE(RunCutter("\x08\x00\x00").frames.empty());
}

TEST(FrameCutter, LengthsOutsideTheFrameAreRefusedWithoutWrapping) {
    // 0 and 7 are below the 8-byte header and 1048577 is past the frame limit. The values near
    // 2^32 check that no sum wraps around to a small in-range length. Each is reported in bad,
    // with the header left at the front of rest.
    for (uint32_t length : {0u, 7u, 1048577u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        std::string bytes = korvath_test::Frame(1, "ok");
        std::string header(8, '\0');
        Talvik::WriteLe32(header.data(), length);
        Cut cut = RunCutter(bytes + header + std::string(64, 'z'));
        EXPECT_EQ(cut.result, CutResult::kBadLength);
        EXPECT_EQ(cut.bad, length);
        EXPECT_EQ(cut.frames.size(), 1u);
        EXPECT_EQ(cut.rest.substr(0, 8), header);
    }
    // The largest accepted frame, 8 header bytes plus 1048568 payload bytes filling exactly
    // 1048576, is delivered whole; kNeedMore then only means nothing is left.
    std::string largest(1048576, '\0');
    Talvik::WriteFrameHeader(largest.data(), 5, 1048568);
    Cut cut = RunCutter(largest);
    EXPECT_EQ(cut.result, CutResult::kNeedMore);
    ASSERT_EQ(cut.frames.size(), 1u);
    EXPECT_EQ(cut.frames[0].second.size(), 1048568u);
}

}  // namespace
