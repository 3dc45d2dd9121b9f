#pragma once
// Runs a stop function when a test outlives its time, so a broken wait fails the test
// instead of hanging it. Any thread; guarded by mutex_: done_ and fired_.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvath_test {

class Watchdog {
  public:
    explicit Watchdog(std::function<void()> onTimeout, int seconds = 20);
    // Ends the watch at once.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool Fired();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Waits until test() holds or the seconds have passed; true when it held. For states a
// test cannot be told about (a thread ending by itself).
bool WaitUntil(const std::function<bool()>& test, int seconds = 20);

}  // namespace korvath_test
