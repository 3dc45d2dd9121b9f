#include "framework/platform/completion_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace Talvik::platform {

int CompletionQueue::Open() {
    if (event_.Valid()) {
        return 0;
    }
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    if (fd < 0) {
        return errno;
    }
    event_.Reset(fd);
    return 0;
}

void CompletionQueue::Push(const Completion& completion) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(completion);
    }
    Signal(1);
}

void CompletionQueue::PushAll(const std::vector<Completion>& completions) {
    if (completions.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.insert(entries_.end(), completions.begin(), completions.end());
    }
    Signal(completions.size());
}

bool CompletionQueue::TryPop(Completion* completion) {
    // A unit is written only after its entry is queued, so holding a unit means an
    // entry is there for us.
    uint64_t unit = 0;
    while (read(event_.Get(), &unit, sizeof unit) != static_cast<ssize_t>(sizeof unit)) {
        if (errno != EINTR) {
            return false;  // EAGAIN: another worker took it
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    *completion = entries_.front();
    entries_.pop_front();
    return true;
}

void CompletionQueue::Signal(uint64_t count) {
    // The counter saturates only near 2^64 entries; a write cannot fail otherwise.
    while (write(event_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace Talvik::platform
