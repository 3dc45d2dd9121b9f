#include "framework/platform/crash_signals.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace Talvik::platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

std::atomic<CrashFilter> g_filter{nullptr};
// The thread reporting a crash; 0 while none is.
std::atomic<pid_t> g_reporter{0};
// Written by the terminate handler before it aborts, read by the signal handler.
char g_reason[1024];
std::atomic<bool> g_haveReason{false};

pid_t CurrentThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Lets the system end the process as the signal would (and write a core file).
void RaiseWithDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Blocked while the handler runs, the signal arrives as soon as it returns. A fault
    // would also recur on its own; a signal sent by kill or abort would not.
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    const pid_t self = CurrentThread();
    pid_t expected = 0;
    if (!g_reporter.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The report itself faulted: give up on it.
            RaiseWithDefault(signal);
            return;
        }
        // Another thread is reporting; it ends the process when it is done.
        for (;;)
            pause();
    }
    const CrashFilter filter = g_filter.load();
    if (filter != nullptr) {
        const CrashInfo crash{signal, info->si_code, info->si_addr, self,
                              g_haveReason.load() ? g_reason : nullptr};
        filter(crash);
    }
    RaiseWithDefault(signal);
}

void AppendReason(size_t* used, const char* text) {
    const size_t room = sizeof g_reason - 1 - *used;
    const size_t n = std::min(room, std::strlen(text));
    std::memcpy(g_reason + *used, text, n);
    *used += n;
    g_reason[*used] = '\0';
}

// An exception nobody caught: note what it was, then abort into the signal handler.
// This runs outside any signal handler, so it may allocate.
[[noreturn]] void OnTerminate() {
    size_t used = 0;
    AppendReason(&used, "uncaught exception");
    if (std::exception_ptr current = std::current_exception()) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            AppendReason(&used, " ");
            AppendReason(&used, status == 0 && name != nullptr ? name : type->name());
            std::free(name);
        }
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            AppendReason(&used, ": ");
            AppendReason(&used, e.what());
        } catch (...) {
        }
    } else {
        AppendReason(&used, " (terminate called without one)");
    }
    g_haveReason.store(true);
    std::abort();
}

void InstallAltStack() {
    // Kept for the life of the process: the handler may run on it at any time.
    static char* stack = new char[kAltStackSize];
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kAltStackSize;
    sigaltstack(&alt, nullptr);
}

}  // namespace

ThreadAltStack::ThreadAltStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;
    stack_ = std::make_unique<char[]>(kAltStackSize);
    stack_t alt{};
    alt.ss_sp = stack_.get();
    alt.ss_size = kAltStackSize;
    if (sigaltstack(&alt, nullptr) != 0)
        stack_.reset();
}

ThreadAltStack::~ThreadAltStack() {
    if (!stack_)
        return;
    // Off before the memory goes: a signal must never land on freed stack.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
}

void InstallCrashFilter(CrashFilter filter) {
    g_filter.store(filter);
    static const bool installed = [] {
        // The first backtrace loads the unwinder, which allocates: never in the handler.
        void* frame[1];
        backtrace(frame, 1);
        InstallAltStack();
        struct sigaction action {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kFatalSignals)
            sigaction(signal, &action, nullptr);
        std::set_terminate(OnTerminate);
        return true;
    }();
    (void)installed;
}

}  // namespace Talvik::platform
