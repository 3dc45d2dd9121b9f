#pragma once
// The framework's one mutual-exclusion primitive: recursive, with no guard object;
// callers pair Lock and UnLock. Any thread. Each embedding object guards only its
// own data with it.

#include <mutex>

namespace Talvik {

class SLock {
  public:
    SLock() = default;
    SLock(const SLock&) = delete;
    SLock& operator=(const SLock&) = delete;

    void Lock() { mutex_.lock(); }
    void UnLock() { mutex_.unlock(); }
    // Enters only when free at once; never waits.
    bool TryLock() { return mutex_.try_lock(); }

  private:
    std::recursive_mutex mutex_;
};

}  // namespace Talvik
