/*
 * Checks that SSingleton gives one instance per class and number, built on first use. It also
 * checks that an instance created inside another's constructor is destroyed first at exit. The
 * SLock cases check that the lock is re-entrant on its own thread and that TryLock from another
 * thread fails at once.
 */
#include "framework/foundation/singleton.h"
#include "framework/foundation/slock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Talvik::SLock;
using Talvik::SSingleton;

struct Counted {
    static inline int constructed = 0;
    Counted() { ++constructed; }
};

// Counted is shared with later tests, so only pointers are compared here; numbers 3, 4 and the
// default each map to a distinct object.
TEST(SSingletonTest, OneInstancePerClassAndNumber) {
    Counted* first = SSingleton<Counted, 3>::Instance();
    Counted* again = SSingleton<Counted, 3>::Instance();
    Counted* fourth = SSingleton<Counted, 4>::Instance();
    Counted* unnumbered = SSingleton<Counted>::Instance();
    EXPECT_EQ(first, again);
    EXPECT_NE(first, fourth);
    EXPECT_NE(first, unnumbered);
}

struct NeverUsed {
    static inline bool constructed = false;
    NeverUsed() { constructed = true; }
};

// Number 7 is used nowhere else, so the first call builds one Counted and the second builds none.
TEST(SSingletonTest, CreatedByTheFirstCallNotAtStart) {
    EXPECT_FALSE(NeverUsed::constructed);
    const int before = Counted::constructed;
    SSingleton<Counted, 7>::Instance();
    EXPECT_EQ(before + 1, Counted::constructed);
    SSingleton<Counted, 7>::Instance();
    EXPECT_EQ(before + 1, Counted::constructed);
}

// At exit the destructors say who goes first; stderr is what the death test reads.
struct Inner {
    ~Inner() { std::fputs("~Inner\n", stderr); }
};
struct Outer {
    Outer() { SSingleton<Inner>::Instance(); }
    ~Outer() { std::fputs("~Outer\n", stderr); }
};

// Outer's constructor requests Inner, so Inner finishes building first and, as the expected output
// requires, is destroyed before Outer.
TEST(SSingletonDeathTest, FirstUsedInsideAnotherIsDeletedBeforeIt) {
    EXPECT_EXIT(
        {
            SSingleton<Outer>::Instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "~Inner\n~Outer\n");
}

TEST(SLockTest, RecursiveOnItsOwnThread) {
    SLock lock;
    lock.Lock();
    // The holding thread can take the lock again, so two UnLock calls are needed to free it.
    EXPECT_TRUE(lock.TryLock());
    lock.UnLock();
    lock.UnLock();
}

TEST(SLockTest, TryLockHeldByAnotherThreadFailsAtOnce) {
    SLock lock;
    lock.Lock();
    std::atomic<bool> taken{true};
    // taken starts true, so the check below passes only if the other thread's TryLock really
    // returned false.
    std::thread other([&] { taken = lock.TryLock(); });
    other.join();
    EXPECT_FALSE(taken);
    lock.UnLock();
    // Once released, another thread can take the lock; it unlocks again before finishing.
    std::thread again([&] {
        taken = lock.TryLock();
        if (taken)
            lock.UnLock();
    });
    again.join();
    EXPECT_TRUE(taken);
}

}  // namespace
