/*
 * Gives the current time from clock_gettime unless a test has frozen it in g_frozenMs, which
 * NowMilliseconds checks first and the three test setters write. Everything else derives from
 * NowMilliseconds. ToLocal and FromLocal convert between UTC seconds and local fields with
 * day-count arithmetic and the fixed standard-time offset, without the C library's broken-down
 * time.
 */
#include "framework/foundation/clock.h"

#include <time.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <mutex>

namespace Talvik {

namespace {

// The frozen value doubles as the flag, so a test cannot freeze the clock at exactly INT64_MIN;
// that reads as the real clock.
constexpr int64_t kRealClock = INT64_MIN;

// Set only by tests; kRealClock means "read the system clock".
std::atomic<int64_t> g_frozenMs{kRealClock};

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Howard Hinnant's days_from_civil: proleptic Gregorian, valid for every year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t FloorSeconds(int64_t ms) {
    // Rounds toward negative infinity, so the remainder ms - seconds * 1000 stays in 0..999: -1500
    // gives -2, leaving 500.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

int64_t Clock::NowMilliseconds() {
    const int64_t frozen = g_frozenMs.load(std::memory_order_relaxed);
    if (frozen != kRealClock) {
        return frozen;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t Clock::NowSeconds() {
    return FloorSeconds(NowMilliseconds());
}

SYSTEMTIME Clock::LocalNow() {
    // One reading: seconds and milliseconds taken from two readings could straddle a
    // second and give a negative millisecond field.
    const int64_t ms = NowMilliseconds();
    const int64_t seconds = FloorSeconds(ms);
    return ToLocal(seconds, static_cast<int>(ms - seconds * 1000));
}

int64_t Clock::LocalOffsetSeconds() {
    static std::once_flag once;
    // tzset runs only once, so later changes to the zone in the environment are not seen.
    std::call_once(once, [] { tzset(); });
    // `timezone` is the standard time's offset west of UTC, whatever the season.
    return -static_cast<int64_t>(timezone);
}

SYSTEMTIME Clock::ToLocal(int64_t utcSeconds, int milliseconds) {
    const int64_t local = utcSeconds + LocalOffsetSeconds();
    // The same floor division by days, so a local time before 1970 still gets a secondOfDay in
    // 0..86399.
    int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const int64_t secondOfDay = local - days * 86400;

    // civil_from_days
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;

    SYSTEMTIME st;
    // The arithmetic counts years from March, so January and February belong to the next calendar
    // year.
    st.wYear = static_cast<uint16_t>(y + (m <= 2));
    st.wMonth = static_cast<uint16_t>(m);
    st.wDay = static_cast<uint16_t>(d);
    // days % 7 can be negative, hence the + 7: days = -1 gives (-1 + 7 + 4) % 7 = 3, Wednesday.
    st.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    st.wHour = static_cast<uint16_t>(secondOfDay / 3600);
    st.wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    st.wSecond = static_cast<uint16_t>(secondOfDay % 60);
    st.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return st;
}

int64_t Clock::FromLocal(const SYSTEMTIME& local) {
    const int64_t days = DaysFromCivil(local.wYear, local.wMonth, local.wDay);
    // The inverse of ToLocal for in-range fields; wDayOfWeek and wMilliseconds are ignored.
    return days * 86400 + local.wHour * 3600 + local.wMinute * 60 + local.wSecond -
           LocalOffsetSeconds();
}

void Clock::SetForTest(int64_t milliseconds) {
    g_frozenMs.store(milliseconds);
}

void Clock::AdvanceForTest(int64_t milliseconds) {
    // Advancing a real clock first freezes it at the current reading, so the step starts from now.
    if (g_frozenMs.load() == kRealClock) {
        g_frozenMs.store(NowMilliseconds());
    }
    g_frozenMs.fetch_add(milliseconds);
}

void Clock::ResetForTest() {
    g_frozenMs.store(kRealClock);
}

}  // namespace Talvik
