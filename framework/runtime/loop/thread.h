#pragma once
// Base of every thread the framework starts by itself (the console, the network workers,
// the job-pool workers); a subclass supplies the body, Run. The owning thread starts and
// stops it; the body may poll IsRun. running_ is atomic; gateLock_ guards the start gate.

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Talvik {

class Thread {
  public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Owners stop their threads first; a thread still running here is waited for, so the
    // object never goes away under its own body.
    virtual ~Thread();

    // Starts the body: at once when run is true, else held at the start gate until
    // Resume. A stack size of 0 takes the platform's default.
    virtual void StartThread(bool run, unsigned int stackSize);
    // Clears the running flag and waits for the body to return. A thread still held at
    // the start gate ends without running its body.
    virtual void StopThread();
    virtual void Run() = 0;

    int IsRun() const { return running_.load(std::memory_order_acquire); }
    // Clears the running flag and returns at once.
    void ClearRun() { running_.store(0, std::memory_order_release); }

    // Opens the start gate of a thread started suspended.
    void Resume();
    // These have no safe form here and nothing calls them: they say so and return.
    void Suspend();
    void SetPriority(int priority);
    void Terminate();

  private:
    enum class Gate { kClosed, kOpen, kCancelled };

    static void* RawEntry(void* self);
    void ThreadProc();
    bool Joinable() const { return thread_.joinable() || rawStarted_; }
    // Waits at the start gate; false when the thread is to end without its body.
    bool PassGate();
    void Join();

    std::atomic<int> running_{0};
    // A thread with a stack size of its own is a raw pthread: std::thread takes none.
    std::thread thread_;
    pthread_t raw_{};
    bool rawStarted_ = false;
    std::mutex gateLock_;
    std::condition_variable gateChanged_;
    Gate gate_ = Gate::kOpen;  // guarded by gateLock_
};

}  // namespace Talvik
