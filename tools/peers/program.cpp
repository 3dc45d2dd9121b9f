/*
 * Blocks the stop signals so the main thread can take them with sigwait instead of a handler, and
 * reads a port argument strictly. BlockStopSignals has to run before any thread is created,
 * because new threads inherit the mask; a thread made earlier could receive SIGINT itself.
 */
#include "tools/peers/program.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>

namespace korvath_peers {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaitForStop() {
    const sigset_t set = StopSignals();
    int signal = 0;
    // sigwait returns nonzero on error; it is retried until a signal is actually taken.
    while (sigwait(&set, &signal) != 0) {
    }
}

int ParsePort(const char* text) {
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(text, &end, 10);
    // For example, "80x" fails on *end, "0" and "70000" fail the range, and a value too big for
    // long sets errno.
    if (errno != 0 || *end != '\0' || port < 1 || port > 65535)
        return 0;
    return static_cast<int>(port);
}

}  // namespace korvath_peers
