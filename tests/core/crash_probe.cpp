// A program that installs the server's dump handler and then fails on purpose, in the
// way its standard input names: "segv", "fpe", "ill", "abort", "throw" (an exception
// nobody catches, on a thread of its own) or "none". The handler's hook prints "hook"
// first, so the tests see that it ran.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/runtime/loop/thread.h"
#include "game/core/dump_handler.h"

// The sanitizer's runtime would give every thread an alternate stack of its own; without
// it the overflow test shows that the framework's threads carry theirs.
extern "C" const char* __asan_default_options() {
    return "use_sigaltstack=0";
}

namespace {

void Hook() {
    static constexpr char kText[] = "hook\n";
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, kText, sizeof kText - 1);
}

std::string ReadMode() {
    char buffer[64] = {};
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
    std::string mode(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r'))
        mode.pop_back();
    return mode;
}

// Each frame keeps a buffer the compiler cannot drop, and the call is not in tail position;
// the stop condition never holds, which the compiler cannot know.
volatile bool g_stop = false;

int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_stop)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

class OverflowThread : public Talvik::Thread {
  public:
    void Run() override { Recurse(0); }
};

}  // namespace

int main() {
    DumpHandler::Instance()->SetHook(&Hook);
    const std::string mode = ReadMode();
    if (mode == "segv") {
        // Through volatile reads, so the compiler cannot see the fault coming.
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else if (mode == "fpe") {
        volatile int zero = 0;
        volatile int dividend = 7;
        volatile int quotient = dividend / zero;
        (void)quotient;
    } else if (mode == "ill") {
        __builtin_trap();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "throw") {
        std::thread([] { throw 7; }).join();
    } else if (mode == "overflow") {
        OverflowThread thread;
        thread.StartThread(true, 0);
        thread.StopThread();
    }
    return 0;
}
