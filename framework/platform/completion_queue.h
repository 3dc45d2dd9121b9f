#pragma once
// The completion port's queue of posted completions (closes, user posts, sends that
// finished at once), with an eventfd that counts them so epoll wakes one worker per
// entry. Any thread; the list is guarded by mutex_.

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
    // Creates the eventfd; 0 or errno.
    int Open();
    // Readable (level-triggered) while entries wait.
    int Fd() const { return event_.Get(); }

    void Push(const Completion& completion);
    void PushAll(const std::vector<Completion>& completions);
    // Takes the oldest entry when one is left for this caller; false otherwise.
    bool TryPop(Completion* completion);

  private:
    void Signal(uint64_t count);

    UniqueFd event_;  // EFD_SEMAPHORE: one unit per entry
    std::mutex mutex_;
    std::deque<Completion> entries_;  // guarded by mutex_
};

}  // namespace Talvik::platform
