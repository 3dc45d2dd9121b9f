/*
 * A manual-reset event built from a flag guarded by a mutex and a condition variable: Set raises
 * the flag and wakes all waiters, Reset lowers it, and the waits block on the condition until they
 * see the flag raised.
 */
#include "framework/platform/event.h"

namespace Talvik::platform {

void Event::Set() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Already set: no waiter can be blocked, so no notify is needed.
    if (set_)
        return;
    set_ = true;
    changed_.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    set_ = false;
}

bool Event::IsSet() {
    std::lock_guard<std::mutex> hold(mutex_);
    return set_;
}

void Event::Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return set_; });
}

bool Event::WaitFor(uint64_t milliseconds) {
    if (milliseconds > kLongestWait)
        milliseconds = kLongestWait;
    std::unique_lock<std::mutex> hold(mutex_);
    // wait_for measures on the steady clock.
    return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                             [this] { return set_; });
}

}  // namespace Talvik::platform
