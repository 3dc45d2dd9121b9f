#pragma once
// The completion port's queue of posted completions (closes, user posts, connects
// decided at once, completions a busy worker hands on) and the workers' turns: a
// worker takes queued completions in batches, or polls epoll while fewer than the
// allowed number of workers do, or sleeps on a condition variable. A push wakes a
// sleeping worker, or a polling one through the eventfd when none sleeps. One sleeper
// wakes now and then and polls when nobody does (the poller is inside a long
// callback). Any thread; everything is guarded by mutex_.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "framework/platform/io_handle.h"
#include "framework/platform/io_record.h"
#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

// One finished operation on its way to the callback. A null record is the empty
// completion that tells a worker to leave.
struct Completion {
    bool ok = false;
    uint32_t bytes = 0;
    IoHandle* handle = nullptr;
    IoRecord* record = nullptr;
};

class CompletionQueue {
  public:
    enum class Turn {
        kDeliver,  // the batch holds completions to deliver
        kPoll,     // the caller is one of the pollers until it calls DonePolling
        kExit,     // the caller took an empty completion
    };

    // Creates the eventfd; 0 or errno.
    int Open();
    // Readable while a push waits for a poller (to be registered level-triggered).
    int Fd() const { return event_.Get(); }

    void Push(const Completion& completion);
    void PushAll(const std::vector<Completion>& completions);
    void PushRange(const Completion* first, size_t count);

    // Blocks until the caller has something to do. A batch ends before an empty
    // completion, so each worker takes exactly one of those.
    Turn Next(std::vector<Completion>* batch, size_t maxBatch, int maxPollers);
    void DonePolling();
    // A poller saw the eventfd readable: consume the signal (the entries are taken by
    // its next call of Next).
    void ClearSignal();

  private:
    // Wakes up to `count` sleepers, else a poller; sets *signal when the eventfd must be
    // written (after the lock is released).
    // Requires: mutex_ held.
    void WakeLocked(size_t count, bool* signal);
    void Signal();

    // How often the standby sleeper looks for a poll left without a poller.
    static constexpr int kStandbyMilliseconds = 10;

    UniqueFd event_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Completion> entries_;  // guarded by mutex_
    int sleeping_ = 0;                // guarded by mutex_
    int polling_ = 0;                 // guarded by mutex_
    bool signalled_ = false;          // guarded by mutex_
    bool standby_ = false;            // guarded by mutex_: one sleeper waits with a time-out
};

}  // namespace Talvik::platform
