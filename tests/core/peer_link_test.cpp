/*
 * Checks PeerLink's reconnect schedule against a real listening socket on the loopback address.
 * The clock is held fixed, so a timer deadline depends only on AdvanceForTest. The fixture builds
 * the loop, queue, network helper, timers and client the link needs. The tests then drive OnDown,
 * OnTryFailed and OnUp by hand and read Delay and ReconnectPending.
 */
#include "game/core/peers/peer_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/foundation/clock.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_msg.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/net/client.h"
#include "framework/runtime/net/net_helper.h"
#include "support/net_peer.h"
#include "support/output_capture.h"

namespace {

using korvath_test::PeerSocket;
using korvath_test::QueueReader;

class PeerLinkTest : public ::testing::Test {
  protected:
    PeerLinkTest() {
        net_.Init(2);
        Talvik::Clock::SetForTest(1420077600000);
    }
    ~PeerLinkTest() override { Talvik::Clock::ResetForTest(); }

    Talvik::MainThread loop_;
    Talvik::MsgSys queue_{&loop_};
    Talvik::NetHelper net_;
    QueueReader reader_{&loop_, &queue_};
    Talvik::STimer timers_{100, 10};
    Talvik::Client client_{&net_, &queue_};
    PeerSocket listener_ = PeerSocket::Listen();
    korvath_test::OutputCapture capture_;
    // Members are built in declaration order, so link_ comes last because it takes client_ and
    // timers_, which must already exist. It is also destroyed first.
    PeerLink link_{"LogicDBServer", &client_, &timers_};
};

TEST_F(PeerLinkTest, TheWaitDoublesFromOneSecondToThirty) {
    ASSERT_TRUE(link_.ConnectAtStart("127.0.0.1", listener_.Port()));
    link_.OnDown();
    EXPECT_TRUE(link_.ReconnectPending());
    // Six failures after the first wait: 1000 doubles up to 16000, the next doubling to 32000 is
    // held at 30000, and so is the one after it.
    std::vector<uint64_t> waits{link_.Delay()};
    for (int i = 0; i < 6; ++i) {
        link_.OnTryFailed();
        waits.push_back(link_.Delay());
    }
    EXPECT_EQ(waits, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    link_.OnUp();
    EXPECT_FALSE(link_.ReconnectPending());
    EXPECT_EQ(link_.Delay(), 1000u) << "a link that came back starts over";
}

TEST_F(PeerLinkTest, TheTimerTriesAgainAtTheKeptAddress) {
    ASSERT_TRUE(link_.ConnectAtStart("127.0.0.1", listener_.Port()));
    PeerSocket first = listener_.Accept();
    ASSERT_TRUE(first.Valid());
    link_.OnDown();
    // The retry falls due one second after OnDown, so at 999 ms the update must leave it pending
    // and the one extra millisecond makes it fire.
    Talvik::Clock::AdvanceForTest(999);
    timers_.Update();
    EXPECT_TRUE(link_.ReconnectPending()) << "not before its second";
    Talvik::Clock::AdvanceForTest(1);
    timers_.Update();
    EXPECT_FALSE(link_.ReconnectPending());
    ASSERT_TRUE(reader_.WaitType(Talvik::MSG_CLIENT_CONNECT));
    PeerSocket second = listener_.Accept();
    EXPECT_TRUE(second.Valid());
    EXPECT_TRUE(client_.IsConnect());
}

TEST_F(PeerLinkTest, ALinkNeverUpIsNotRetried) {
    // This link never went through ConnectAtStart, so neither a down event nor a failed try
    // schedules a retry, and TryNow refuses.
    PeerLink never{"LogServer", &client_, &timers_};
    never.OnDown();
    never.OnTryFailed();
    EXPECT_FALSE(never.ReconnectPending());
    EXPECT_FALSE(never.TryNow());
}

}  // namespace
