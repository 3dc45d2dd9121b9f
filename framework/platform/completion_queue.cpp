#include "framework/platform/completion_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace Talvik::platform {

int CompletionQueue::Open() {
    if (event_.Valid()) {
        return 0;
    }
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    event_.Reset(fd);
    return 0;
}

void CompletionQueue::Push(const Completion& completion) {
    PushRange(&completion, 1);
}

void CompletionQueue::PushAll(const std::vector<Completion>& completions) {
    PushRange(completions.data(), completions.size());
}

void CompletionQueue::PushRange(const Completion* first, size_t count) {
    if (count == 0) {
        return;
    }
    bool signal = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.insert(entries_.end(), first, first + count);
        WakeLocked(count, &signal);
    }
    if (signal) {
        Signal();
    }
}

void CompletionQueue::WakeLocked(size_t count, bool* signal) {
    if (sleeping_ > 0) {
        // A notified sleeper may still count as sleeping; whoever wakes hands on what
        // it leaves behind, so no entry is stranded.
        const size_t wake = count < static_cast<size_t>(sleeping_) ? count : sleeping_;
        for (size_t i = 0; i < wake; ++i) {
            ready_.notify_one();
        }
        return;
    }
    if (polling_ > 0 && !signalled_) {
        signalled_ = true;
        *signal = true;
    }
    // Otherwise every worker is busy and looks at the queue before it waits again.
}

CompletionQueue::Turn CompletionQueue::Next(std::vector<Completion>* batch, size_t maxBatch,
                                            int maxPollers) {
    batch->clear();
    bool signal = false;
    Turn turn = Turn::kDeliver;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!entries_.empty()) {
                if (entries_.front().record == nullptr) {
                    entries_.pop_front();
                    turn = Turn::kExit;
                } else {
                    while (!entries_.empty() && batch->size() < maxBatch &&
                           entries_.front().record != nullptr) {
                        batch->push_back(entries_.front());
                        entries_.pop_front();
                    }
                }
                if (!entries_.empty()) {
                    WakeLocked(1, &signal);
                }
                break;
            }
            if (polling_ < maxPollers) {
                ++polling_;
                turn = Turn::kPoll;
                break;
            }
            ++sleeping_;
            if (standby_) {
                ready_.wait(lock);
            } else {
                // One sleeper looks now and then whether the poller is stuck in a long
                // callback, and polls in its place if so.
                standby_ = true;
                ready_.wait_for(lock, std::chrono::milliseconds(kStandbyMilliseconds));
                standby_ = false;
            }
            --sleeping_;
        }
    }
    if (signal) {
        Signal();
    }
    return turn;
}

void CompletionQueue::DonePolling() {
    std::lock_guard<std::mutex> lock(mutex_);
    // No hand-over here: the poller is back soon, and waking a sleeper for every
    // event costs more than it saves. The standby sleeper covers a long callback.
    --polling_;
}

void CompletionQueue::ClearSignal() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
    uint64_t count = 0;
    while (read(event_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void CompletionQueue::Signal() {
    const uint64_t one = 1;
    // The counter saturates only near 2^64 writes; a write cannot fail otherwise.
    while (write(event_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

}  // namespace Talvik::platform
