#include "framework/platform/stop_signals.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

namespace Talvik::platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Touched by the handler, so lock-free atomics only.
std::atomic<StopFunction> g_stop{nullptr};
std::atomic<bool> g_stopping{false};
static_assert(std::atomic<StopFunction>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

bool g_installed = false;
struct sigaction g_previous[sizeof kStopSignals / sizeof kStopSignals[0]];
struct sigaction g_previousPipe;

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    // Only the first signal stops: an operator pressing Ctrl-C again, or a supervisor
    // repeating its SIGTERM, must not cut the stop short or start a second one.
    if (!g_stopping.exchange(true)) {
        if (const StopFunction stop = g_stop.load())
            stop(signal);
    }
    errno = savedErrno;
}

}  // namespace

void InstallStopSignals(StopFunction stop) {
    g_stop.store(stop);
    if (g_installed)
        return;
    g_installed = true;

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_previousPipe);

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // The other stop signals wait while one is handled; interrupted reads and writes
    // go on by themselves.
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &action, &g_previous[i]);
}

void RemoveStopSignalsForTest() {
    if (g_installed) {
        for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
            sigaction(kStopSignals[i], &g_previous[i], nullptr);
        sigaction(SIGPIPE, &g_previousPipe, nullptr);
        g_installed = false;
    }
    g_stop.store(nullptr);
    g_stopping.store(false);
}

}  // namespace Talvik::platform
