/*
 * Runs a subclass's Run on its own thread: a std::thread by default, or a raw pthread when a stack
 * size is given. A start gate, guarded by gateLock_ and signalled through gateChanged_, holds a
 * thread started suspended until Resume opens it. Join instead cancels the gate, and the thread
 * then ends without its body. running_ is set before the thread starts and cleared whenever
 * ThreadProc returns, with or without the body.
 */
#include "framework/runtime/loop/thread.h"

#include <pthread.h>

#include <system_error>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/random.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/crash_signals.h"

namespace Talvik {

Thread::~Thread() {
    // The flag is cleared before the join, so a body that polls IsRun returns and the join ends.
    if (Joinable()) {
        ClearRun();
        Join();
    }
}

void Thread::StartThread(bool run, unsigned int stackSize) {
    if (Joinable()) {
        Printer()->SASSERT("Thread::StartThread 参数错误:线程已在运行");
    }
    // Set before the thread exists, so the body's first IsRun already reads 1.
    running_.store(1, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(gateLock_);
        gate_ = run ? Gate::kOpen : Gate::kClosed;
    }
    try {
        if (stackSize == 0) {
            thread_ = std::thread([this] { ThreadProc(); });
        } else {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            // A size below PTHREAD_STACK_MIN would make pthread_attr_setstacksize fail, so it is
            // raised to that minimum.
            const size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
            pthread_attr_setstacksize(&attr, size);
            const int rc = pthread_create(&raw_, &attr, &Thread::RawEntry, this);
            pthread_attr_destroy(&attr);
            if (rc != 0)
                throw std::system_error(rc, std::generic_category());
            // Tells Join and Joinable which of the two handles to use.
            rawStarted_ = true;
        }
    } catch (const std::system_error&) {
        Printer()->SASSERT("Thread::StartThread 调用_beginthreadex()失败");
    }
}

void* Thread::RawEntry(void* self) {
    static_cast<Thread*>(self)->ThreadProc();
    return nullptr;
}

void Thread::ThreadProc() {
    if (!PassGate()) {
        // A cancelled thread still clears the flag, so IsRun reads 0 after it ends.
        ClearRun();
        return;
    }
    Talvik::srand(static_cast<unsigned int>(Clock::NowSeconds()));
    // A stack overflow in the body must still leave a crash dump.
    const platform::ThreadAltStack altStack;
    Run();
    ClearRun();
}

bool Thread::PassGate() {
    std::unique_lock<std::mutex> hold(gateLock_);
    // The predicate covers a Resume that came before the wait, and spurious wake-ups.
    gateChanged_.wait(hold, [this] { return gate_ != Gate::kClosed; });
    return gate_ == Gate::kOpen;
}

void Thread::Join() {
    {
        // A thread held at the gate would wait for ever: let it go without its body.
        std::lock_guard<std::mutex> hold(gateLock_);
        if (gate_ == Gate::kClosed)
            gate_ = Gate::kCancelled;
    }
    gateChanged_.notify_all();
    if (rawStarted_) {
        pthread_join(raw_, nullptr);
        rawStarted_ = false;
    } else {
        thread_.join();
    }
}

void Thread::StopThread() {
    ClearRun();
    if (Joinable())
        Join();
}

void Thread::Resume() {
    {
        std::lock_guard<std::mutex> hold(gateLock_);
        // An open or cancelled gate is left as it is, so a thread Join let go is never revived.
        if (gate_ != Gate::kClosed)
            return;
        gate_ = Gate::kOpen;
    }
    gateChanged_.notify_all();
}

void Thread::Suspend() {
    Printer()->Print("Thread::Suspend 不支持");
}

void Thread::SetPriority(int /*priority*/) {
    Printer()->Print("Thread::SetPriority 不支持");
}

void Thread::Terminate() {
    Printer()->Print("Thread::Terminate 不支持");
}

}  // namespace Talvik
