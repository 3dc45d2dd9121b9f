/*
 * Tests MsgSys, the message queue that a MainThread loop drains. Posting to the queue sets the
 * loop's wake event. TakeAll hands back every waiting message in order and resets the event.
 * DeleteMsg drops the messages of one owner. Commands are placed ahead of ordinary messages but
 * behind earlier commands. Taken messages belong to the caller, who must delete them, while
 * messages still queued are freed with the queue.
 */
#include "framework/runtime/loop/msg_sys.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/s_cmd_bind.h"

namespace {

using Talvik::Client;
using Talvik::Data;
using Talvik::HttpServer;
using Talvik::MainThread;
using Talvik::MsgSys;
using Talvik::SCmdBind;
using Talvik::Server;
using Talvik::SMsg;

// Distinct owner addresses; the queue only compares them.
char g_owners[4];
Client* const kClientA = reinterpret_cast<Client*>(&g_owners[0]);
Client* const kClientB = reinterpret_cast<Client*>(&g_owners[1]);
Server* const kServer = reinterpret_cast<Server*>(&g_owners[2]);
HttpServer* const kHttp = reinterpret_cast<HttpServer*>(&g_owners[3]);

class MsgSysTest : public ::testing::Test {
  protected:
    // Takes everything and gives it back as (type, owner) pairs, deleting the messages.
    std::vector<std::pair<int, const void*>> Drain() {
        std::vector<std::pair<int, const void*>> out;
        // TakeAll empties the queue into the returned batch, so each message must be read before
        // it is deleted.
        for (SMsg* msg : queue_.TakeAll()) {
            out.emplace_back(msg->GetType(), msg->Owner());
            delete msg;
        }
        return out;
    }

    // loop_ is declared before queue_, so it is built first and destroyed last, and it outlives
    // the queue that holds a pointer to it.
    MainThread loop_;
    MsgSys queue_{&loop_};
    SCmdBind bind_;
};

// Posting to an empty queue sets the event, and the second post leaves it set. After the drain
// GetSize would be 0, yet GetTotal still reports 2, so it counts messages taken over time rather
// than those waiting.
TEST_F(MsgSysTest, FirstPostSetsTheWakeEventAndTakingResetsIt) {
    EXPECT_FALSE(loop_.WakeEvent().IsSet());
    queue_.AddClientConnectMsg(kClientA);
    EXPECT_TRUE(loop_.WakeEvent().IsSet());
    queue_.AddClientCloseMsg(kClientA);
    EXPECT_TRUE(loop_.WakeEvent().IsSet());
    EXPECT_EQ(queue_.GetSize(), 2u);
    EXPECT_EQ(Drain().size(), 2u);
    EXPECT_FALSE(loop_.WakeEvent().IsSet());
    EXPECT_EQ(queue_.GetTotal(), 2u);
}

// Three frames go in and two come out. The null, zero-length frame becomes a nil Data. The
// truncated frame from kClientB yields no message at all.
TEST_F(MsgSysTest, ClientFramesAreDecodedOrDropped) {
    const char table[] = {0x0B, 0x12, 'c', 'o', 'd', 'e', 0x05, 0x00};  // {code=0}
    const char truncated[] = {0x13, 0x25, 0x00};                        // two pairs promised
    queue_.AddClientSVarMsg(7, table, sizeof table, kClientA);
    queue_.AddClientSVarMsg(8, nullptr, 0, kClientA);
    queue_.AddClientSVarMsg(9, truncated, sizeof truncated, kClientB);
    std::vector<SMsg*> taken = queue_.TakeAll();
    ASSERT_EQ(taken.size(), 2u);
    // The casts rely on AddClientSVarMsg queuing SClientSVarMsg objects.
    auto* first = static_cast<Talvik::SClientSVarMsg*>(taken[0]);
    auto* second = static_cast<Talvik::SClientSVarMsg*>(taken[1]);
    EXPECT_EQ(first->id_, 7);
    EXPECT_TRUE(first->data_.HaveKey("code"));
    EXPECT_EQ(second->id_, 8);
    EXPECT_TRUE(second->data_.IsNil());
    for (SMsg* msg : taken)
        delete msg;
}

TEST_F(MsgSysTest, TakingAnEmptyQueueResetsTheEventAndCountsNothing) {
    loop_.WakeEvent().Set();
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(loop_.WakeEvent().IsSet());
    EXPECT_EQ(queue_.GetTotal(), 0u);
}

// Ten data messages are queued before three commands. The commands come out at positions 0 to 2 in
// their own order, and the data messages follow at 3 to 12 with ids 0 to 9.
TEST_F(MsgSysTest, CommandsGoBehindWaitingCommandsAndAheadOfEverythingElse) {
    for (int i = 0; i < 10; ++i)
        queue_.AddClientDataMsg(i, Data(i), kClientA);
    queue_.AddCommandMsg(&bind_, {"first"});
    queue_.AddCommandMsg(&bind_, {"second"});
    queue_.AddCommandMsg(&bind_, {"third"});
    std::vector<SMsg*> taken = queue_.TakeAll();
    ASSERT_EQ(taken.size(), 13u);
    const char* expected[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        auto* command = static_cast<Talvik::SCommandMsg*>(taken[i]);
        ASSERT_EQ(command->GetType(), Talvik::MSG_COMMAND);
        EXPECT_EQ(command->words_, std::vector<std::string>{expected[i]});
        EXPECT_EQ(command->bind_, &bind_);
    }
    for (int i = 0; i < 10; ++i) {
        // AddClientDataMsg also produces SClientSVarMsg objects, whose id_ keeps the posting
        // order.
        EXPECT_EQ(static_cast<Talvik::SClientSVarMsg*>(taken[3 + i])->id_, i);
    }
    for (SMsg* msg : taken)
        delete msg;
}

// Once TakeAll has handed out a batch, a later command starts a new batch instead of jumping ahead
// of the one already taken, and posting it sets the event again.
TEST_F(MsgSysTest, ACommandNeverOvertakesATakenBatch) {
    queue_.AddClientConnectMsg(kClientA);
    std::vector<SMsg*> batch = queue_.TakeAll();
    queue_.AddCommandMsg(&bind_, {});
    EXPECT_TRUE(loop_.WakeEvent().IsSet());
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0]->GetType(), Talvik::MSG_CLIENT_CONNECT);
    delete batch[0];
    // A command has no owner, so its pair carries a null owner.
    EXPECT_EQ(Drain(), (std::vector<std::pair<int, const void*>>{{Talvik::MSG_COMMAND, nullptr}}));
}

// kClientA's connect, data, failed and close messages are removed even where they sit between
// other owners' messages. The others keep their order, and the queue stays non-empty, so the event
// stays set.
TEST_F(MsgSysTest, DeleteMsgRemovesEveryMessageOfTheOwnerAndKeepsTheOthersInOrder) {
    queue_.AddClientConnectMsg(kClientB);
    queue_.AddClientConnectMsg(kClientA);
    queue_.AddClientDataMsg(1, Data("x"), kClientA);
    queue_.AddServerConnectMsg(7, kServer);
    queue_.AddClientFaildMsg(kClientA);
    queue_.AddClientCloseMsg(kClientA);
    queue_.AddThreadFunErrorMsg(1, 2, Data(), 3);
    queue_.AddClientCloseMsg(kClientB);
    queue_.DeleteMsg(kClientA);
    EXPECT_TRUE(loop_.WakeEvent().IsSet());
    EXPECT_EQ(Drain(), (std::vector<std::pair<int, const void*>>{
                           {Talvik::MSG_CLIENT_CONNECT, kClientB},
                           {Talvik::MSG_SERVER_CONNECT, kServer},
                           {Talvik::MSG_THREAD_FUN_ERROR, nullptr},
                           {Talvik::MSG_CLIENT_CLOSE, kClientB},
                       }));
}

// The server's SVar, connect and close messages all count as owned by kServer, which leaves the
// HTTP message alone. Removing that last one empties the queue and resets the event, as TakeAll
// does.
TEST_F(MsgSysTest, DeleteMsgTakesAServersCloseMessagesAndResetsTheEventWhenEmpty) {
    queue_.AddServerSVarMsg(5, Data(1), 9, kServer);
    queue_.AddServerConnectMsg(9, kServer);
    queue_.AddServerCloseMsg(9, kServer);
    queue_.AddHttpServerMsg("GET", 3, 4, kHttp);
    queue_.DeleteMsg(kServer);
    EXPECT_EQ(queue_.GetSize(), 1u);
    queue_.DeleteMsg(kHttp);
    EXPECT_EQ(queue_.GetSize(), 0u);
    EXPECT_FALSE(loop_.WakeEvent().IsSet());
}

// The request for 0x80000000 bytes is not queued, so the size is 3 rather than 4: two binary
// messages plus the connect.
TEST_F(MsgSysTest, RawBytesBelongToTheirOwnerAndAnUncountableLengthIsRefused) {
    queue_.AddServerBinaryMsg(1, "ab", 2, 9, kServer);
    queue_.AddServerBinaryMsg(2, "ab", 0x80000000u, 9, kServer);
    // Push queues a hand-built message, and setting client_ is what lets DeleteMsg(kClientA) match
    // it.
    auto* client = new Talvik::SClientBinaryMsg;
    client->client_ = kClientA;
    queue_.Push(client);
    queue_.AddClientConnectMsg(kClientB);
    EXPECT_EQ(queue_.GetSize(), 3u);
    queue_.DeleteMsg(kServer);
    queue_.DeleteMsg(kClientA);
    EXPECT_EQ(Drain(), (std::vector<std::pair<int, const void*>>{
                           {Talvik::MSG_CLIENT_CONNECT, kClientB},
                       }));
}

// The five request bytes include an embedded NUL and are copied whole with one more NUL appended,
// so Length is 5 but six bytes are readable. A zero length gives a null buffer, and a negative
// length gives length 0.
TEST_F(MsgSysTest, OutsideBytesAreCopiedWithATrailingNulAndEmptyOnesAreNull) {
    const char request[] = {'G', 'E', 'T', '\0', 'x'};
    queue_.AddHttpServerMsg(request, 5, 11, kHttp);
    queue_.AddHttpServerMsg("ignored", 0, 12, kHttp);
    queue_.AddHttpServerMsg("ignored", -4, 13, kHttp);
    queue_.AddThreadFunResultMsg(1, 2, Data(3), "", 0);
    queue_.AddThreadFunResultMsg(4, 5, Data(6), "ok", 2);
    std::vector<SMsg*> taken = queue_.TakeAll();
    ASSERT_EQ(taken.size(), 5u);
    auto* http = static_cast<Talvik::SHttpServerMsg*>(taken[0]);
    // Reading six bytes also checks the appended terminator.
    EXPECT_EQ(std::string(http->request_.Get(), 6), std::string(request, 5) + '\0');
    EXPECT_EQ(http->request_.Length(), 5);
    EXPECT_EQ(http->connectionId_, 11u);
    EXPECT_EQ(static_cast<Talvik::SHttpServerMsg*>(taken[1])->request_.Get(), nullptr);
    EXPECT_EQ(static_cast<Talvik::SHttpServerMsg*>(taken[2])->request_.Length(), 0);
    auto* empty = static_cast<Talvik::SThreadFunResultMsg*>(taken[3]);
    EXPECT_EQ(empty->reply_.Get(), nullptr);
    EXPECT_EQ(empty->reply_.Length(), 0);
    auto* reply = static_cast<Talvik::SThreadFunResultMsg*>(taken[4]);
    EXPECT_STREQ(reply->reply_.Get(), "ok");
    EXPECT_EQ(reply->funId_, 4);
    EXPECT_EQ(reply->callerId_, 5);
    EXPECT_EQ(reply->userData_.ToNumber(), 6);
    for (SMsg* msg : taken)
        delete msg;
}

// Destroying the queue while a data message and a command are still inside must free both.
TEST_F(MsgSysTest, QueueDeletesWhatItStillHolds) {
    // The leak checker of the sanitizer build reports a message left behind.
    auto queue = std::make_unique<MsgSys>(&loop_);
    queue->AddClientDataMsg(1, Data("payload"), kClientA);
    queue->AddCommandMsg(&bind_, {"w"});
    queue.reset();
}

// Asking for the queue singleton must construct the MainThread singleton and bind the queue to it.
TEST(MsgSysSingletonTest, TheProcessQueueMakesTheMainLoopFirst) {
    EXPECT_EQ(Talvik::SSingleton<MsgSys>::Instance()->Loop(),
              Talvik::SSingleton<MainThread>::Instance());
}

}  // namespace
