#pragma once
// A manual-reset event on an eventfd, for a waiter that a signal handler must be able
// to wake: Set is one write(2), so it is async-signal-safe, where the mutex and
// condition variable of Event are not. Set stays set until Reset, and a Set wakes every
// waiter. Any thread; the kernel's counter is the only state.
// Timed waits are relative durations on the steady clock, so setting the wall clock
// never lengthens or shortens a wait.

#include <cstdint>

#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

class SignalSafeEvent {
  public:
    // Throws std::system_error when the process has no descriptor left for it.
    SignalSafeEvent();
    SignalSafeEvent(const SignalSafeEvent&) = delete;
    SignalSafeEvent& operator=(const SignalSafeEvent&) = delete;

    // Async-signal-safe.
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
    // Polls for at most timeoutMs (-1: no limit); true when set.
    bool Poll(int timeoutMs);

    UniqueFd fd_;
};

}  // namespace Talvik::platform
