/*
 * Tests a worker pool that runs plain function callbacks, each with an int argument and an object
 * pointer, and posts their outcomes as messages on a MsgSys queue. Most jobs count their runs in
 * g_runs, indexed by their argument; the fixture zeroes these counters before each test. Other
 * jobs block on a Latch, or post results and errors back through the global g_pool. The tests
 * check that ids count up from 1 and that a null function is rejected. They also check that Stop
 * and destruction run every queued job exactly once, that a second Start adds no workers, and that
 * a stopped pool can start again.
 */
#include "framework/runtime/loop/fun_sys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;
using Talvik::FunSys;
using Talvik::MainThread;
using Talvik::MsgSys;
using Talvik::SMsg;

// One counter per job argument. CountRun indexes g_runs by its argument, so every argument passed
// to it must stay below kJobs.
constexpr int kJobs = 200;
std::atomic<int> g_runs[kJobs];

void CountRun(int /*funId*/, int argument, void* /*object*/) {
    g_runs[argument].fetch_add(1);
}

// Holds every job that runs it until the test opens it.
class Latch {
  public:
    void Open() {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The predicate wait returns at once if Open already ran. After a spurious wake-up it checks
    // the flag again before returning.
    void Wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The latch comes in through the job's object pointer. The job blocks its worker thread until the
// test calls Open.
void WaitOnLatch(int /*funId*/, int /*argument*/, void* latch) {
    static_cast<Latch*>(latch)->Wait();
}

class FunSysTest : public ::testing::Test {
  protected:
    // g_runs is global and shared by every test, so each test must start with all counters at
    // zero.
    FunSysTest() {
        for (auto& runs : g_runs)
            runs.store(0);
    }
    MainThread loop_;
    MsgSys queue_{&loop_};
};

TEST_F(FunSysTest, IdsStartAtOneAndAreNeverZero) {
    FunSys pool(&queue_);
    // Ids come from one counter: the two Adds return 1 and 2, and NewId then gives 3.
    EXPECT_EQ(pool.Add(CountRun, 0, nullptr), 1);
    EXPECT_EQ(pool.Add(CountRun, 1, nullptr), 2);
    EXPECT_EQ(pool.NewId(), 3);
}

TEST_F(FunSysTest, NullFunctionIsAnAssertion) {
    korvath_test::OutputCapture capture;
    FunSys pool(&queue_);
    // A null function trips the assertion, which prints the two lines below and throws an int.
    EXPECT_THROW(pool.Add(nullptr, 0, nullptr), int);
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"FunSys::Add 参数错误:fun==NULL", "SASSERT中断"}));
    EXPECT_EQ(pool.Add(CountRun, 0, nullptr), 1);  // no id was used up
}

TEST_F(FunSysTest, EveryJobRunsExactlyOnce) {
    FunSys pool(&queue_);
    pool.Start();
    for (int i = 0; i < kJobs; ++i)
        pool.Add(CountRun, i, nullptr);
    // The counts are read straight after Stop with no further waiting, so Stop must not return
    // before the queued jobs have run.
    pool.Stop();
    for (int i = 0; i < kJobs; ++i)
        EXPECT_EQ(g_runs[i].load(), 1) << "job " << i;
}

TEST_F(FunSysTest, EndingThePoolRunsEveryWaitingJobFirst) {
    Latch latch;
    {
        FunSys pool(&queue_);
        pool.Start();
        // Keep every worker busy so the next jobs are still waiting at the end.
        for (size_t i = 0; i < pool.WorkerCount(); ++i)
            pool.Add(WaitOnLatch, 0, &latch);
        for (int i = 0; i < 10; ++i)
            pool.Add(CountRun, i, nullptr);
        // Opening the latch frees the blocked workers. The pool's destructor at the end of the
        // scope must then run the ten waiting CountRun jobs before it returns.
        latch.Open();
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(g_runs[i].load(), 1) << "job " << i;
}

TEST_F(FunSysTest, SecondStartKeepsTheWorkers) {
    FunSys pool(&queue_);
    pool.Start();
    const size_t workers = pool.WorkerCount();
    // Start makes two workers per hardware thread. It counts at least one thread when
    // hardware_concurrency reports 0.
    EXPECT_EQ(workers, 2u * std::max(1u, std::thread::hardware_concurrency()));
    pool.Start();
    EXPECT_EQ(pool.WorkerCount(), workers);
    pool.Add(CountRun, 0, nullptr);
    pool.Stop();
    EXPECT_EQ(g_runs[0].load(), 1);
}

// Lets ReportBack, a plain function, reach the pool under test. The test sets it before Start and
// clears it after the last Stop.
FunSys* g_pool = nullptr;

// Argument 1 posts a result with empty text and length 0, and any other argument posts an error
// with code 2. Either way the argument is carried in the user data under "caller".
void ReportBack(int funId, int argument, void* /*object*/) {
    Data user;
    user["caller"] = argument;
    if (argument == 1) {
        g_pool->PostResult(funId, argument, user, "", 0);
    } else {
        g_pool->PostError(funId, argument, user, 2);
    }
}

TEST_F(FunSysTest, JobsReportThroughTheQueueAsResultsAndErrors) {
    FunSys pool(&queue_);
    g_pool = &pool;
    pool.Start();
    const int first = pool.Add(ReportBack, 1, nullptr);
    pool.Stop();
    // This job is added while the pool is stopped. The Start and Stop below run it, and its error
    // lands on the queue after the first job's result.
    const int second = pool.Add(ReportBack, 5, nullptr);
    pool.Start();  // a stopped pool starts again
    pool.Stop();
    g_pool = nullptr;

    std::vector<SMsg*> taken = queue_.TakeAll();
    ASSERT_EQ(taken.size(), 2u);
    auto* result = static_cast<Talvik::SThreadFunResultMsg*>(taken[0]);
    ASSERT_EQ(result->GetType(), 8);
    EXPECT_EQ(result->funId_, first);
    EXPECT_EQ(result->callerId_, 1);
    // An empty reply of length 0 is delivered as no bytes at all.
    EXPECT_EQ(result->reply_.Get(), nullptr);
    EXPECT_EQ(result->userData_["caller"].ToNumber(), 1);
    auto* error = static_cast<Talvik::SThreadFunErrorMsg*>(taken[1]);
    ASSERT_EQ(error->GetType(), 9);
    EXPECT_EQ(error->funId_, second);
    EXPECT_EQ(error->callerId_, 5);
    EXPECT_EQ(error->error_, 2);
    for (SMsg* msg : taken)
        delete msg;
}

}  // namespace
