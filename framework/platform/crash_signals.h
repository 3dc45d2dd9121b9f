#pragma once
// Fatal signals and uncaught exceptions in place of the Windows top-level exception
// filter: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT are caught (on an alternate stack
// on the installing thread and on every thread holding a ThreadAltStack, so a stack
// overflow there can still be reported), and an
// uncaught exception is noted and turned into SIGABRT. The filter runs once, on the thread
// that faulted, then the signal is raised again with its default action so the system
// can end the process as the fault would and write a core file. Install from the main
// thread before other threads start; the handler takes no lock.

#include <sys/types.h>

#include <memory>

namespace Talvik::platform {

struct CrashInfo {
    int signal;           // the fatal signal; SIGABRT for an uncaught exception
    int code;             // the signal's si_code
    const void* address;  // the faulting address, when code > 0 (raised by the kernel)
    pid_t thread;         // the kernel's id of the faulting thread
    const char* reason;   // an uncaught exception's type and text; null otherwise
};

// Runs inside a signal handler: it may only make async-signal-safe calls.
using CrashFilter = void (*)(const CrashInfo& info);

// Installs the handlers and the filter; a later call only replaces the filter.
void InstallCrashFilter(CrashFilter filter);

// Gives the calling thread an alternate signal stack while the object lives, so that a
// stack overflow on that thread still reaches the filter. A thread that already has one
// (a sanitizer's runtime gives each thread its own) keeps it. Create and destroy on the
// same thread, at the top of its body.
class ThreadAltStack {
  public:
    ThreadAltStack();
    ~ThreadAltStack();
    ThreadAltStack(const ThreadAltStack&) = delete;
    ThreadAltStack& operator=(const ThreadAltStack&) = delete;

  private:
    std::unique_ptr<char[]> stack_;  // null when the thread kept the stack it had
};

}  // namespace Talvik::platform
