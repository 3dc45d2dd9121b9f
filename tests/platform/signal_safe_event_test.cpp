#include "framework/platform/signal_safe_event.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {

using Talvik::platform::SignalSafeEvent;

TEST(SignalSafeEventTest, StaysSetUntilReset) {
    SignalSafeEvent event;
    EXPECT_FALSE(event.IsSet());
    event.Set();
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.WaitFor(0));
    event.Wait();  // returns at once: set
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    event.Reset();  // resetting a clear event changes nothing
    EXPECT_FALSE(event.IsSet());
}

TEST(SignalSafeEventTest, ATimedWaitOnAClearEventEndsUnset) {
    SignalSafeEvent event;
    EXPECT_FALSE(event.WaitFor(20));
}

TEST(SignalSafeEventTest, ASetFromAnotherThreadEndsAWait) {
    SignalSafeEvent event;
    std::thread setter([&event] { event.Set(); });
    event.Wait();
    setter.join();
    EXPECT_TRUE(event.IsSet());
}

SignalSafeEvent* g_event = nullptr;

void SetFromHandler(int /*signal*/) {
    g_event->Set();
}

// The reason for the class: a signal handler wakes a waiter, whichever thread the signal
// interrupts (here the waiter itself, inside its poll).
TEST(SignalSafeEventTest, ASignalHandlerWakesAWaiter) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer runs a handler late, at the interrupted thread's next call
    // it watches, and now and then never: a signal sent to another thread is not
    // dependable under it. The address-sanitizer run keeps this test.
    GTEST_SKIP() << "signals sent to another thread are not dependable under TSan";
#endif
    SignalSafeEvent event;
    g_event = &event;
    struct sigaction action {};
    action.sa_handler = SetFromHandler;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = event.WaitFor(20000); });
    // Whether the signal lands before or during the wait, the wait ends set.
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    EXPECT_TRUE(woke.load());
    sigaction(SIGUSR1, &previous, nullptr);
    g_event = nullptr;
}

}  // namespace
