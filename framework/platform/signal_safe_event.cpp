#include "framework/platform/signal_safe_event.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <system_error>

namespace Talvik::platform {

namespace {

int64_t SteadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

SignalSafeEvent::SignalSafeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_.Valid())
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

void SignalSafeEvent::Set() {
    const uint64_t one = 1;
    // The counter stays far below its limit (one write per Set), so the write never
    // fails with EAGAIN.
    while (write(fd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SignalSafeEvent::Reset() {
    uint64_t count = 0;
    // Reading empties the counter; EAGAIN means it was not set.
    while (read(fd_.Get(), &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool SignalSafeEvent::Poll(int timeoutMs) {
    pollfd ready{fd_.Get(), POLLIN, 0};
    return poll(&ready, 1, timeoutMs) > 0 && (ready.revents & POLLIN) != 0;
}

bool SignalSafeEvent::IsSet() {
    return Poll(0);
}

void SignalSafeEvent::Wait() {
    // A signal ends poll early (EINTR); waiting goes on until the event is set.
    while (!Poll(-1)) {
    }
}

bool SignalSafeEvent::WaitFor(uint64_t milliseconds) {
    if (milliseconds > kLongestWait)
        milliseconds = kLongestWait;
    const int64_t deadline = SteadyMs() + static_cast<int64_t>(milliseconds);
    for (;;) {
        const int64_t left = deadline - SteadyMs();
        if (Poll(left > 0 ? static_cast<int>(left) : 0))
            return true;
        if (left <= 0)
            return false;
        // Timed out or ended by a signal: the next pass sees which.
    }
}

}  // namespace Talvik::platform
