/*
 * Tests GateStandIn, which plays the gate end of a link to the logic server. It accepts the
 * server's connection, records each frame the server sends, and injects client traffic as frames
 * of its own. The fixture connects as the server and waits for the link before each test. Client
 * messages go out as message 1 and departures as message 3, and with no link a send returns false.
 */
#include "tools/peers/gate_stand_in.h"

#include <gtest/gtest.h>

#include <vector>

#include "peers/peer_fixture.h"
#include "support/data_text.h"

namespace {

using korvath_peers::GateFrame;
using korvath_peers::GateStandIn;
using korvath_test::DataText;
using korvath_test::PeerSocket;
using Talvik::Data;

// The logic server's side of a gate link.
class GateStandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gate_.Start(korvath_test::FreePort()));
        server_ = PeerSocket::Connect(gate_.Port());
        ASSERT_TRUE(server_.Valid());
        ASSERT_TRUE(gate_.WaitLinks(1));
    }

    GateStandIn gate_;
    PeerSocket server_;
};

TEST_F(GateStandInTest, FramesFromTheServerAreRecordedInOrder) {
    Data registration;
    registration["servertype"] = 1;
    Data reply;
    reply["servertype"] = 1;
    reply["fid"] = 2;
    reply["protocol"] = 1;
    reply["id"] = 5;
    ASSERT_TRUE(server_.WriteAll(korvath_test::DataFrame(0, registration)));
    ASSERT_TRUE(server_.WriteAll(korvath_test::DataFrame(2, reply)));
    ASSERT_TRUE(gate_.WaitFrames(2, 1));
    const std::vector<GateFrame> frames = gate_.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, 0);
    EXPECT_EQ(DataText(frames[0].data), "{servertype=1}");
    EXPECT_EQ(DataText(frames[1].data), DataText(reply));
    // Count(2) counts the recorded frames whose message id is 2.
    EXPECT_EQ(gate_.Count(2), 1u);
}

TEST_F(GateStandInTest, ClientsArePlayedAsMessagesOneAndThree) {
    Data request;
    request["key"] = "42";
    request["yuanshiquhao"] = 1;
    // SendClientMsg(5, 2, 0, request) wraps the request as d under id=5, fid=2 and protocol=0.
    ASSERT_TRUE(gate_.SendClientMsg(5, 2, 0, request));
    ASSERT_TRUE(gate_.SendClientLeave(5));
    uint32_t id = 0;
    Data got;
    ASSERT_TRUE(korvath_test::ReadDataFrame(server_, &id, &got));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(DataText(got), "{id=5,fid=2,protocol=0,d={key=\"42\",yuanshiquhao=1}}");
    ASSERT_TRUE(korvath_test::ReadDataFrame(server_, &id, &got));
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(DataText(got), "{id=5}");
}

TEST_F(GateStandInTest, ADroppedLinkIsTakenAgainAndClientsPlayOnTheNewOne) {
    gate_.Drop();
    EXPECT_TRUE(server_.WaitClosed());
    ASSERT_TRUE(gate_.WaitNoLinks());
    // With no link, a client frame is refused rather than queued: the reconnected side reads only
    // the id=7 frame.
    EXPECT_FALSE(gate_.SendClientLeave(1));
    PeerSocket again = PeerSocket::Connect(gate_.Port());
    ASSERT_TRUE(again.Valid());
    ASSERT_TRUE(gate_.WaitAccepted(2));
    ASSERT_TRUE(gate_.WaitLinks(1));
    ASSERT_TRUE(gate_.SendClientLeave(7));
    uint32_t id = 0;
    Data got;
    ASSERT_TRUE(korvath_test::ReadDataFrame(again, &id, &got));
    EXPECT_EQ(DataText(got), "{id=7}");
}

TEST(GateStandInAloneTest, NoClientIsPlayedWithoutALink) {
    GateStandIn gate;
    ASSERT_TRUE(gate.Start(korvath_test::FreePort()));
    EXPECT_FALSE(gate.SendClientLeave(1));
}

}  // namespace
