#pragma once
// MINIMAL STAND-IN for the timer table, declaring only what the main loop calls. The
// real table (arming, deleting, firing in due order) replaces this file and s_timer.cpp.
// Main thread only.

#include <cstdint>

namespace Talvik {

class STimer {
  public:
    // True while a timer is armed.
    bool HaveTimer();
    // Milliseconds until the first armed timer is due; 0 when it is due already.
    uint64_t GetWaitTime();
    // Fires every due timer.
    void Update();
};

}  // namespace Talvik
