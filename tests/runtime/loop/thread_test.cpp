/*
 * Tests the loop's Thread base through a subclass whose Run calls an optional function and counts
 * each call. StartThread takes a start-running flag and a stack size; a thread started with false
 * waits for Resume, and StopThread clears the IsRun flag and waits for the body, ending a
 * suspended thread without running it. Looping bodies watch IsRun, so clearing that flag is what
 * ends them. The thread seeds the generator from the clock, and Suspend, SetPriority and Terminate
 * only print a line.
 */
#include "framework/runtime/loop/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "framework/foundation/clock.h"
#include "framework/foundation/random.h"
#include "support/output_capture.h"
#include "support/watchdog.h"

namespace {

using korvath_test::OutputCapture;
using korvath_test::WaitUntil;

// A thread whose body is a function; it counts how often the body ran.
class FunThread : public Talvik::Thread {
  public:
    explicit FunThread(std::function<void(FunThread&)> body = nullptr) : body_(std::move(body)) {}
    // Stopping here, before the derived members go, keeps a still-running body from touching body_
    // or runs_ after they are destroyed.
    ~FunThread() override { StopThread(); }
    void Run() override {
        // Counted before the body, so a test sees the body began even when it loops until stopped.
        runs_.fetch_add(1);
        if (body_)
            body_(*this);
    }
    int Runs() const { return runs_.load(); }

  private:
    std::function<void(FunThread&)> body_;
    std::atomic<int> runs_{0};
};

// A body that keeps going until its flag is cleared.
void SpinUntilCleared(FunThread& self) {
    // IsRun is the flag StopThread clears; without this check StopThread's wait for the body would
    // never end.
    while (self.IsRun() != 0) {
        std::this_thread::yield();
    }
}

TEST(ThreadTest, StopOnAnIdleThreadReturnsAtOnceTwice) {
    FunThread thread;
    thread.StopThread();
    // A second stop on a thread never started must also return at once.
    thread.StopThread();
    EXPECT_EQ(thread.IsRun(), 0);
    EXPECT_EQ(thread.Runs(), 0);
}

TEST(ThreadTest, BodyThatReturnsByItselfClearsTheFlag) {
    FunThread thread;
    thread.StartThread(true, 0);
    // The flag clears by itself once Run returns, before any StopThread call.
    ASSERT_TRUE(WaitUntil([&] { return thread.IsRun() == 0; }));
    thread.StopThread();
    EXPECT_EQ(thread.Runs(), 1);
}

TEST(ThreadTest, StopClearsTheFlagAndWaitsForTheBody) {
    FunThread thread(SpinUntilCleared);
    thread.StartThread(true, 0);
    EXPECT_EQ(thread.IsRun(), 1);
    thread.StopThread();
    EXPECT_EQ(thread.IsRun(), 0);
    EXPECT_EQ(thread.Runs(), 1);
}

TEST(ThreadTest, StartsAgainAfterStop) {
    FunThread thread(SpinUntilCleared);
    thread.StartThread(true, 0);
    thread.StopThread();
    thread.StartThread(true, 0);
    thread.StopThread();
    EXPECT_EQ(thread.Runs(), 2);
}

TEST(ThreadTest, GivenStackSizeRunsTheBody) {
    FunThread thread;
    thread.StartThread(true, 256 * 1024);
    thread.StopThread();
    EXPECT_EQ(thread.Runs(), 1);
}

TEST(ThreadTest, SuspendedThreadWaitsForResume) {
    FunThread thread;
    thread.StartThread(false, 0);
    EXPECT_EQ(thread.IsRun(), 1);
    EXPECT_EQ(thread.Runs(), 0);
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.Runs() == 1; }));
    thread.StopThread();
}

TEST(ThreadTest, StoppingASuspendedThreadEndsItWithoutItsBody) {
    FunThread thread;
    thread.StartThread(false, 0);
    thread.StopThread();
    EXPECT_EQ(thread.Runs(), 0);
    EXPECT_EQ(thread.IsRun(), 0);
}

TEST(ThreadTest, SeedsItsGeneratorWithTheTimeInSeconds) {
    // The clock reads 1700000000123 ms; the thread seeds with whole seconds, 1700000000, so a draw
    // after srand(1700000000) must match.
    Talvik::Clock::SetForTest(1700000000123);
    int drawn = -1;
    FunThread thread([&drawn](FunThread&) { drawn = Talvik::rand(); });
    thread.StartThread(true, 0);
    thread.StopThread();
    Talvik::Clock::ResetForTest();
    Talvik::srand(1700000000u);
    EXPECT_EQ(drawn, Talvik::rand());
}

TEST(ThreadTest, UnsupportedOperationsSaySoAndReturn) {
    OutputCapture capture;
    FunThread thread;
    thread.Suspend();
    thread.SetPriority(2);
    thread.Terminate();
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"Thread::Suspend 不支持", "Thread::SetPriority 不支持",
                                        "Thread::Terminate 不支持"}));
}

TEST(ThreadTest, StartingARunningThreadIsAnAssertion) {
    OutputCapture capture;
    FunThread thread(SpinUntilCleared);
    thread.StartThread(true, 0);
    // The assertion prints its SASSERT line and throws an int; the first body keeps running, so
    // Runs stays 1.
    EXPECT_THROW(thread.StartThread(true, 0), int);
    thread.StopThread();
    EXPECT_EQ(thread.Runs(), 1);
    EXPECT_NE(capture.ConsoleText().find("SASSERT中断"), std::string::npos);
}

}  // namespace
