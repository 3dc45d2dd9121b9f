#pragma once
// The worker-job pool: blocking work (HTTP requests) runs on 2 x cores worker threads and
// reports back only through the message queue. Any thread adds jobs; lock_ guards the
// job list and the quit flag; workers_ belongs to the thread that starts and stops it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/runtime/loop/thread.h"

namespace Talvik {

class MsgSys;
class FunSys;

// A job: its id, the caller's argument and the caller's object (not owned).
using ThreadFun = void (*)(int funId, int argument, void* object);

class SThreadFunThread : public Thread {
  public:
    explicit SThreadFunThread(FunSys* pool) : pool_(pool) {}
    void Run() override;

  private:
    FunSys* pool_;
};

class FunSys {
  public:
    // The process's pool, reporting to the process's queue.
    FunSys() = default;
    // A pool reporting to queue (tests build their own).
    explicit FunSys(MsgSys* queue) : queue_(queue) {}
    // Stops the pool: every waiting job runs first.
    ~FunSys();
    FunSys(const FunSys&) = delete;
    FunSys& operator=(const FunSys&) = delete;

    // Starts 2 x cores workers. The server reaches this twice at start-up; a pool that
    // runs already keeps its workers.
    void Start();
    // Runs every waiting job, then ends and deletes the workers. Start may follow.
    void Stop();
    // Queues a job and returns its id (never 0). A null function is a programming error.
    int Add(ThreadFun fun, int argument, void* object);
    int NewId();

    // Called by a job on its worker: the result (or error) reaches the listener.
    void PostResult(int funId, int callerId, Data userData, const char* reply, int length);
    void PostError(int funId, int callerId, Data userData, int error);

    size_t WorkerCount() const { return workers_.size(); }

  private:
    friend class SThreadFunThread;

    struct Job {
        int id;
        ThreadFun fun;
        int argument;
        void* object;
    };

    // The worker loop: takes jobs until the list is empty and the pool is quitting.
    void Work();
    MsgSys* Queue();

    MsgSys* queue_ = nullptr;
    std::vector<std::unique_ptr<SThreadFunThread>> workers_;
    // A condition variable needs a plain mutex: the framework's recursive lock cannot
    // wait, and this lock is never taken twice on one thread.
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;  // guarded by lock_; oldest first
    bool quit_ = false;     // guarded by lock_
    std::atomic<uint32_t> counter_{0};
};

}  // namespace Talvik
