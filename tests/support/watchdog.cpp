/*
 * The Watchdog's thread waits on changed_ for done_, for up to the given seconds. The destructor
 * sets done_ under mutex_, wakes the thread and joins it, so onTimeout runs only when the time ran
 * out first. WaitUntil instead polls test() on the calling thread.
 */
#include "support/watchdog.h"

#include <sched.h>
#include <time.h>

namespace korvath_test {

Watchdog::Watchdog(std::function<void()> onTimeout, int seconds) {
    thread_ = std::thread([this, onTimeout = std::move(onTimeout), seconds] {
        std::unique_lock<std::mutex> hold(mutex_);
        if (changed_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) {
            return;
        }
        fired_ = true;
        // Released before onTimeout, so the stop function may call Fired or let the destructor
        // proceed; held, either would block on mutex_.
        hold.unlock();
        onTimeout();
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool Watchdog::Fired() {
    std::lock_guard<std::mutex> hold(mutex_);
    return fired_;
}

bool WaitUntil(const std::function<bool()>& test, int seconds) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (test())
            return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds are compared, so the limit can end up to a second early: started at 4.9 s
        // with 20 seconds, it gives up at 24.0 s, after 19.1 s.
        if (now.tv_sec - start.tv_sec >= seconds)
            return false;
        sched_yield();
    }
}

}  // namespace korvath_test
