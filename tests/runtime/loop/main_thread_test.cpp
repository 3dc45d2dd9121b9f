/*
 * Tests the main loop. It takes messages from its MsgSys in batches and hands each one to the
 * matching listener operation. It stops on a handler's request, the quit command, another thread,
 * a stop signal or a timer callback. The fixture wires loop, queue, console and a
 * RecordingListener together. The listener registers quit on the console and records each call,
 * and its after hook lets a test stop the loop at a chosen call. RunLoop runs the loop on the test
 * thread under a watchdog, which stops a loop that would never end and fails the test. Later tests
 * cover timers from the STimer singleton under a settable clock, and how a listener's lifetime
 * affects commands already queued.
 */
#include "framework/runtime/loop/main_thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <thread>

#include "framework/foundation/clock.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "support/recording_listener.h"
#include "support/watchdog.h"

namespace {

using korvath_test::ListenerCall;
using korvath_test::RecordingListener;
using korvath_test::Watchdog;
using Talvik::Client;
using Talvik::Data;
using Talvik::HttpServer;
using Talvik::KongZhiTai;
using Talvik::MainThread;
using Talvik::MsgSys;
using Talvik::Server;

// The owner pointers are addresses of these four bytes. The tests only compare them and never use
// them as objects.
char g_owners[4];
Client* const kClientA = reinterpret_cast<Client*>(&g_owners[0]);
Client* const kClientB = reinterpret_cast<Client*>(&g_owners[1]);
Server* const kServer = reinterpret_cast<Server*>(&g_owners[2]);
HttpServer* const kHttp = reinterpret_cast<HttpServer*>(&g_owners[3]);

class MainThreadTest : public ::testing::Test {
  protected:
    MainThreadTest() {
        // The queue learned of the loop when it was built; UseQueue gives the loop the queue to
        // take messages from.
        loop_.UseQueue(&queue_);
        // Console output is discarded.
        console_.Writer().SetSinkForTest([](std::string_view) {});
        // mark takes one argument and records a call named after it, so the test can see where a
        // command falls among the listener calls.
        console_.AddCommand("mark", "记号", this, &MainThreadTest::OnMark, 1);
    }

    // Runs the loop on the test thread; the watchdog ends a loop that would never stop.
    void RunLoop() {
        Watchdog dog([this] { loop_.Stop(); });
        loop_.Run(&listener_);
        EXPECT_FALSE(dog.Fired()) << "the loop did not stop by itself";
    }

    void StopAfter(size_t calls) {
        // The after hook runs following each recorded call. When the count reaches calls, the loop
        // is asked to stop, which takes effect right after that handler.
        listener_.after = [this, calls](const ListenerCall&) {
            if (listener_.calls.size() == calls)
                loop_.Stop();
        };
    }

    void OnMark(std::vector<std::string>& words) {
        listener_.calls.push_back(ListenerCall::Named("Command " + words[0]));
    }

    MainThread loop_;
    MsgSys queue_{&loop_};
    // Built on fd -1 and never started, so commands reach it only through Execute.
    KongZhiTai console_{-1, &queue_};
    // Declared last, so it is destroyed first, while console and loop still exist for it to
    // withdraw its quit command from.
    RecordingListener listener_{&console_, &loop_};
};

TEST_F(MainThreadTest, HandsEachMessageToItsOperationCommandsFirst) {
    Data table;
    table["k"] = 5;
    queue_.AddServerSVarMsg(7, table, 21, kServer);
    queue_.AddServerConnectMsg(22, kServer);
    queue_.AddServerCloseMsg(23, kServer);
    queue_.AddClientDataMsg(8, Data("abc"), kClientA);
    queue_.AddClientConnectMsg(kClientA);
    queue_.AddClientFaildMsg(kClientA);
    queue_.AddClientCloseMsg(kClientA);
    queue_.AddHttpServerMsg("GET /", 5, 24, kHttp);
    queue_.AddThreadFunResultMsg(9, 10, Data(11), "", 0);
    queue_.AddThreadFunErrorMsg(12, 13, Data(14), 3);
    // The command is queued after all ten messages, yet the expected names show Command one
    // handled before them.
    console_.Execute("mark one");
    // Ten messages plus one command make eleven calls.
    StopAfter(11);
    RunLoop();

    auto& c = listener_.calls;
    ASSERT_EQ(listener_.Names(),
              (std::vector<std::string>{"Command one", "ServerSVar", "ServerConnect", "ServerClose",
                                        "ClientSVar", "ClientConnect", "ClientFaild", "ClientClose",
                                        "HttpServer", "ThreadFunResult", "ThreadFunError"}));
    EXPECT_EQ(c[1].id, 7);
    EXPECT_EQ(c[1].data["k"].ToNumber(), 5);
    EXPECT_EQ(c[1].connectionId, 21u);
    EXPECT_EQ(c[1].owner, kServer);
    EXPECT_EQ(c[2].connectionId, 22u);
    EXPECT_EQ(c[3].connectionId, 23u);
    EXPECT_EQ(c[4].id, 8);
    EXPECT_EQ(c[4].data.ToString(), "abc");
    EXPECT_EQ(c[4].owner, kClientA);
    EXPECT_EQ(c[7].owner, kClientA);
    EXPECT_EQ(c[8].bytes, "GET /");
    EXPECT_EQ(c[8].connectionId, 24u);
    EXPECT_EQ(c[8].owner, kHttp);
    // A thread-function result with empty text and length 0 reaches the listener with null bytes.
    EXPECT_TRUE(c[9].nullBytes);
    EXPECT_EQ(c[9].id, 9);
    EXPECT_EQ(c[9].callerId, 10);
    EXPECT_EQ(c[9].data.ToNumber(), 11);
    EXPECT_EQ(c[10].code, 3);
    EXPECT_EQ(c[10].data.ToNumber(), 14);
    // The total counts all eleven taken messages, the command message included.
    EXPECT_EQ(queue_.GetTotal(), 11u);
}

TEST_F(MainThreadTest, RawBytesGoToTheirOwnOperationsUndecoded) {
    // The payload holds a zero byte, so its length, not a terminator, must decide how many bytes
    // are kept.
    const char payload[] = {'\x93', '\0', 'z'};
    queue_.AddServerBinaryMsg(31, payload, 3, 41, kServer);
    // Built by hand and handed to Push, next to messages added through the queue's helpers.
    auto* client = new Talvik::SClientBinaryMsg;
    client->id_ = 32;
    client->bytes_ = Talvik::SBytes("raw", 3);
    client->client_ = kClientB;
    queue_.Push(client);
    // An empty payload of length 0 reaches the listener as null bytes, which c[2] checks.
    queue_.AddServerBinaryMsg(33, "", 0, 42, kServer);
    StopAfter(3);
    RunLoop();

    auto& c = listener_.calls;
    ASSERT_EQ(listener_.Names(),
              (std::vector<std::string>{"ServerBinary", "ClientBinary", "ServerBinary"}));
    EXPECT_EQ(c[0].id, 31);
    EXPECT_EQ(c[0].bytes, std::string(payload, 3));
    EXPECT_EQ(c[0].connectionId, 41u);
    EXPECT_EQ(c[0].owner, kServer);
    EXPECT_EQ(c[1].id, 32);
    EXPECT_EQ(c[1].bytes, "raw");
    EXPECT_EQ(c[1].owner, kClientB);
    EXPECT_TRUE(c[2].nullBytes);
}

TEST_F(MainThreadTest, QuitStopsTheLoopAndNothingBehindItIsHandedOn) {
    for (int i = 0; i < 5; ++i)
        queue_.AddClientDataMsg(i, Data(i), kClientA);
    // quit is queued behind the five data messages.
    console_.Execute("quit");
    RunLoop();
    // Only Stop is recorded. The quit command is handled before the data messages, and the stop it
    // causes keeps every one of them from being handed on.
    EXPECT_EQ(listener_.Names(), std::vector<std::string>{"Stop"});
    EXPECT_FALSE(loop_.IsRunning());

    // A later run starts afresh: what "quit" left behind is never handed on.
    listener_.calls.clear();
    queue_.AddClientConnectMsg(kClientB);
    StopAfter(1);
    RunLoop();
    EXPECT_EQ(listener_.Names(), std::vector<std::string>{"ClientConnect"});
}

TEST_F(MainThreadTest, HandlerThatStopsEndsTheLoopRightAfterIt) {
    queue_.AddClientConnectMsg(kClientA);
    queue_.AddClientConnectMsg(kClientB);
    queue_.AddClientCloseMsg(kClientB);
    // Stopping inside the first handler leaves the other two taken messages unhandled.
    StopAfter(1);
    RunLoop();
    ASSERT_EQ(listener_.calls.size(), 1u);
    EXPECT_EQ(listener_.calls[0].owner, kClientA);
}

TEST_F(MainThreadTest, CloseRequestGoesToTheListeningServerNotTheListener) {
    std::vector<std::pair<Server*, unsigned int>> closed;
    // An SVar message with id -1 is a close request. The loop passes its server and connection id
    // to the hook instead of calling the listener.
    queue_.AddServerSVarMsg(-1, Data(), 31, kServer);
    queue_.AddClientConnectMsg(kClientA);
    loop_.SetCloseRequestHandler(
        [&closed](Server* server, unsigned int id) { closed.emplace_back(server, id); });
    StopAfter(1);
    RunLoop();
    EXPECT_EQ(listener_.Names(), std::vector<std::string>{"ClientConnect"});
    EXPECT_EQ(closed, (std::vector<std::pair<Server*, unsigned int>>{{kServer, 31}}));
}

TEST_F(MainThreadTest, CloseRequestWithoutAServerHookIsDropped) {
    // With no hook set, the close request is dropped and the loop goes on to the next message.
    queue_.AddServerSVarMsg(-1, Data(), 31, kServer);
    queue_.AddClientConnectMsg(kClientA);
    StopAfter(1);
    RunLoop();
    EXPECT_EQ(listener_.Names(), std::vector<std::string>{"ClientConnect"});
}

TEST_F(MainThreadTest, ClosedOwnersMessagesAreRemovedFromTheTakenBatchAndTheQueue) {
    queue_.AddClientConnectMsg(kClientA);
    queue_.AddClientDataMsg(1, Data(1), kClientB);
    queue_.AddClientCloseMsg(kClientB);
    queue_.AddClientCloseMsg(kClientA);
    // After the first call, DeleteMsg(kClientB) must remove B's messages both from the batch
    // already taken and from the queue. That covers B's data and close messages in the batch and
    // the Faild message queued after them. A's messages, including the Faild added after the
    // delete, still arrive.
    listener_.after = [this](const ListenerCall& call) {
        if (listener_.calls.size() == 1) {
            queue_.AddClientFaildMsg(kClientB);  // queued behind the taken batch
            queue_.DeleteMsg(kClientB);
            queue_.AddClientFaildMsg(kClientA);
        }
        if (call.what == "ClientFaild")
            loop_.Stop();
    };
    RunLoop();
    EXPECT_EQ(listener_.Names(),
              (std::vector<std::string>{"ClientConnect", "ClientClose", "ClientFaild"}));
    for (const ListenerCall& call : listener_.calls)
        EXPECT_EQ(call.owner, kClientA);
}

TEST_F(MainThreadTest, MessagesFromManyThreadsArriveInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // Four producers post 500 numbered messages each while the loop runs. Across threads any
        // order is allowed, but each owner's ids must arrive as 0, 1, 2 and so on.
        producers.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                queue_.AddClientDataMsg(i, Data(t), reinterpret_cast<Client*>(&g_owners[t]));
            }
        });
    }
    // Stops at exactly 2000 calls, so every posted message must be handed on.
    StopAfter(kThreads * kEach);
    RunLoop();
    for (std::thread& producer : producers)
        producer.join();
    // next maps each owner to the id it should send next; a missing owner starts at 0.
    std::map<const void*, int> next;
    for (const ListenerCall& call : listener_.calls) {
        EXPECT_EQ(call.id, next[call.owner]++);
    }
    // All four producers must appear among the calls.
    EXPECT_EQ(next.size(), static_cast<size_t>(kThreads));
}

TEST_F(MainThreadTest, StopFromAnotherThreadEndsAnUnlimitedWait) {
    std::thread stopper([this] {
        // Stop is sent only once the loop runs, so it must wake a wait that has neither a timer
        // nor a message.
        korvath_test::WaitUntil([this] { return loop_.IsRunning(); });
        loop_.Stop();
    });
    RunLoop();
    stopper.join();
    EXPECT_TRUE(listener_.calls.empty());
}

// A stop signal reaches the loop through SignalStop (a signal handler's call); the
// loop runs its handler on its own thread, and what the handler posts runs in that pass.
TEST_F(MainThreadTest, ASignalStopWakesAnUnlimitedWaitAndRunsItsHandlerOnTheLoop) {
    std::vector<int> signals;
    std::thread::id handlerThread;
    loop_.SetSignalStopHandler([&](int signal) {
        signals.push_back(signal);
        handlerThread = std::this_thread::get_id();
        // The quit posted here is handled in the same pass and stops the loop, which is recorded
        // as Stop.
        console_.Execute("quit");
    });
    queue_.AddClientConnectMsg(kClientA);  // handed on first: the signal comes later
    listener_.after = [](const ListenerCall& call) {
        if (call.what == "ClientConnect") {
            // SignalStop is called from a different thread, yet the handler must run on the loop's
            // own thread, as the thread-id check below shows.
            std::thread signaller([] { MainThread::SignalStop(SIGTERM); });
            signaller.join();
        }
    };
    RunLoop();
    EXPECT_EQ(signals, std::vector<int>{SIGTERM});
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(listener_.Names(), (std::vector<std::string>{"ClientConnect", "Stop"}));
}

TEST_F(MainThreadTest, ASignalStopBeforeTheLoopRunsIsTakenAtItsStart) {
    std::vector<int> signals;
    loop_.SetSignalStopHandler([&](int signal) {
        signals.push_back(signal);
        console_.Execute("quit");
    });
    // Signalled before Run: the loop must find the pending signal when it starts and run the
    // handler, or the watchdog would have to end the wait.
    MainThread::SignalStop(SIGINT);
    RunLoop();
    EXPECT_EQ(signals, std::vector<int>{SIGINT});
    EXPECT_EQ(listener_.Names(), std::vector<std::string>{"Stop"});
}

TEST(MainThreadSignalTest, ASignalStopWithNoLoopTakingItDoesNothing) {
    // No loop has set a handler, so the signal must have no effect.
    MainThread::SignalStop(SIGTERM);  // no loop has asked for them
    int handled = 0;
    {
        MainThread gone;
        // Setting a handler makes this loop take stop signals; its destruction must give them up
        // again.
        gone.SetSignalStopHandler([&handled](int) { ++handled; });
    }
    // The loop that took them has gone: the signal must not reach its closed wake-up.
    MainThread::SignalStop(SIGTERM);
    MainThread other;
    // The new loop never set a handler, so neither signal sets its wake event, and the gone loop's
    // handler never ran.
    EXPECT_FALSE(other.WakeEvent().IsSet());
    EXPECT_EQ(handled, 0);
}

// Timer callbacks for the loop tests: each records its id and may stop the loop.
struct TimerTarget {
    MainThread* loop = nullptr;
    std::vector<uint64_t> fired;
    size_t stopAfter = 1;
    // Stops the loop on the stopAfter-th firing.
    void OnTimer(uint64_t id, Data&) {
        fired.push_back(id);
        if (fired.size() == stopAfter)
            loop->Stop();
    }
};

class MainThreadTimerTest : public MainThreadTest {
  protected:
    ~MainThreadTimerTest() override {
        // Timers are one-shot: only those that never fired are still armed.
        for (uint64_t id : armed_) {
            if (std::find(target_.fired.begin(), target_.fired.end(), id) == target_.fired.end())
                timers_->DelTimer(id);
        }
        // Undoes any SetForTest, so later tests do not inherit a fixed clock.
        Talvik::Clock::ResetForTest();
    }
    uint64_t Arm(uint64_t delay) {
        // STimer is a singleton shared across tests, so each armed id is kept for the destructor
        // to remove.
        const uint64_t id = timers_->AddTimer(delay, &target_, &TimerTarget::OnTimer);
        armed_.push_back(id);
        return id;
    }
    Talvik::STimer* timers_ = Talvik::SSingleton<Talvik::STimer>::Instance();
    TimerTarget target_{&loop_, {}, 1};
    std::vector<uint64_t> armed_;
};

TEST_F(MainThreadTimerTest, ADueTimerFiresWithoutWaiting) {
    // With the clock fixed, a delay of 0 makes the timer due at once, so the loop must fire it
    // without waiting.
    Talvik::Clock::SetForTest(1709600822000);
    const uint64_t id = Arm(0);
    RunLoop();
    EXPECT_EQ(target_.fired, std::vector<uint64_t>{id});
}

TEST_F(MainThreadTimerTest, TheLoopSleepsUntilTheNextTimerThenFiresIt) {
    // Armed in reverse order; they must fire by due time, 10 then 40 then 60.
    const uint64_t last = Arm(60);
    const uint64_t middle = Arm(40);
    const uint64_t first = Arm(10);
    target_.stopAfter = 3;
    RunLoop();
    EXPECT_EQ(target_.fired, (std::vector<uint64_t>{first, middle, last}));
}

TEST_F(MainThreadTimerTest, AMessageWakesALoopWaitingForAFarTimer) {
    Arm(uint64_t{1} << 62);  // never due: the wait is capped, not overflowed
    StopAfter(1);
    std::thread poster([this] {
        korvath_test::WaitUntil([this] { return loop_.IsRunning(); });
        queue_.AddClientConnectMsg(kClientA);
    });
    RunLoop();
    poster.join();
    // The message wakes the loop and the listener stops it, so the far timer never fires.
    EXPECT_EQ(listener_.calls.size(), 1u);
    EXPECT_TRUE(target_.fired.empty());
}

TEST_F(MainThreadTest, AHandlersExceptionLeavesTheLoop) {
    queue_.AddClientConnectMsg(kClientA);
    queue_.AddClientConnectMsg(kClientB);
    listener_.after = [](const ListenerCall&) { throw 0; };
    Watchdog dog([this] { loop_.Stop(); });
    // The exception thrown after the first call leaves Run, so the second message is never handed
    // on.
    EXPECT_THROW(loop_.Run(&listener_), int);
    // The message left in the batch is deleted with the loop (the leak checker watches).
    EXPECT_EQ(listener_.calls.size(), 1u);
}

}  // namespace

namespace {

TEST(ListenerTest, AGoneListenerLeavesNoQuitCommandBehind) {
    MainThread loop;
    MsgSys queue(&loop);
    KongZhiTai console(-1, &queue);
    std::vector<std::string> printed;
    console.Writer().SetSinkForTest(
        [&printed](std::string_view text) { printed.emplace_back(text); });
    { RecordingListener first(&console, &loop); }
    // The destroyed listener withdrew quit and its alias q, so "q" is now an invalid command.
    console.Execute("q");
    EXPECT_EQ(printed, std::vector<std::string>{"无效命令"});
    RecordingListener second(&console, &loop);
    console.Execute("quit");
    // The new listener registered quit again, and executing it queues one message.
    EXPECT_EQ(queue.GetSize(), 1u);
    EXPECT_EQ(printed.size(), 1u);  // registered again without a clash
}

TEST(ListenerTest, AGoneListenersQueuedQuitGoesWithIt) {
    MainThread loop;
    MsgSys queue(&loop);
    KongZhiTai console(-1, &queue);
    console.Writer().SetSinkForTest([](std::string_view) {});
    auto listener = std::make_unique<RecordingListener>(&console, &loop);
    queue.AddClientConnectMsg(kClientA);
    console.Execute("quit");
    EXPECT_EQ(queue.GetSize(), 2u);
    // Destroying the listener also removes its quit that is still on the queue. The unrelated
    // connect message stays.
    listener.reset();
    ASSERT_EQ(queue.GetSize(), 1u);
    std::vector<Talvik::SMsg*> left = queue.TakeAll();
    EXPECT_EQ(left[0]->GetType(), Talvik::MSG_CLIENT_CONNECT);
    delete left[0];
}

// A command whose handler withdraws another object's commands: a call of those already
// taken by the loop is dropped, never made on the withdrawn object.
class Withdrawer {
  public:
    Withdrawer(KongZhiTai* console, std::vector<std::string>* calls)
        : console_(console), calls_(calls) {}
    // Withdraws every command of other_, even though the loop has already taken that object's
    // queued command in the same batch.
    void OnFirst(std::vector<std::string>&) {
        calls_->push_back("first");
        console_->RemoveCommands(other_);
    }
    void OnSecond(std::vector<std::string>&) { calls_->push_back("second"); }
    // The object whose commands OnFirst withdraws; the test sets it before running.
    const void* other_ = nullptr;

  private:
    KongZhiTai* console_;
    std::vector<std::string>* calls_;
};

TEST(ListenerTest, ACommandWithdrawnWhileTakenIsNotCalled) {
    MainThread loop;
    MsgSys queue(&loop);
    loop.UseQueue(&queue);
    KongZhiTai console(-1, &queue);
    console.Writer().SetSinkForTest([](std::string_view) {});
    std::vector<std::string> calls;
    Withdrawer first(&console, &calls);
    Withdrawer second(&console, &calls);
    first.other_ = &second;
    console.AddCommand("first", "", &first, &Withdrawer::OnFirst, 0);
    console.AddCommand("second", "", &second, &Withdrawer::OnSecond, 0);
    RecordingListener listener(&console, &loop);
    console.Execute("first");
    console.Execute("second");
    // quit ends the loop after the two commands. Without it the watchdog would have to stop the
    // loop, and the check below would fail.
    console.Execute("quit");
    Watchdog dog([&loop] { loop.Stop(); });
    loop.Run(&listener);
    EXPECT_FALSE(dog.Fired());
    // second's command was queued before OnFirst withdrew it, yet it is dropped rather than
    // called.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

}  // namespace
