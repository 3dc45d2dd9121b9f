#pragma once
// The framework's one mutual-exclusion primitive, recursive, and its scoped holder.
// Any thread. Each embedding object guards only its own data with it; code takes it
// through SLockHold, so no early return, exception or assertion leaves it held.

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

// Holds an SLock, or an object that embeds one behind Lock/UnLock (a connection
// handle), for the life of the holder.
template <class Lockable = SLock>
class SLockHold {
  public:
    explicit SLockHold(Lockable& lock) : lock_(lock) { lock_.Lock(); }
    ~SLockHold() { lock_.UnLock(); }
    SLockHold(const SLockHold&) = delete;
    SLockHold& operator=(const SLockHold&) = delete;

  private:
    Lockable& lock_;
};

// Holds an SLock only when it was free at once: for a thread that must never wait for a
// lock whose holder may be waiting for it.
class SLockTryHold {
  public:
    explicit SLockTryHold(SLock& lock) : lock_(lock), held_(lock.TryLock()) {}
    ~SLockTryHold() {
        if (held_) {
            lock_.UnLock();
        }
    }
    SLockTryHold(const SLockTryHold&) = delete;
    SLockTryHold& operator=(const SLockTryHold&) = delete;
    bool Held() const { return held_; }

  private:
    SLock& lock_;
    bool held_;
};

}  // namespace Talvik
