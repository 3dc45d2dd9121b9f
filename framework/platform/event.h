#pragma once
// A manual-reset event in place of the Windows one: set stays set until Reset, and a
// Set wakes every waiter. Any thread; mutex_ guards the flag.
// Timed waits are relative durations on the steady clock, so setting the wall clock
// never lengthens or shortens a wait.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Talvik::platform {

class Event {
  public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet();
    // Waits until the event is set.
    void Wait();
    // Waits until the event is set or the time has passed; true when set. Very long
    // waits are cut to kLongestWait, so callers that wait for a time re-check it.
    bool WaitFor(uint64_t milliseconds);

    static constexpr uint64_t kLongestWait = 24ull * 3600 * 1000;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;  // guarded by mutex_
};

}  // namespace Talvik::platform
